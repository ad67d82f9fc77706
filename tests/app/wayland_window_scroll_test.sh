#!/usr/bin/env bash
# Capture Window and scrolling captures on a Wayland session (headless sway
# with XWayland, the real desktop portal), where the X11 window list sees no
# native window and XTEST scrolls X11 windows only:
# - Capture Window takes the window the desktop's picker gives (the real -wlr
#   backend; its picker, slurp, is the test's: it answers the native window's
#   place as a user's click would), by the desktop's shortcut and by command;
# - a scrolling capture of a native window scrolls it through the pointer the
#   portal's remote desktop lends (the tests' stand-in backend, which turns
#   the wheel through the compositor's virtual pointer), and stores the
#   stitched whole picture;
# - a desktop without remote desktop gives the scrolling capture's notice,
#   which names the reason, and a cancel in the desktop's picker (the stand-in
#   answers 1) uploads nothing, quietly.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/wayland.sh"
in_own_dbus_session "$@"
hold_portal_screenshot_file
kivra="$(readlink -f "$1")"
notifier="$2"
portal_standin="$3"
native_window="$4"
pointer_tool="$5"
begin_test server service background window

make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
set_default uploadFullResolutionImages true
set_default kivraPreviewTime 4
set_default hasSeenOnboarding.ScrollingCapture true
# Capture Window has no keys of its own at first: this user gave it some.
set_default takeWindowScreenshot "{\"\$data\": \"$(printf '{"keyCode":13,"modifierFlags":1179648}' | base64 -w0)\"}"
new_user

# The desktop's window picker: -wlr asks slurp for the place of the window
# the user picks; the test's slurp answers the native window's.
mkdir -p "$work/picker"
cat >"$work/picker/slurp" <<'PICKER'
#!/bin/sh
swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("app_id") == "kivra-test-window":
        r, w = node["rect"], node["window_rect"]
        print("%d,%d %dx%d" % (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]))
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
sys.exit(1)'
PICKER
chmod 755 "$work/picker/slurp"
export PATH="$work/picker:$PATH"

