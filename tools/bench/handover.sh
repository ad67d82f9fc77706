#!/usr/bin/env bash
# Times handing a file to a running, signed-in Kivra with a second start
# (`kivra FILE`, from its start to its exit) against the session-bus command
# `gdbus call … UploadFile` of the same file (from its start to its answer), in
# the same run, under Xvfb against the local service. Not a test: it prints
# numbers. Usage: tools/bench/handover.sh [path/to/kivra] [runs]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kivra="${1:-}"
runs="${2:-5}"
if [ -z "$kivra" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVRA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target kivra kivra_signin -j4 >/dev/null
  kivra="$build/source/kivra"
fi
. "$root/tests/app/kivra.sh"
in_own_dbus_session "$kivra" "$runs"
begin_test service
make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user
start_app || { echo "kivra did not start" >&2; exit 1; }
sign_in_by_address

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
second=(); dbus=()
for i in $(seq "$runs"); do
  printf 'second start %s\n' "$i" >"$work/second-$i.txt"
  printf 'bus call %s\n' "$i" >"$work/bus-$i.txt"
  start=$(date +%s%N)
  timeout 20 "$kivra" "$work/second-$i.txt" >/dev/null 2>&1
  second+=("$(ms "$start")")
  start=$(date +%s%N)
  timeout 20 gdbus call --session --dest com.halvex.OrvaneMacOSX --object-path /com/halvex/OrvaneMacOSX \
    --method com.halvex.OrvaneMacOSX.UploadFile "<'$work/bus-$i.txt'>" >/dev/null 2>&1
  dbus+=("$(ms "$start")")
  sleep 1
done
wait_for 60 has_drops $((2 * runs)) || echo "note: not every file became a drop" >&2
stop_app
best() { printf '%s\n' "$@" | sort -n | head -1; }
s=$(best "${second[@]}"); d=$(best "${dbus[@]}")
echo "second start handing a file over: ${s} ms (runs: ${second[*]})"
echo "gdbus UploadFile of a file:       ${d} ms (runs: ${dbus[*]})"
awk -v s="$s" -v d="$d" 'BEGIN { printf "ratio second start / gdbus: %.2fx (aim <= 3x)\n", (d > 0 ? s / d : 0) }'
