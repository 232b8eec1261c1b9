#!/usr/bin/env bash
# Fuzz targets of fuzz/ (libFuzzer, clang, AddressSanitizer and UndefinedBehaviorSanitizer), in
# a build folder of their own (build-fuzz, or $CHROMALYNE_FUZZ_BUILD).
#   tools/fuzz.sh build               configure and build the targets only
#   tools/fuzz.sh replay              build, then run every input of every corpus once (CTest)
#   tools/fuzz.sh run SECONDS [T...]  build, then fuzz each target (or the ones named, without
#                                     the "fuzz_" prefix) for SECONDS; new inputs go to a scratch
#                                     corpus, faults to build-fuzz/artifacts/<target>/
# An input that finds a fault is added to fuzz/corpus/<target>/ (as regress-<what>) with the fix.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bdir=${CHROMALYNE_FUZZ_BUILD:-"$src/build-fuzz"}
jobs=${CHROMALYNE_FUZZ_JOBS:-6}

build() {
  command -v clang++ >/dev/null || { echo "clang++ not found: install tools/debian-packages.txt" >&2; exit 1; }
  cmake -S "$src" -B "$bdir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCHROMALYNE_FUZZ=ON -DCHROMALYNE_BUILD_TESTS=OFF -DCHROMALYNE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$bdir" --target fuzz_targets -j"$jobs"
}

targets() {
  (cd "$src/fuzz/corpus" && ls -d */ | tr -d /)
}

case "${1:-}" in
  build)
    build ;;
  replay)
    build
    cd "$bdir" && ctest --output-on-failure -L fuzz -j"$jobs" ;;
  run)
    seconds=${2:?seconds}; shift 2
    build
    list=("$@"); [ ${#list[@]} -gt 0 ] || mapfile -t list < <(targets)
    status=0
    for t in "${list[@]}"; do
      scratch="$bdir/corpus-run/$t"; artifacts="$bdir/artifacts/$t"
      mkdir -p "$scratch" "$artifacts"
      echo "== fuzz_$t for ${seconds}s"
      ( cd "$bdir" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          "$bdir/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=100000 -timeout=10 -rss_limit_mb=4096 \
          -artifact_prefix="$artifacts/" -print_final_stats=1 "$scratch" "$src/fuzz/corpus/$t" ) || status=1
    done
    exit $status ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
