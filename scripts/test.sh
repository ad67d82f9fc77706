#!/usr/bin/env bash
# Sets up a Debian machine, builds Kivra with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-test"

bash "$root/scripts/setup-debian.sh"
start=$(date +%s)
bash "$root/scripts/build.sh" "$build"
echo "test: built in $(( $(date +%s) - start )) s"

jobs="$(nproc)"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || status=$?
echo "test: finished in $(( $(date +%s) - start )) s"
exit "$status"
