#!/usr/bin/env bash
# Checks that every C++ file of source/, tests/, share/ and tools/bench is
# formatted as the root .clang-format says; names each file that is not.
#
#   format-check.sh [<clang-format>]      default: clang-format on the PATH
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
format="${1:-clang-format}"
cd "$root"
find source tests share tools/bench -name node_modules -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  sort -z | xargs -0 -n 100 -P "$(nproc)" "$format" --dry-run -Werror
