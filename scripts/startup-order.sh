#!/usr/bin/env bash
# Writes source/kivra-startup.order: the functions of the executable that a
# start runs, signed in, until 5 s after its log has gone quiet, under Xvfb
# against the local service. Release builds link them first and together
# (source/CMakeLists.txt), so a start touches a few pages of code instead of
# pages all through the executable. Run it on a Release build after changes
# to what runs at start; names the code no longer has are skipped by the
# linker until then.
# Needs valgrind (callgrind).
# Usage: scripts/startup-order.sh [path/to/kivra]
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
kivra="$(realpath "${1:-$root/build-run/source/kivra}")"
command -v valgrind >/dev/null || { echo "startup-order: valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
. "$root/tests/app/service.sh"
service=""
app=""
trap 'set +e; [ -n "$app" ] && kill "$app" 2>/dev/null; stop_xvfb; [ -n "$service" ] && kill "$service" 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb
make_home
logs="$XDG_STATE_HOME/Kivra/Logs"

# A signed-in account first, as a user has it at every later start.
sign_in_once "$kivra"
rm -f "$logs"/kivra-*.log

# The profiled start (callgrind runs it some 50 times slower).
valgrind --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file="$work/profile" \
  "$kivra" >"$work/valgrind.log" 2>&1 &
app=$!
wait_for 600 sh -c "grep -qs 'restored the account' '$logs'/kivra-*.log"
wait_for 600 sh -c "grep -qs '\[launch\] ready' '$logs'/kivra-*.log"
# Then what a start at full speed does in its first seconds, which under
# callgrind takes minutes: the service's answers, the main window, the push
# channel. Until the log has been quiet for 15 s (10 minutes at most), then
# 5 s of idle.
size=-1
quiet=0
for _ in $(seq 600); do
  now=$(cat "$logs"/kivra-*.log | wc -c)
  if [ "$now" = "$size" ]; then quiet=$((quiet + 1)); else quiet=0; size=$now; fi
  [ "$quiet" -ge 15 ] && break
  sleep 1
done
sleep 5
kill -TERM "$app"; wait "$app" || true
app=""

# Every function callgrind saw run in the executable.
awk -v exe="$kivra" -f "$root/scripts/callgrind-functions.awk" "$work/profile" | LC_ALL=C sort -u >"$work/order"
count=$(wc -l <"$work/order")
[ "$count" -gt 100 ] || { echo "startup-order: only $count functions seen; is $kivra the executable that ran?" >&2; exit 1; }
cp "$work/order" "$root/source/kivra-startup.order"
echo "startup-order: $count functions written to source/kivra-startup.order"
