#!/usr/bin/env bash
# Configures and builds Kivra with Ninja.
#
#   build.sh [<folder> [<target>...]]     folder default: build; every target unless some are named
#
# KIVRA_BUILD_TYPE (default Debug), KIVRA_BUILD_TESTS (ON or OFF, default ON),
# KIVRA_ENVIRONMENT, KIVRA_WERROR (ON or OFF) and KIVRA_SANITIZE ("address;undefined"
# or "thread"), the last three when set, are the CMake options; KIVRA_JOBS (default: the
# number of processors) is how many compile jobs run at once. A folder already configured
# with the same options is not configured again: Ninja reruns CMake by itself when
# a CMakeLists.txt changed, and rebuilds only what changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
type="${KIVRA_BUILD_TYPE:-Debug}"
tests="${KIVRA_BUILD_TESTS:-ON}"
# Let ccache reuse objects between checkouts in different folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

options=(-DCMAKE_BUILD_TYPE="$type" -DKIVRA_BUILD_TESTS="$tests")
[ -n "${KIVRA_ENVIRONMENT:-}" ] && options+=(-DKIVRA_ENVIRONMENT="$KIVRA_ENVIRONMENT")
[ -n "${KIVRA_WERROR:-}" ] && options+=(-DKIVRA_WERROR="$KIVRA_WERROR")
[ -n "${KIVRA_SANITIZE:-}" ] && options+=(-DKIVRA_SANITIZE="$KIVRA_SANITIZE")

# True when the folder's cache holds every option with the value asked for.
configured_alike() {
  local cache="$build/CMakeCache.txt" option name value
  [ -f "$cache" ] && [ -f "$build/build.ninja" ] || return 1
  for option in "${options[@]}"; do
    option="${option#-D}"
    name="${option%%=*}"
    value="${option#*=}"
    grep -qxE "$name:[A-Z]+=$value" "$cache" || return 1
  done
}

if ! configured_alike; then
  cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "${KIVRA_JOBS:-$(nproc)}" "${targets[@]}"
