#!/usr/bin/env bash
# The media module (kivra_media.so beside the executable) as a user meets it
# when it cannot be loaded, under Xvfb with the local service. A copy of kivra
# runs from a folder of the test's own, beside the sign-in module:
# - with no media module there, the instant-recording shortcut shows the
#   "Screen Recording Failed" alert, the log names the missing file, no media
#   library was mapped, and kivra keeps running;
# - with a damaged module (the first 4 KiB of the real one), the same alert, the loader's
#   reason in the log, and kivra keeps running;
# - with the real module back, the shortcut records, and only now are the
#   media libraries mapped.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
built="$1"
begin_test service

start_with_new_user
kivra_without_module "$built" kivra_media
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true

media_mapped() { grep -qE '/lib(av[a-z]*|sw[a-z]*)\.so' "/proc/$app/maps"; }
# record_fails <n> <label>: the shortcut shows the alert a n-th time; OK closes it.
record_fails() {
  xdotool key --clearmodifiers super+shift+i
  check "$2: the recording does not start" wait_for 20 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[recorder] the recording did not start') -ge $1 ]"
  check "$2: the failure alert shows" wait_for 15 alert_shown
  shot "media_module_$2"
  click_ok "$(alert_windows | head -n 1)"
  check "$2: the alert closes" wait_for 10 no_alert
  check "$2: kivra keeps running" kill -0 "$app"
  check "$2: no media library is mapped" sh -c "! grep -qE '/lib(av[a-z]*|sw[a-z]*)\.so' /proc/$app/maps"
}

check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1
check "no media library is mapped at start" sh -c "! grep -qE '/lib(av[a-z]*|sw[a-z]*)\.so' /proc/$app/maps"

record_fails 1 missing
check "the log names the missing module" logged "[media] the media module could not be loaded: $bin/kivra_media.so: not found"
check "the alert says what failed" logged "[recorder] the recording did not start: Kivra could not load its recording components."

# The start of the real module, as a download cut short: not a loadable library.
head -c 4096 "$module" >"$bin/kivra_media.so"
record_fails 2 damaged
check "the log gives the loader's reason" sh -c "grep -F '[media] the media module could not be loaded: $bin/kivra_media.so: ' '$logs'/kivra-*.log | grep -vqF '$bin/kivra_media.so: not found'"

cp "$module" "$bin/kivra_media.so"
xdotool key --clearmodifiers super+shift+i
check "with the module, the recording starts" wait_for 40 logged "[recorder] first video buffer"
check "the module is loaded from the test's folder" logged "[media] media module loaded from $bin/kivra_media.so"
check "the media libraries are mapped now" media_mapped
sleep 1
xdotool key --clearmodifiers super+shift+6
check "the recording finishes" wait_for 15 logged "[recorder] finishing the recording"
check "its drop comes up" wait_for 90 has_drops 1
check "kivra stops" stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; grep -v '^ *\*\|^$' "$work/stderr" | tail -40
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "media\|record" | tail -40
  exit 1
fi
echo "PASS"
