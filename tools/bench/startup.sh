#!/usr/bin/env bash
# Measures, under Xvfb against the local service, how long kivra takes to show
# its status item and to restore a stored account, and its resident memory at
# idle 5 s later. Not a test: it prints numbers.
# Usage: tools/bench/startup.sh [path/to/kivra] [runs]
set -euo pipefail
# A desktop session has its own bus; without one every start would first
# spawn a bus of its own, which no user pays for.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
kivra="${1:-$root/build/source/kivra}"
runs="${2:-5}"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
. "$root/tests/app/service.sh"
service=""
trap 'stop_xvfb; [ -n "$service" ] && kill "$service" 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb
make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# The local service and a signed-in account, set up through one sign-in.
start_local_service
new_user
"$kivra" >/dev/null 2>&1 &
app=$!
wait_for 30 sh -c "grep -qs 'loading the sign-in page' '$logs'/kivra-*.log"
"$kivra" "orvane://auth?token=$token&refresh_token=$refresh"
wait_for 30 sh -c "grep -qs 'Login success' '$logs'/kivra-*.log"
sleep 1
kill -TERM "$app"; wait "$app" || true

for run in $(seq "$runs"); do
  rm -f "$logs"/kivra-*.log
  t0=$(date +%s%N)
  "$kivra" >/dev/null 2>&1 &
  app=$!
  until grep -qs 'status item shown' "$logs"/kivra-*.log; do sleep 0.002; done
  ready=$(ms "$t0")
  until grep -qs 'restored the account' "$logs"/kivra-*.log; do sleep 0.002; done
  account=$(ms "$t0")
  sleep 5
  rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
  webengine=no
  grep -qs libQt6WebEngineCore "/proc/$app/maps" && webengine=yes
  kill -TERM "$app"; wait "$app" || true
  printf 'run %d: status item in %d ms, account restored in %d ms, resident %.1f MB at idle, web engine loaded: %s\n' \
    "$run" "$ready" "$account" "$(echo "$rss_kb" | awk '{print $1/1024}')" "$webengine"
done
