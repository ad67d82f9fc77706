#!/usr/bin/env bash
# Runs a fuzz target over its inputs, for the tests of tests/fuzz/CMakeLists.txt.
#
#   run.sh replay TARGET FOLDER...          each input in the folders once
#   run.sh run TARGET SECONDS FOLDER...     fuzz for SECONDS, starting from them
#
# The limits the target's entry states (time per input, memory) are in force
# either way: an input over them, a crash or a sanitizer report fails the test.
# "run" fuzzes in a temporary corpus, so the checked-in folders stay as they
# are; a finding is left in the working folder as crash-*, timeout-* or oom-*
# and its path printed: fix the fault, then keep the input under
# tests/fuzz/regressions/<target>.
set -euo pipefail
mode="$1"
target="$2"
shift 2
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
case "$mode" in
replay)
  inputs=()
  for folder in "$@"; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$folder" -type f -print0 | sort -z)
  done
  if [ "${#inputs[@]}" -eq 0 ]; then
    echo "run.sh: no inputs for $target" >&2
    exit 1
  fi
  exec "$target" "${inputs[@]}"
  ;;
run)
  seconds="$1"
  shift
  corpus="$(mktemp -d)"
  trap 'rm -rf "$corpus"' EXIT
  folders=()
  for folder in "$@"; do [ -d "$folder" ] && folders+=("$folder"); done
  artifacts="${KIVRA_FUZZ_ARTIFACTS:-$PWD}/"
  mkdir -p "$artifacts"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$corpus" "${folders[@]}"
  ;;
*)
  echo "usage: run.sh replay TARGET FOLDER... | run.sh run TARGET SECONDS FOLDER..." >&2
  exit 2
  ;;
esac
