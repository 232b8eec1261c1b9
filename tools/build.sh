#!/usr/bin/env bash
# Configures and builds into a build folder. Usage: tools/build.sh <build-dir> [cmake options...]
# CHROMALYNE_JOBS sets the build parallelism (default: every core).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bdir=$1; shift
cmake -S "$src" -B "$bdir" "$@"
cmake --build "$bdir" -j"${CHROMALYNE_JOBS:-$(nproc)}"
