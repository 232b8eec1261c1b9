#!/usr/bin/env bash
# From a fresh Debian 12 machine: install the packages, build, and run the whole test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/install-deps.sh"
"$here/format.sh" --check
# Lists from outside are read only through the guarded readers.
"$here/check-datastream-reads.py"
"$here/run-tests.sh"
