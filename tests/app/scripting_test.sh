#!/usr/bin/env bash
# The scripting commands over the session bus with gdbus, under Xvfb against the
# local service: show and hide bring the (sign-in) main window up and down;
# signed in, a file by path and by file link and a text become drops; a folder
# opens the "Upload Selected File" chooser there after the answer came back; a
# valid link to Bookmark answers without error and makes nothing; wrong types,
# relative paths and malformed links get the parameter error with its text and
# upload nothing.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user

name=com.halvex.OrvaneMacOSX
# call <method> [<GVariant argument>]: the answer in $answer, the exit code in $code.
call() {
  answer="$(timeout 10 gdbus call --session --dest "$name" --object-path /com/halvex/OrvaneMacOSX \
    --method "$name.$1" "${@:2}" 2>&1)"
  code=$?
}
viewable() { xwininfo -name "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! viewable "$1"; }

check "kivra starts" start_app
# The first launch also registers Kivra to start at login.
autostart="$XDG_CONFIG_HOME/autostart/kivra.desktop"
check "the first launch writes the autostart entry" wait_for 10 test -s "$autostart"
check "it starts this kivra ($(grep '^Exec=' "$autostart"))" grep -qxF "Exec=\"$(readlink -f "$kivra")\"" "$autostart"
check "the scripting name is on the session bus" logged "[scripting] commands on the session bus as $name"
signin="Sign in to Kivra"
check "without an account the sign-in window opens" wait_for 15 viewable "$signin"
call HideWindow
check "HideWindow answers without error ($answer)" test "$code" -eq 0
check "HideWindow hides the main window" wait_for 10 hidden "$signin"
call ShowWindow
check "ShowWindow answers without error ($answer)" test "$code" -eq 0
check "ShowWindow shows it again" wait_for 10 viewable "$signin"

sign_in_by_address
check "signed in, the main window goes" wait_for 10 hidden "$signin"

printf 'scripted upload\n' >"$work/by path.txt"
printf 'by link\n' >"$work/link.txt"
call UploadFile "<'$work/by path.txt'>"
check "UploadFile with a path answers without error ($answer)" test "$code" -eq 0
check "the file becomes a drop" wait_for 30 has_drops 1
call UploadFile "<'file://$work/link.txt'>"
check "UploadFile with a file link answers without error ($answer)" test "$code" -eq 0
check "that file becomes a drop" wait_for 30 has_drops 2
call UploadText "<'Some text from a script'>"
check "UploadText answers without error ($answer)" test "$code" -eq 0
check "the text becomes a drop" wait_for 30 has_drops 3
check "the uploads carry the script's source" logged "[scripting] upload text"

# Bad input: the parameter error, its text, nothing uploaded.
upload_error="Parameter Error: need to either file path or text to upload"
while IFS='|' read -r method argument text; do
  call "$method" "$argument"
  check "$method $argument: the parameter error ($answer)" \
    sh -c "[ $code -ne 0 ] && printf '%s' \"\$1\" | grep -qF \"GDBus.Error:$name.Error.Parameter: \$2\"" _ "$answer" "$text"
done <<TABLE
UploadFile|<42>|$upload_error
UploadFile|<'by path.txt'>|$upload_error
UploadFile|<'https://kivra.example/file.txt'>|$upload_error
UploadFile|<'file://[bad/x.txt'>|$upload_error
UploadText|<7>|$upload_error
UploadText|<['a', 'b']>|$upload_error
Bookmark|<'not a link'>|Parameter Error: invalid url specified.
Bookmark|<''>|Parameter Error: no url specified.
Bookmark|<3>|Parameter Error: no url specified.
TABLE
call Bookmark "<'https://kivra.example/page'>"
check "a valid link to Bookmark answers without error ($answer)" test "$code" -eq 0

# A folder opens the chooser there, once the call has returned.
mkdir -p "$work/pick here"
call UploadFile "<'$work/pick here'>"
check "UploadFile with a folder answers without error ($answer)" test "$code" -eq 0
check "the chooser opens in that folder" wait_for 10 logged "[scripting] choose a file in $work/pick here"
check "the \"Upload Selected File\" window shows" wait_for 10 viewable "Upload Selected File"
sleep 2
check "nothing more was uploaded ($(drop_count) drops)" test "$(drop_count)" -eq 3

stop_app --kill
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