# session <start_wayland_session's arguments>: a new session with kivra signed in.
session() {
  [ -n "${window:-}" ] && { end_process "$window"; window=""; }
  [ -n "${background:-}" ] && { end_process "$background"; background=""; }
  restart_wayland_session "$@"
  swaybg -o '*' -c '#2a6cb0' -m solid_color >"$work/swaybg.log" 2>&1 &
  background=$!
  check "kivra starts ($*)" start_app
  if [ -z "${signed_in:-}" ]; then sign_in_by_address; signed_in=1; fi
}
# native_window <arguments>: the test's native window, its title bar at
# 100,100 and its contents at 102,125.
native_window() {
  : >"$work/window.log"
  "$native_window" "$@" >"$work/window.log" 2>&1 &
  window=$!
  wait_for 15 grep -qs shown "$work/window.log" || echo "FAILED: the native window did not show"
  swaymsg '[app_id="kivra-test-window"] move absolute position 100 100' >/dev/null
  wait_for 10 placed_at "Kivra test window" 100 100
}
last_drop() { drops --action | tail -n 1; }
expect_drop() { # <n> <size> <what>
  check "$3: a new drop" wait_for 90 has_drops "$1"
  local line; line="$(last_drop)"
  check "$3: a PNG of $2 ($line)" test "$(cut -d' ' -f2 <<<"$line")" = "$2"
}
keep_shot() { # <file> <name>
  [ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$1" "$KIVRA_TEST_SCREENSHOTS/$2"
  return 0
}
n=0

# --- A desktop whose portal lends a pointer; -wlr takes the screenshots.
session RemoteDesktop GlobalShortcuts
native_window 320x200 '#c83232'
check "the shortcuts go to the desktop" wait_for 20 logged "[shortcuts] the desktop bound"

# Capture Window by the desktop's shortcut: the picker's window, all of it.
check "the desktop presses the window shortcut" press_portal_shortcut takeWindowScreenshot
n=$((n + 1)); expect_drop $n 320x200 "window by shortcut"
save_last_drop "$work/window.png"; keep_shot "$work/window.png" wayland-window-stored.png
check "the picture is the native window ($(pixel "$work/window.png" 160 100))" \
  test "$(pixel "$work/window.png" 160 100)" = "200 50 50"
check "to its corner ($(pixel "$work/window.png" 319 199))" test "$(pixel "$work/window.png" 319 199)" = "200 50 50"
link="$(last_drop | cut -d' ' -f3)"
check "the window's link is on the clipboard" wait_for 15 clipboard_is "$link"
wayland_shot "$work/after-window.png"; keep_shot "$work/after-window.png" wayland-window-captured.png

# The same by the command a desktop's keyboard settings bind.
check "the command line asks for a window" "$kivra" --shortcut takeWindowScreenshot
n=$((n + 1)); expect_drop $n 320x200 "window by command"

# A scrolling capture of a native window that scrolls a tall picture.
end_process "$window"; window=""
native_window 400x300 --scroll 1200 40
shown=$(count_logged '[screenshot] selection shown')
shown=$((shown + 1)); check "the desktop presses the scrolling shortcut" press_portal_shortcut scrollingScreenshotShortcut
check "the scrolling shortcut opens the overlay" wait_for 30 overlay_shown $shown
wayland_shot "$work/scroll-overlay.png"; keep_shot "$work/scroll-overlay.png" wayland-scroll-overlay.png
# The area of the window from its row 25 to 225, then the pointer over the
# window, where the user scrolls: beside the area, since the headless
# compositor draws its cursor into every screenshot.
drag 150 150 450 350
check "the overlay steps aside" wait_for 30 logged "The overlay steps aside for the capture"
xdotool mousemove 480 400
check "the desktop lends its pointer" wait_for 30 grep -qs "remote desktop session .* started" "$work/portal-standin.log"
check "the native window scrolls" wait_for 60 grep -qs "^offset [1-9]" "$work/window.log"
wayland_shot "$work/scrolling.png"; keep_shot "$work/scrolling.png" wayland-scrolling.png
n=$((n + 1)); expect_drop $n 300x1100 "scrolling capture"
save_last_drop "$work/scrolled.png"; keep_shot "$work/scrolled.png" wayland-scroll-stored.png
# Row y of the picture is rgb(y & 255, y >> 8, 128 + (y % 7) * 16); the
# stored row r shows the picture's row 25 + r.
row_colour() { echo "$(($1 & 255)) $(($1 >> 8)) $((128 + ($1 % 7) * 16))"; }
for r in 0 333 640 1099; do
  check "the stitched row $r is the picture's row $((25 + r)) ($(pixel "$work/scrolled.png" 200 $r))" \
    test "$(pixel "$work/scrolled.png" 200 $r)" = "$(row_colour $((25 + r)))"
done
check "the capture's end gives the pointer back" wait_for 30 grep -qs "portal: session .* closed" "$work/portal-standin.log"

# --- A desktop without remote desktop, whose screenshots the user refuses.
session Screenshot
native_window 320x200 '#c83232'
drops_before=$(drop_count)
check "the command line asks for a scrolling capture" "$kivra" --shortcut scrollingScreenshotShortcut
check "the notice names the reason" wait_for 30 logged "This desktop does not let applications scroll other windows"
wayland_shot "$work/no-scrolling.png"; keep_shot "$work/no-scrolling.png" wayland-no-scrolling.png
check "the command line asks for a window" "$kivra" --shortcut takeWindowScreenshot
check "the desktop's picker was asked" wait_for 30 grep -qs "portal: screenshot .*interactive yes" "$work/portal-standin.log"
check "the cancel ends the capture quietly" wait_for 30 logged "[screenshot] nothing captured: cancelled"
sleep 2
check "no failure is told" sh -c "! grep -qsF 'The screenshot failed' '$logs'/kivra-*.log"
check "nothing was uploaded" test "$(drop_count)" -eq "$drops_before"
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- stand-in"; cat "$work/earlier-standin.log" "$work/portal-standin.log" 2>/dev/null
  echo "--- window"; tail -30 "$work/window.log"
  echo "--- portal"; tail -20 "$work/portal.log" 2>/dev/null; echo "--- wlr"; tail -20 "$work/portal-wlr.log" 2>/dev/null
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- earlier logs"; grep -E 'screenshot|Scroll|alert|permission|notice' "$work/earlier.log" | tail -60
  echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
echo "wayland window and scrolling captures: all checks passed"
