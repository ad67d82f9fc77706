#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang in build-fuzz/ and runs one.
#
#   fuzz.sh --build            configure and build every target (what the tests use)
#   fuzz.sh --list             the targets
#   fuzz.sh TARGET [SECONDS]   build, then fuzz TARGET for SECONDS (default 600)
#                              from its seeds and regression inputs
#
# A longer run keeps what it learns in build-fuzz/corpus/TARGET (the checked-in
# folders stay as they are); a finding is written to build-fuzz/findings/ as
# crash-*, timeout-* or oom-*: fix its fault at the root with a unit test, then
# keep the input under tests/fuzz/regressions/TARGET. KIVRA_FUZZ_BUILD names
# another build folder, KIVRA_JOBS the compile jobs. Extra libFuzzer flags
# follow the seconds (fuzz.sh pasteboard 300 -jobs=4).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIVRA_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${KIVRA_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The libraries are built with precompiled headers, which ccache caches only so.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

configure_and_build() {
  if [ ! -f "$build/build.ninja" ]; then
    # The libraries are built plainly and unoptimised (they are linked, not
    # fuzzed); tests/fuzz/CMakeLists.txt instruments the fuzzed files.
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DKIVRA_BUILD_TESTS=OFF -DKIVRA_FUZZ=ON >/dev/null
  fi
  cmake --build "$build" --target fuzz_targets -j "$jobs"
}

case "${1:-}" in
--build)
  configure_and_build
  ;;
--list)
  sed -n 's/^kivra_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "$root/tests/fuzz/CMakeLists.txt"
  ;;
"" | -h | --help)
  sed -n '2,15s/^# \{0,1\}//p' "$0"
  ;;
*)
  target="$1"
  seconds="${2:-600}"
  shift $(($# < 2 ? $# : 2))
  configure_and_build
  mkdir -p "$build/corpus/$target" "$build/findings"
  # libFuzzer ends at a folder that does not exist: a target may have no
  # regression inputs yet.
  inputs=()
  for folder in "$root/tests/fuzz/seeds/$target" "$root/tests/fuzz/regressions/$target"; do
    [ -d "$folder" ] && inputs+=("$folder")
  done
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/findings/" "$@" "$build/corpus/$target" "${inputs[@]}"
  ;;
esac
