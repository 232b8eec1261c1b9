#!/usr/bin/env bash
# Regenerates the expected pictures of the golden-picture checks (tests/<area>/golden/*.png):
# builds and runs the tests whose names match the pattern (default: all) with
# CHROMALYNE_UPDATE_GOLDEN=1, so that every check writes what it rendered as the expected
# picture. Look at the changed pictures (git diff --stat; an image viewer) before committing them.
#   tools/update-golden.sh [ctest name pattern]      e.g. tools/update-golden.sh 'analysis\.tst_(preview|legends)'
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export CHROMALYNE_UPDATE_GOLDEN=1
CTEST_ARGS="-R $(printf '%q' "${1:-.}")" exec "$here/run-tests.sh"
