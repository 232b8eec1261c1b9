#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer, starts every test
# server on 127.0.0.1 (tools/testenv/servers.d/*.sh), runs the whole suite under CTest and
# stops the servers. Exits non-zero when a server fails to start or any test fails.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bdir=${CHROMALYNE_TEST_BUILD:-"$src/build-tests"}
# -O1, as the sanitizers' authors advise: the same checks, and the tests that decode and draw
# measurements no longer spend most of their time in uninlined helpers.
"$src/tools/build.sh" "$bdir" -DCMAKE_BUILD_TYPE=Debug -DCHROMALYNE_SANITIZE=ON \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export CHROMALYNE_SOURCE_DIR="$src" CHROMALYNE_BINARY_DIR="$bdir"

# The fuzz targets (clang, a build folder of their own) replay their corpora: no server needed.
# A full run does it (as CI does); CHROMALYNE_FUZZ_REPLAY=1 or 0 asks for it or leaves it out.
replay=${CHROMALYNE_FUZZ_REPLAY:-}
[ -n "$replay" ] || { [ -z "${CTEST_ARGS:-}" ] && replay=1 || replay=0; }
if [ "$replay" = 1 ]; then
  echo "== fuzz targets: replaying their corpora"
  "$src/tools/fuzz.sh" replay
fi

export CHROMALYNE_TESTENV=$(mktemp -d -t chromalyne-testenv.XXXXXX)

# Each servers.d script defines start_<name> and stop_<name>; start exports what tests need.
started=()
cleanup() {
  for ((i=${#started[@]}-1; i>=0; i--)); do "stop_${started[i]}" || true; done
  rm -rf "$CHROMALYNE_TESTENV"
}
trap cleanup EXIT
for f in "$src"/tools/testenv/servers.d/*.sh; do
  [ -e "$f" ] || continue
  # shellcheck source=/dev/null
  . "$f"
  name=$(basename "$f" .sh); name=${name#[0-9][0-9]-}
  echo "== starting test server: $name"
  "start_$name"
  started+=("$name")
done

cd "$bdir"
ctest --output-on-failure -j"${CHROMALYNE_JOBS:-$(nproc)}" ${CTEST_ARGS:-}
