#!/usr/bin/env bash
# Files opened with kivra, under Xvfb with a D-Bus session and an account of
# the local service: a file named at the start waits until Kivra is ready and
# goes up once, after the "orvane" command given with it; "kivra --upload FILE"
# hands the file to the running Kivra, "kivra --upload" alone its X11
# selection; an address that is not a file uploads nothing.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user '{"plan_code": "pro"}'

check "kivra starts" start_app
sign_in_by_address
sleep 2
stop_app
rm -f "$logs"/kivra-*.log

printf 'opened at the start\n' >"$work/first note.txt"
printf 'opened later\n' >"$work/second.txt"
line_of() { cat "$logs"/kivra-*.log | grep -nF -- "$1" | head -n1 | cut -d: -f1; }

# A file and a command given at the start.
check "kivra starts with a file and a command" start_app orvane://flyout "$work/first note.txt"
check "the opened file goes up" wait_for 30 has_drops 1
sleep 2
check "it waited for the start, with a line each second ($(count_logged '[open files] App not yet ready'))" \
  test "$(count_logged '[open files] App not yet ready, deferring file upload...')" -ge 1
check "it went up once ($(count_logged '[open files] uploading 1 opened file(s)') uploads, $(drop_count) drops)" \
  sh -c "[ $(count_logged '[open files] uploading 1 opened file(s)') -eq 1 ] && [ $(drop_count) -eq 1 ]"
command_line=$(line_of "URL scheme command] Open Window")
upload_line=$(line_of "[open files] uploading 1 opened file(s)")
check "the command ran before the upload (lines ${command_line:-none} and ${upload_line:-none})" \
  sh -c "[ -n '$command_line' ] && [ -n '$upload_line' ] && [ '$command_line' -lt '$upload_line' ]"

# "Upload with Kivra" of a file, to the running Kivra.
said="$(timeout 20 "$kivra" --upload "$work/second.txt" 2>&1)"
code=$?
check "kivra --upload FILE hands it over and exits with 0 (was $code: $said)" test "$code" -eq 0
check "the file goes up from the service entry" wait_for 30 has_drops 2
check "as an upload of the service entry" logged "[service] uploading 1 file(s)"

# An address that is not a file: nothing goes up, not even the selection.
timeout 20 "$kivra" --upload "orvane://flyout" >/dev/null 2>&1
check "an address that is not a file is named and refused" wait_for 10 logged "[service] not a file, not uploaded: orvane://flyout"
sleep 2
check "and nothing went up ($(drop_count) drops)" test "$(drop_count)" -eq 2

# "Upload with Kivra" without files: the X11 selection.
printf 'selected words' | xclip -selection primary -i
check "kivra --upload takes the selection" timeout 20 "$kivra" --upload
check "the selection went up ($(drop_count) drops)" wait_for 30 has_drops 3

stop_app
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
