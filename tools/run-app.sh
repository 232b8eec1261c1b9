#!/usr/bin/env bash
# From a fresh Debian 12 machine: install the packages, build the program and start it.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != "--no-install" ]; then "$src/tools/install-deps.sh"; fi
"$src/tools/build.sh" "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHROMALYNE_BUILD_TESTS=OFF -DCHROMALYNE_BUILD_BENCH=OFF
exec "$src/build/bin/chromalyne"
