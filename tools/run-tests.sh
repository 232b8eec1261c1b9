#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer, starts every test
# server on 127.0.0.1 (tools/testenv/servers.d/*.sh, on the ports of tools/testenv/ports.sh),
# runs the whole suite under CTest and stops the servers. The test programs run side by side:
# each gets a cloud database, an id range and a mailbox of its own on the shared servers
# (fixtures/dbfixture.h). Exits non-zero when a server fails to start (its files are then kept,
# and named) or any test fails. Ends with the sum of the tests' own times beside the run's.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bdir=${CHROMALYNE_TEST_BUILD:-"$src/build-tests"}
# shellcheck source=testenv/ports.sh
. "$src/tools/testenv/ports.sh"
chromalyne_ports_check || exit 2
# -O1, as the sanitizers' authors advise: the same checks, and the tests that decode and draw
# measurements no longer spend most of their time in uninlined helpers.
"$src/tools/build.sh" "$bdir" -DCMAKE_BUILD_TYPE=Debug -DCHROMALYNE_SANITIZE=ON \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"

# The tests see an ordinary user's search path whoever runs them: without the sbin folders, which
# are root's (Debian's database server lives in /usr/sbin), so a test that assumes them fails
# for root too. What needs such a program finds it as the program's database launcher does.
IFS=: read -ra search <<<"$PATH"
kept=()
for d in "${search[@]}"; do
  case "$d" in */sbin | */sbin/) ;; *) kept+=("$d") ;; esac
done
PATH=$(IFS=:; echo "${kept[*]}")
export PATH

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
# Without a runtime folder of the session, Qt makes one in the temporary folder and leaves it
# there: the tests get one inside their own folder.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$CHROMALYNE_TESTENV/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# Each servers.d script defines start_<name> and stop_<name>; start exports what tests need.
started=()
starting=""
cleanup() {
  for ((i=${#started[@]}-1; i>=0; i--)); do "stop_${started[i]}" || true; done
  if [ -n "$starting" ]; then
    # Its log says why: kept for the person who reads the message.
    echo "test server $starting did not start; the servers' files are kept in $CHROMALYNE_TESTENV" >&2
  else
    rm -rf "$CHROMALYNE_TESTENV"
  fi
}
trap cleanup EXIT
for f in "$src"/tools/testenv/servers.d/*.sh; do
  [ -e "$f" ] || continue
  # shellcheck source=/dev/null
  . "$f"
  name=$(basename "$f" .sh); name=${name#[0-9][0-9]-}
  echo "== starting test server: $name"
  starting=$name
  "start_$name"
  started+=("$name")
  starting=""
done

cd "$bdir"
mkdir -p Testing
status=0
# CTEST_ARGS is read as the shell reads a command line (CTEST_ARGS="-R 'devices\.'"); a selection
# that matches no test fails instead of passing with nothing run.
eval "ctest_args=(${CTEST_ARGS:-})"
ctest --output-on-failure --no-tests=error -j"${CHROMALYNE_JOBS:-$(nproc)}" "${ctest_args[@]}" |
  tee Testing/run-tests.log || status=${PIPESTATUS[0]}
own=$(awk '/^Test time =/ {s += $4} END {printf "%.1f", s}' Testing/Temporary/LastTest.log 2>/dev/null || true)
real=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/\1/p' Testing/run-tests.log)
if [ -n "$own" ] && [ -n "$real" ]; then
  echo "Sum of the tests' own times = $own sec; the run took $(awk -v r="$real" -v o="$own" \
    'BEGIN {printf "%.0f", (o > 0 ? 100 * r / o : 0)}') % of it"
fi
exit "$status"
