#!/usr/bin/env bash
# Measures, under Xvfb with a sound server of its own and the local service,
# how soon the first recording after kivra's start begins: a signed-in kivra
# starts, the instant-recording shortcut starts a whole-screen recording after
# the countdown of 3, 2, 1, and the time from the countdown's end to the first
# recorded video buffer is printed (aim: within 1 s). The media module loads
# with that first recording; its load time is printed as kivra logs it, and the
# media libraries must not be mapped before it. Not a test: it prints numbers.
# Usage: tools/bench/first_recording.sh [path/to/kivra] [runs, default 3]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# A session bus of its own that starts no service by itself, as the tests'
# (tests/app/session-bus.conf): the machine's keyring would otherwise ask on
# the screen for a new keyring's password at the sign-in, and hold the run
# until its prompt gives up, minutes later.
if [ -z "${KIVRA_BENCH_OWN_DBUS_SESSION:-}" ] && command -v dbus-run-session >/dev/null; then
  KIVRA_BENCH_OWN_DBUS_SESSION=1 exec dbus-run-session --config-file="$root/tests/app/session-bus.conf" -- "$0" "$@"
fi
kivra="${1:-$root/build-rel/source/kivra}"
runs="${2:-3}"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
. "$root/tests/app/service.sh"
. "$root/tests/app/pulse.sh"
. "$root/tools/bench/bench_common.sh"
service=""
app=""
pulse_pid=""
trap 'set +e; [ -n "$app" ] && kill "$app" 2>/dev/null; stop_pulse; stop_xvfb; [ -n "$service" ] && kill "$service" 2>/dev/null; unmount_portal; rm -rf "$work"' EXIT
start_xvfb
make_home
bus_uses_home
start_pulse
logs="$XDG_STATE_HOME/Kivra/Logs"
logged() { grep -qsF -- "$1" "$logs"/kivra-*.log; }
# The time of the first log line holding the text, in milliseconds of the day.
at() { grep -hF -- "$1" "$logs"/kivra-*.log | head -n 1 | awk '{ split($2, t, "[:.]"); print ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4] }'; }

start_local_service
new_user
set_default showCountDownInHDRecordings true
set_default recordScreenInHD true
"$kivra" >/dev/null 2>&1 &
app=$!
wait_for 30 logged 'loading the sign-in page' || { echo "kivra did not start"; exit 1; }
"$kivra" "orvane://auth?token=$token&refresh_token=$refresh"
wait_for 30 logged 'Login success' || { echo "the sign-in failed"; exit 1; }
sleep 1
kill -TERM "$app"; wait "$app"; app=""

worst=0
for run in $(seq "$runs"); do
  rm -f "$logs"/kivra-*.log
  "$kivra" >/dev/null 2>&1 &
  app=$!
  wait_for 30 logged '[shortcuts] registering the global shortcuts' || { echo "run $run: no shortcuts"; exit 1; }
  sleep 2
  before=$(awk '$6 ~ /\/lib(av|sw)[a-z]*\.so/ {print $6}' "/proc/$app/maps" | sort -u | wc -l)
  xdotool key --clearmodifiers super+shift+i
  wait_for 60 logged '[recorder] first video buffer' || { echo "run $run: the recording did not start"; exit 1; }
  ended=$(at '[recorder] countdown ended')
  first=$(at '[recorder] first video buffer')
  load=$(grep -hF '[media] media module loaded from' "$logs"/kivra-*.log | sed 's/.* in \([0-9]*\) ms.*/\1/')
  after=$(awk '$6 ~ /\/lib(av|sw)[a-z]*\.so/ {print $6}' "/proc/$app/maps" | sort -u | wc -l)
  delay=$((first - ended))
  [ "$delay" -gt "$worst" ] && worst=$delay
  printf 'run %d: first video buffer %d ms after the countdown ended (media module loaded in %s ms, at the start of the recording); media libraries mapped before: %d, after: %d\n' \
    "$run" "$delay" "${load:-?}" "$before" "$after"
  xdotool key --clearmodifiers super+shift+6
  wait_for 20 logged '[recorder] finishing the recording' || true
  sleep 1
  kill -TERM "$app"; wait "$app"; app=""
done
printf 'first recording after start: at most %d ms from the countdown'"'"'s end to the first video buffer (aim <= 1000 ms): %s\n' \
  "$worst" "$([ "$worst" -le 1000 ] && echo met || echo missed)"
