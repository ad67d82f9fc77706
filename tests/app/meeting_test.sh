#!/usr/bin/env bash
# Meeting detection end to end under Xvfb with a sound server and the local
# service: started with a signed-in account, Kivra watches the sound server's recording streams;
# a program calling itself "zoom" that records from the microphone gives one
# "Meeting Detected" notice, and a second stream of the same program none.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service pulse_pid zoom1 zoom2

make_home
start_xvfb 1280x800
start_pulse
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user

# record_as <binary> <name>: a recording stream of that program; its pid on stdout.
record_as() {
  PULSE_PROP="application.process.binary=$1" parec --device=kivra_test_mic --client-name="$2" >/dev/null 2>&1 &
  echo $!
}

check "kivra starts" start_app
sign_in_by_address
# Detection starts at launch with a signed-in account (given a moment to be stored).
sleep 3
check "kivra ends to start again" stop_app --kill
check "kivra starts signed in" start_app
check "meeting detection watches the sound server" wait_for 20 logged "[meeting] start monitoring"
check "it is connected" wait_for 20 logged "[meeting] connected to the sound server"
check "no stream, no notice" test "$(count_logged '[meeting] meeting detected')" -eq 0

zoom1="$(record_as zoom 'Zoom Meeting')"
check "the zoom stream is detected" wait_for 20 logged "[meeting] meeting detected: us.zoom.xos - $zoom1"
zoom2="$(record_as zoom 'Zoom Meeting')"
sleep 3
check "once only ($(count_logged '[meeting] meeting detected') notices)" \
  test "$(count_logged '[meeting] meeting detected')" -eq 1
kill "$zoom1" "$zoom2" 2>/dev/null
check "kivra ends on SIGTERM" stop_app --kill
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- logs"; grep -hiE "meeting|launch|account" "$logs"/kivra-*.log | tail -40
  exit 1
fi
echo "meeting detection end to end: all checks passed"
