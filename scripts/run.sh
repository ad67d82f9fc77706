#!/usr/bin/env bash
# Sets up a Debian machine, builds Kivra, starts the local web service and runs
# Kivra against it on the current display. The service's state is kept in
# $XDG_STATE_HOME/kivra-devservice between runs; it stops when Kivra quits.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

bash "$root/scripts/setup-debian.sh"
KIVRA_BUILD_TYPE="${KIVRA_BUILD_TYPE:-RelWithDebInfo}" bash "$root/scripts/build.sh" "$build"

state="${XDG_STATE_HOME:-$HOME/.local/state}/kivra-devservice"
mkdir -p "$state"
out="$state/listening.json"
rm -f "$out"
node "$root/tools/devservice/server.js" --state "$state" >"$out" 2>"$state/service.log" &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT

line=""
for _ in $(seq 300); do
  line="$(head -n 1 "$out" 2>/dev/null || true)"
  [ -n "$line" ] && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
[ -n "$line" ] || { echo "run: the local service did not start; see $state/service.log" >&2; exit 1; }
api="$(node -e 'console.log(JSON.parse(process.argv[1]).api)' "$line")"
echo "run: local service at $api"

# Point Kivra at the local service through the keys the environment switch uses.
config="${XDG_CONFIG_HOME:-$HOME/.config}/Kivra/defaults.json"
node "$root/scripts/point-at-service.js" "$config" "$api"

"$build/source/kivra" "$@"
