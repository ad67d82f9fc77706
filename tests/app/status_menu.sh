# Sourced by application tests after kivra.sh: the status item's menu opened
# and its entries clicked as a user does, by the places kivra logs for them.

# open_status_menu: a right click on the status item; waits for the menu.
open_status_menu() {
  local X Y WIDTH HEIGHT before
  before=$(count_logged "[statusitem] menu shown")
  wait_for 10 status_item_present || { echo "no status item window"; return 1; }
  geometry_of "$(status_item)" || return 1
  xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 )) click 3
  wait_for 10 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[statusitem] menu shown') -gt $before ]"
}
# entry_centre <log text before the places> <title> [<x> <y>]: "x y" of the
# entry's centre in the last log line of such places ("<title>@<x>,<y>,<w>,<h>; ..."),
# moved by <x> <y> when given (places logged in a window).
entry_centre() {
  cat "$logs"/kivra-*.log | grep -F "$1" | tail -n1 | awk -v from="$1" '{ print substr($0, index($0, from) + length(from)) }' |
    tr ';' '\n' | sed 's/^ //' |
    awk -F'@' -v title="$2" -v x="${3:-0}" -v y="${4:-0}" '{ name = $1; sub(/\t.*/, "", name); gsub(/&/, "", name) }
      name == title { split($2, r, ","); print int(x + r[1] + r[3] / 2), int(y + r[2] + r[4] / 2); exit }'
}
# menu_entry_centre <title>: "x y" of the entry in the status menu shown last.
menu_entry_centre() { entry_centre '[statusitem] menu shown: ' "$1"; }
# click_menu_entry <title>: opens the menu and clicks the entry.
click_menu_entry() {
  local place
  open_status_menu || return 1
  place="$(menu_entry_centre "$1")"
  [ -n "$place" ] || {
    echo "no menu entry \"$1\" in: $(cat "$logs"/kivra-*.log | grep -F '[statusitem] menu shown' | tail -n1)"
    xdotool key Escape
    return 1
  }
  # shellcheck disable=SC2086
  xdotool mousemove $place sleep 0.2 click 1
}
# window_id <title regex>: the first visible window so titled.
window_id() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
window_shown() { [ -n "$(window_id "$1")" ]; }
# screenshot <name>: the whole screen into $KIVRA_TEST_SCREENSHOTS (when set).
screenshot() {
  [ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] || return 0
  mkdir -p "$KIVRA_TEST_SCREENSHOTS" && import -window root "$KIVRA_TEST_SCREENSHOTS/$1.png"
}
# analytics_has <jq-less JSON test in node>: one recorded track call passes the test,
# e.g. analytics_has 'c.event === "App Signed In"'.
analytics_has() {
  node -e '
    fetch(process.argv[1] + "/__test/analytics?kind=track").then(r => r.json()).then(j => {
      const found = j.calls.some(call => { const c = call.body || call; return eval(process.argv[2]); });
      process.exit(found ? 0 : 1);
    }, () => process.exit(1));' "$api" "$1"
}
