#!/usr/bin/env bash
# The status menu's commands as a user clicks them, under Xvfb with a D-Bus
# session, a notification server and the local service:
# - "Upload From Clipboard" with a text on the clipboard makes a text drop by
#   the general clipboard's way (not the share tool's), and its notice says
#   "Ctrl+V";
# - "Check For Updates" against a feed that offers only the running build
#   answers "You're up to date!" at once, whatever the deferral, and again
#   when clicked a second time;
# - "Sign Out" empties the dragging cache.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test service server

start_with_new_user
start_notifier
check "kivra starts" start_app
sign_in_by_address
sleep 1.5

# Upload From Clipboard.
text="From the clipboard, $(date +%s%N)"
printf '%s' "$text" | xclip -selection clipboard
check "the clipboard holds the text" wait_for 5 clipboard_is "$text"
before=$(drop_count)
check "\"Upload From Clipboard\" is clicked" click_menu_entry "Upload From Clipboard"
screenshot tray-menu
check "a drop is made" wait_for 30 has_drops $((before + 1))
save_last_drop "$work/object"
check "it holds the text" test "$(cat "$work/object" 2>/dev/null)" = "$text"
# The general clipboard's path (its own event, from the menu), not the share
# tool's named store.
check "it went the clipboard's way from the menu" wait_for 20 analytics_has \
  'c.event === "Upload From Pastboard" && c.properties && c.properties.source === "menu"'
no_share_tool_source() { ! analytics_has 'c.properties && c.properties.upload_source === "share_sheet_extension"'; }
check "no share-tool source was reported" no_share_tool_source
check "its notice reads Ctrl+V" wait_for 20 grep -qs 'Ctrl+V' "$work/notices"
check "no notice names the Command key" bash -c "! grep -qs '⌘' '$work/notices'"

# Check For Updates: the launch deferred the next automatic check by 12 hours.
check "the launch's automatic check deferred the next one" logged "App updates deferred until"
# The running build, as "kivra --version" ends: "(<build>)".
build="$("$kivra" --version | sed -E 's/.*\(([0-9]+)[^)]*\)$/\1/')"
node -e '
  const [api, build] = process.argv.slice(1);
  const feed = `<?xml version="1.0"?><rss version="2.0"><channel><item><title>Kivra</title>` +
    `<enclosure url="${api}/updates/Kivra.${build}.zip" length="1" type="application/zip"/></item></channel></rss>`;
  fetch(api + "/__test/update-feed", {method: "PUT", body: feed}).then(r => process.exit(r.status === 204 ? 0 : 1));' \
  "$api" "$build"
check "\"Check For Updates\" is clicked" click_menu_entry "Check For Updates"
check "the check runs at once" wait_for 10 logged "[updater] checking"
check "it answers \"You're up to date!\"" wait_for 20 logged "[alert] shown: You're up to date!"
screenshot up-to-date
xdotool key Return
# A second check from the menu answers too.
answers() { [ "$(count_logged "[alert] shown: You're up to date!")" -ge "$1" ]; }
check "\"Check For Updates\" is clicked again" click_menu_entry "Check For Updates"
check "the second check answers \"You're up to date!\" too" wait_for 20 answers 2
xdotool key Return

# Sign Out empties the dragging cache.
cache="$(find "$XDG_CACHE_HOME" -type d -name draggingCache | head -n1)"
[ -n "$cache" ] || cache="$XDG_CACHE_HOME/draggingCache-missing"
mkdir -p "$cache/someDrop" && echo copy >"$cache/someDrop/shot.png"
check "\"Sign Out\" is clicked" click_menu_entry "Sign Out"
check "the account is signed out" wait_for 15 logged "[Account] removeAccount"
check "the dragging cache is empty" wait_for 10 sh -c "[ -z \"\$(ls -A '$cache')\" ]"

stop_app; check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- windows"; xwininfo -root -tree | grep -E '"' | head -30
  echo "--- notices"; cat "$work/notices"
  echo "--- analytics"; node -e 'fetch(process.argv[1] + "/__test/analytics?kind=track").then(r => r.json())
    .then(j => j.calls.forEach(c => console.log(JSON.stringify(c.body))))' "$api"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
echo "status menu commands: all checks passed"
