#!/usr/bin/env bash
# Uploads while the service is away and after a large upload, end to end under
# Xvfb with the local service: with the service stopped, "kivra file.txt"
# shows a waiting row in the drops list at once and the link lands on the
# clipboard within 5 s of the service starting again; a capture with the
# service stopped leaves its image on the clipboard; a 60 MB upload in parts
# keeps its file in the cache and never downloads the drop back.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

make_home
start_xvfb 1280x800
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user

last_link() { drops | tail -n 1 | cut -d' ' -f2; }
clipboard_targets() { timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null; }
clipboard_has_image() { clipboard_targets | grep -q '^image/png$'; }
# Milliseconds since the epoch.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

check "kivra starts" start_app
sign_in_by_address
check "the drops list opens" wait_for 10 sh -c "timeout 20 '$kivra' orvane://flyout >/dev/null 2>&1; true"
check "the drops window is on the screen" show_drops_window

# 1. A file while the service is stopped: a waiting row, then the link.
stop_local_service
printf 'notes for later\n' >"$work/file.txt"
started=$(now_ms)
timeout 20 "$kivra" "$work/file.txt" >/dev/null 2>&1
check "the waiting row shows within 2 s" wait_for 2 logged "[drop management] waiting row for file.txt"
check "the row says it waits for the service" wait_for 20 logged "upload(s) waiting for the service"
check "the status item shows the upload in progress" wait_for 5 logged "[status item] state 4"
sleep 0.5; shot waiting-row

restart_local_service
back=$(now_ms)
# Only xclip is asked while waiting: the link is known once it is there.
link_on_clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null | grep -q "^$api/d/"; }
check "a link lands on the clipboard" wait_for 15 link_on_clipboard
landed=$(now_ms)
echo "note: the link landed $((landed - back)) ms after the service started again ($((landed - started)) ms in all)"
check "within 5 s of the service starting again" test $((landed - back)) -le 5000
grep -hE '\[reachability\]|uploadStarted' "$logs"/kivra-*.log | tail -4 | sed 's/^/note: /'
check "the drop is made once the service is back" wait_for 15 has_drops 1
link="$(last_link)"
check "the link on the clipboard is the new drop's" clipboard_is "$link"
check "one drop was made, once" test "$(drop_count)" -eq 1
check "the waiting row gave way to the drop's row" wait_for 10 logged "[Cache] cache drop locally: file.txt"
shot uploaded-row

# 2. While the service is stopped again: the waiting row's Cancel ends its
# upload; a capture keeps its image on the clipboard.
stop_local_service
printf 'not wanted after all\n' >"$work/second.txt"
timeout 20 "$kivra" "$work/second.txt" >/dev/null 2>&1
check "a waiting row for the second file" wait_for 10 logged "[drop management] waiting row for second.txt"
sleep 0.5
click_in_drops_window() { # <x> <y> inside the window
  local X Y
  geometry_of "$(drops_window)" || return 1
  xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.2 click 1
}
# The row's Cancel asks first; "Cancel upload" answers.
check "the drops window is on the screen for the row's Cancel" show_drops_window
click_in_drops_window 339 176
# The question slides down as a sheet of the window: its buttons take a moment.
sleep 1; shot cancel-asked
click_in_drops_window 69 251
check "Cancel upload cancels it" wait_for 10 logged "[Upload] Cancel: second.txt"
shot cancelled-row
xdotool key --clearmodifiers super+shift+5
check "the overlay opens" wait_for 10 overlay_shown 1
sleep 0.4
drag 200 200 520 440
check "the capture reaches the clipboard" wait_for 10 clipboard_has_image
check "the capture goes to the upload" wait_for 20 sh -c "[ \"\$(cat '$logs'/kivra-*.log | grep -c 'waiting row for')\" -ge 3 ]"
check "the image is still on the clipboard 3 s later" sh -c "sleep 3; timeout 5 xclip -o -selection clipboard -t TARGETS | grep -q '^image/png$'"
shot capture-waiting
restart_local_service
check "the capture's drop is made once the service is back" wait_for 20 has_drops 2
check "the cancelled file made no drop" test "$(drop_count)" -eq 2
check "its link replaces the image" wait_for 15 clipboard_is "$(last_link)"

