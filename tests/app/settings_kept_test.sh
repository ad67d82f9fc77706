#!/usr/bin/env bash
# Settings that must hold, under Xvfb with the local service:
# - a paid account's "max" video quality survives two restarts (the launch
#   registers its defaults knowing the saved account's plan);
# - in Settings > Shortcuts, Escape in a shortcut field (reached by Tab or by
#   a click) cancels the edit and stores nothing, and a key without a modifier
#   is refused;
# - the fields and the status menu spell shortcuts alike ("Super+Shift+5"),
#   and the status menu's entry for the Settings window is "Settings...";
# - the Account item opens the plans page of the service Kivra is set to and
#   the General pane shows again.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

start_with_new_user '{"plan_code": "pro"}'
settings="$XDG_CONFIG_HOME/Kivra/defaults.json"
# stored <key>: the stored value as JSON ("undefined" when none).
stored() { node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); console.log(JSON.stringify(d[process.argv[2]]))' "$settings" "$1"; }

check "kivra starts" start_app
sign_in_by_address
check "the paid account is saved" wait_for 15 sh -c "grep -q '\"accountv5\"' '$settings'"
stop_app; check_exit_code

set_default recordVideoQuality 3
# Each start writes its own log: the "ready" line waited for is this start's.
for run in 1 2; do
  rm -f "$logs"/kivra-*.log
  check "kivra starts again ($run)" start_app
  check "the account is restored ($run)" wait_for 15 logged "[Account] restored the account"
  stop_app; check_exit_code
  check "the video quality is still max after restart $run (stored $(stored recordVideoQuality))" \
    test "$(stored recordVideoQuality)" = 3
done

# The shortcut fields.
keys="uploadFromComputer uploadFromClipboardShortcut toggleWindowShortcut takeScreenshotShortcut recordScreenShortcut"
before="$(for key in $keys; do echo "$key=$(stored "$key")"; done)"
rm -f "$logs"/kivra-*.log
check "kivra starts for the settings" start_app
sleep 1
check "\"Settings...\" is clicked" click_menu_entry "Settings..."
check "the Settings window shows" wait_for 10 logged "[preferences] shown:"
place="$(cat "$logs"/kivra-*.log | grep -F '[preferences] shown:' | tail -n1 | sed 's/.*shown: //' | tr ';' '\n' |
  sed 's/^ //' | awk -F'@' '$1 == "keyboard" { split($2, r, ","); print r[1] + r[3] / 2, r[2] + r[4] / 2 }')"
check "the Shortcuts pane's item is placed ($place)" test -n "$place"
# shellcheck disable=SC2086
xdotool mousemove $place sleep 0.2 click 1
sleep 0.5
screenshot settings-shortcuts
check "the Shortcuts pane shows" wait_for 10 logged "[preferences] pane keyboard first field@"
# One spelling, modifiers first and "Super" for the logo key, in the fields as
# in the status menu.
fields_show() { cat "$logs"/kivra-*.log | grep -F '[shortcuts] fields show:' | tail -n1; }
fields_read() { fields_show | grep -qF "$1"; }
no_other_spelling() { fields_show | grep -q . && ! fields_show | grep -qE 'Meta|Shift\+Super'; }
check "the screenshot field reads Super+Shift+5 ($(fields_show | grep -o 'takeScreenshotShortcut=[^;]*'))" \
  fields_read 'takeScreenshotShortcut=Super+Shift+5;'
check "no field reads Meta or puts Super after Shift" no_other_spelling
menu_shows() { cat "$logs"/kivra-*.log | grep -F '[statusitem] menu shown' | tail -n1 | grep -qF "$1"; }
check "the status menu reads the same" menu_shows "$(printf 'Capture Area\tSuper+Shift+5@')"
check "the status menu names the Settings window as its other menus do" menu_shows "; Settings...@"
field="$(cat "$logs"/kivra-*.log | grep -F '[preferences] pane keyboard first field@' | tail -n1 |
  sed 's/.*first field@//' | awk -F, '{ print $1 + $3 / 2, $2 + $4 / 2 }')"
# As a user met it: in the first field, Tab on to the next, then Escape; then
# a click and Escape.
# shellcheck disable=SC2086
xdotool mousemove $field sleep 0.2 click 1 sleep 0.3 key Tab sleep 0.3 key Escape
escapes_at_least() { [ "$(count_logged '[shortcuts] Escape cancels the edit of')" -ge "$1" ]; }
check "Tab then Escape cancels the edit of the next field" \
  wait_for 10 logged "[shortcuts] Escape cancels the edit of uploadShortcutView"
# shellcheck disable=SC2086
xdotool mousemove $field sleep 0.2 click 1 sleep 0.3 key Escape
check "a click then Escape cancels the edit too" wait_for 10 escapes_at_least 2
# shellcheck disable=SC2086
xdotool mousemove $field sleep 0.2 click 1 sleep 0.3
screenshot settings-shortcut-recording
xdotool key a
check "a key without a modifier is refused" wait_for 10 logged "[shortcuts] a key without a modifier is refused for"
screenshot settings-shortcuts-after

# The Account item opens the plans page of the service Kivra is set to (the
# local one here) and goes back to the General pane, its own item selected.
account="$(cat "$logs"/kivra-*.log | grep -F '[preferences] shown:' | tail -n1 | sed 's/.*shown: //' | tr ';' '\n' |
  sed 's/^ //' | awk -F'@' '$1 == "pro" { split($2, r, ","); print r[1] + r[3] / 2, r[2] + r[4] / 2 }')"
generals=$(count_logged "[preferences] pane general first field@")
# shellcheck disable=SC2086
xdotool mousemove $account sleep 0.2 click 1
check "the Account item opens the local service's plans page" wait_for 10 logged "[workspace] opening $api/plans"
back_on_general() { [ "$(count_logged "[preferences] pane general first field@")" -gt "$generals" ]; }
check "and the General pane shows again" wait_for 10 back_on_general
sleep 0.5
screenshot settings-after-account
stop_app; check_exit_code
after="$(for key in $keys; do echo "$key=$(stored "$key")"; done)"
check "no shortcut was stored" test "$before" = "$after"

if [ "$failures" -ne 0 ]; then
  echo "--- before"; echo "$before"; echo "--- after"; echo "$after"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
echo "settings kept: all checks passed"