# 3. A 60 MB upload in parts: the cache keeps the file, nothing is fetched back.
head -c $((60 * 1000 * 1000)) /dev/urandom >"$work/sixty.bin"
timeout 20 "$kivra" "$work/sixty.bin" >/dev/null 2>&1
check "the 60 MB file goes up" wait_for 120 has_drops 3
check "three drops in all: the cancelled file made none" test "$(drop_count)" -eq 3
check "its cache file is the uploaded file" wait_for 30 logged "[Cache] cache drop locally: sixty.bin error: (null)"
slug="$(last_link)"; slug="${slug##*/}"
check "kivra ends on SIGTERM" stop_app
check_exit_code

# 4. With the screenshot setting "open in the browser", a capture's drop opens
# there, signed in (a browser of the test's own records the address).
set_default kivraScreenshotAction 0
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/browser"
chmod +x "$work/browser"
BROWSER="$work/browser" start_app
check "kivra starts with the browser setting" test -n "$app"
# The shortcut is taken a moment after the start: pressed until it is.
open_overlay() { # <n>: until the n-th overlay shows
  local try
  for try in 1 2 3 4 5; do
    xdotool key --clearmodifiers super+shift+5
    wait_for 4 overlay_shown "$1" && return 0
  done
  return 1
}
check "the overlay opens" open_overlay 2
sleep 0.4
drag 300 300 460 420
check "the capture's drop is made" wait_for 20 has_drops 4
check "the drop opens in the browser" wait_for 15 grep -qs "^$api/.*token=" "$work/opened"
check "the opened page is the new drop's ($(head -n1 "$work/opened" 2>/dev/null | sed 's/?.*//'))" \
  grep -q "$(last_link | sed 's|.*/||')" "$work/opened"
check "the log says it opened" logged "[drop management] Opening uploaded drop in browser"
check "kivra ends on SIGTERM" stop_app
check_exit_code
set_default kivraScreenshotAction 2

# 5. On a high-density screen the drops list asks for thumbnails of 128 pixels.
items_asked() { # <n> <side>: n drops requests asked for thumbnails of that side
  [ "$(node -e '
    fetch(process.argv[1] + "/__test/requests?path=/api/v4/items&method=GET").then(r => r.json())
      .then(j => console.log(j.requests.filter(r => Object.fromEntries(r.query || []).width === process.argv[2]).length));' \
    "$api" "$2")" -ge "$1" ]
}
check "at standard density the list asks for 64" items_asked 1 64
never_asked() { ! items_asked 1 "$1"; }
check "and never for 128" never_asked 128
QT_SCALE_FACTOR=2 start_app
check "kivra starts again, on a screen of scale 2" test -n "$app"
check "the drops list asks for 128 there" wait_for 20 items_asked 1 128
check "kivra ends on SIGTERM" stop_app
check_exit_code

# The two starts since the 60 MB upload loaded the list and checked the cache
# of every drop in it: none was fetched back.
check "no checksum mismatch was logged" test "$(count_logged "MD5 doesn't match")" -eq 0
check "the 60 MB drop was never downloaded" sh -c "! grep -q 'GET /content/$slug' '$work/service.log'"
cached_copy() { find "$HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" -name sixty.bin -size +1M 2>/dev/null | head -n 1; }
check "the cache still holds the uploaded bytes ($(cached_copy))" cmp -s "$(cached_copy)" "$work/sixty.bin"

# KIVRA_TEST_SHOTS names a folder that keeps the screenshots and the log.
[ -n "${KIVRA_TEST_SHOTS:-}" ] && cat "$logs"/kivra-*.log >"$KIVRA_TEST_SHOTS/kivra.log" 2>/dev/null

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  echo "--- service"; tail -30 "$work/service.log"
  exit 1
fi
echo "uploads while the service is away: all checks passed"
