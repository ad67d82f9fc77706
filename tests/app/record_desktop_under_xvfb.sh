#!/usr/bin/env bash
# The desktop in recordings, under Xvfb with openbox, then with a compositing
# manager (xcompmgr) as well, a sound server of our own and the local service.
# The root window's background is a checkerboard (160 px squares), set either
# as wallpaper setters do (a pixmap named in _XROOTPMAP_ID) or with
# `xsetroot -bitmap` (no property), and one ordinary window lies over part of
# it. {full screen (the instant-recording key), area (the record key, or the
# GIF key, twice)} x {video, GIF}, in both legs: a frame from the middle of
# each uploaded recording shows the checkerboard, the window, and the
# desktop wherever a window of Kivra's other than the status item lies.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
root_picture="$3"
begin_test other compositor wm server service pulse_pid

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_pulse
start_local_service
new_user
set_default showCountDownInHDRecordings false
set_default recordWithSound false
set_default RecordKivraWindowsEnabled false
# The GIF recording's shortcut: Super+Shift+9.
set_default recordScreenGifShortcut "{\"\$data\": \"$(printf '{"keyCode":25,"modifierFlags":1179648}' | base64 -w0)\"}"

openbox --sm-disable >"$work/openbox.out" 2>&1 &
wm=$!
check "openbox runs" wait_for 30 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# The checkerboard: the top left square is colour A.
square=160
rgb_a="208 64 32"
rgb_b="32 160 64"
pattern_at() { # <x> <y>: the colour the desktop has there
  if [ $(((${1} / square + ${2} / square) % 2)) -eq 0 ]; then echo "$rgb_a"; else echo "$rgb_b"; fi
}
# set_desktop <property|bitmap>
set_desktop() {
  if [ "$1" = property ]; then
    "$root_picture" "$square" 0xd04020 0x20a040
  else
    xprop -root -remove _XROOTPMAP_ID
    xprop -root -remove ESETROOT_PMAP_ID
    # A 320 x 320 bitmap of four squares: ones (foreground) top left and bottom right.
    {
      echo "#define c_width 320"
      echo "#define c_height 320"
      echo "static unsigned char c_bits[] = {"
      awk 'BEGIN { for (y = 0; y < 320; y++) for (b = 0; b < 40; b++)
                     printf "0x%s,%s", ((b < 20) == (y < 160)) ? "ff" : "00", (b % 12 == 11) ? "\n" : " " }'
      echo "};"
    } >"$work/checker.xbm"
    xsetroot -bitmap "$work/checker.xbm" -fg '#d04020' -bg '#20a040'
  fi
}

# The ordinary window: one light colour, inside the default area, across
# squares of both colours.
window_rgb="238 238 238"
ffplay -v error -an -nostats -f lavfi -i 'color=c=0xeeeeee:s=300x200:r=2' -noborder -left 460 -top 300 \
  -window_title kivra-test-window &
other=$!
check "the ordinary window is up" wait_for 10 sh -c "xdotool search --onlyvisible --name '^kivra-test-window\$' >/dev/null"

tolerance=28
# The window's place on the screen, "x y w h" (after any move by openbox).
window_geometry_of() {
  local X Y WIDTH HEIGHT
  geometry_of "$1" || return 1
  echo "$X $Y $WIDTH $HEIGHT"
}
inside() { # <x> <y> <"x y w h">: the point lies in the rectangle
  local rx ry rw rh
  read -r rx ry rw rh <<<"$3"
  [ "$1" -ge "$rx" ] && [ "$1" -lt $((rx + rw)) ] && [ "$2" -ge "$ry" ] && [ "$2" -lt $((ry + rh)) ]
}
# Kivra's windows on the screen other than the four that recordings keep
# (the status item, the pointer highlight, the camera bubble, the drawing
# canvas): "x y w h" each.
own_windows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    case "$(xdotool getwindowname "$id" 2>/dev/null)" in
      Kivra | KivraStatusItem | "Mouse Pointer" | KivraCameraRecordingFloatingWindow | AnnotateCanvasWindow) continue ;;
    esac
    window_geometry_of "$id"
  done
}

# look_at <n> <what> <file> <area "x y w h" on the screen>: the middle frame
# of the stored recording against the screen as it should be.
look_at() {
  local n=$1 what=$2 file=$3 ax ay aw ah vw vh duration frame x y
  read -r ax ay aw ah <<<"$4"
  IFS=, read -r vw vh < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$file")
  duration="$(media_duration "$file")"
  frame="$work/frame-$n.png"
  ffmpeg -v error -y -ss "$(awk -v d="${duration:-0}" 'BEGIN { printf "%.2f", d / 2 }')" -i "$file" -frames:v 1 "$frame"
  check "$what: a middle frame ($vw x $vh, ${duration:-?} s)" test -s "$frame"
  [ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$frame" "$KIVRA_TEST_SHOTS/desktop-frame-$n.png"
  # sample <screen x> <screen y>: the frame's mean colour in 12 x 12 screen
  # pixels around the point (the movie may be the area scaled).
  sample() {
    local fx fy fs
    fx=$(awk -v p="$1" -v a="$ax" -v s="$aw" -v v="$vw" 'BEGIN { printf "%d", (p - a - 6) * v / s }')
    fy=$(awk -v p="$2" -v a="$ay" -v s="$ah" -v v="$vh" 'BEGIN { printf "%d", (p - a - 6) * v / s }')
    fs=$(awk -v s="$aw" -v v="$vw" 'BEGIN { n = int(12 * v / s); printf "%d", n < 2 ? 2 : n }')
    mean_rgb "$frame" "$fx" "$fy" "$fs" "$fs"
  }
  # desktop_at <x> <y>: the desktop's colour there: the checkerboard's, or
  # the one colour the compositing manager draws instead.
  desktop_at() { if [ "$desktop_drawn" = checkerboard ]; then pattern_at "$1" "$2"; else echo "$drawn_rgb"; fi; }
  # The desktop: the middle of every square wholly in the area, away from the
  # ordinary window and Kivra's windows (looked at below). A square under one
  # of Kivra's windows of the recording's middle is judged as those are.
  local squares=0 wrong=0 busy misses=""
  busy="$(window_geometry_of "$(window_named '^kivra-test-window$')"; own_windows)"
  for ((y = square / 2; y < 800; y += square)); do
    for ((x = square / 2; x < 1280; x += square)); do
      [ "$x" -ge $((ax + 10)) ] && [ "$x" -lt $((ax + aw - 10)) ] && [ "$y" -ge $((ay + 10)) ] && [ "$y" -lt $((ay + ah - 10)) ] || continue
      local covered=0 rect
      while read -r rect; do [ -n "$rect" ] && inside "$x" "$y" "$rect" && covered=1; done <<<"$busy"
      [ "$covered" -eq 1 ] && continue
      squares=$((squares + 1))
      local got expected judge=near_rgb
      got="$(sample "$x" "$y")"
      expected="$(desktop_at "$x" "$y")"
      while read -r rect; do [ -n "$rect" ] && inside "$x" "$y" "$rect" && judge=shows_desktop; done <<<"$own_windows_then"
      if [ "$judge" = near_rgb ]; then near_rgb "$got" "$expected" "$tolerance"; else shows_desktop "$got" "$expected"; fi ||
        { wrong=$((wrong + 1)); misses+=" $x,$y: $got for $expected;"; }
    done
  done
  check "$what: the desktop ($desktop_drawn) shows ($wrong of $squares squares wrong${misses:+:$misses})" \
    test "$squares" -ge 2 -a "$wrong" -eq 0
  local wx wy ww wh
  read -r wx wy ww wh < <(window_geometry_of "$(window_named '^kivra-test-window$')")
  sample_rgb="$(sample $((wx + ww / 2)) $((wy + wh / 2)))"
  check "$what: the ordinary window shows ($sample_rgb)" near_rgb "$sample_rgb" "$window_rgb" "$tolerance"
  # Each of Kivra's windows in the area shows the desktop where it lies:
  # a point near each of its corners and its middle, on the checkerboard.
  local rect rx ry rw rh own=0
  while read -r rect; do
    [ -n "$rect" ] || continue
    read -r rx ry rw rh <<<"$rect"
    for point in "$((rx + 14)) $((ry + 14))" "$((rx + rw - 14)) $((ry + rh - 14))" "$((rx + rw / 2)) $((ry + rh / 2))"; do
      read -r x y <<<"$point"
      [ "$x" -ge $((ax + 8)) ] && [ "$x" -lt $((ax + aw - 8)) ] && [ "$y" -ge $((ay + 8)) ] && [ "$y" -lt $((ay + ah - 8)) ] || continue
      inside "$x" "$y" "$wx $wy $ww $wh" && continue
      # Not on a square's edge (the sample would mix both colours).
      [ $(((x + 6) % square)) -gt 12 ] && [ $(((y + 6) % square)) -gt 12 ] || continue
      own=$((own + 1))
      sample_rgb="$(sample "$x" "$y")"
      check "$what: Kivra's window at $rect shows the desktop at $x,$y ($sample_rgb, desktop $(desktop_at "$x" "$y"))" \
        shows_desktop "$sample_rgb" "$(desktop_at "$x" "$y")"
    done
  done <<<"$own_windows_then"
  echo "   ($what: $own points under Kivra's windows looked at)"
}

# shows_desktop <"r g b"> <desktop "r g b">: the desktop's colour; where a
# compositing manager draws a desktop of its own, black is the desktop not
# seen yet: a place one of Kivra's windows covered since the recording began.
# A sample across the edge of such a place is the desktop evenly darkened.
shows_desktop() {
  near_rgb "$1" "$2" "$tolerance" && return 0
  [ "$desktop_drawn" != checkerboard ] || return 1
  awk -v got="$1" -v desktop="$2" -v tolerance="$tolerance" 'BEGIN {
    split(got, g, " "); split(desktop, d, " ")
    share = (d[1] + d[2] + d[3]) > 0 ? (g[1] + g[2] + g[3]) / (d[1] + d[2] + d[3]) : 0
    if (share > 1) exit 1
    for (i = 1; i <= 3; i++) { off = g[i] - share * d[i]; if (off < -tolerance || off > tolerance) exit 1 }
  }'
}

n=0
# record <what> <full|area> <video|gif> <property|bitmap>
record() {
  local what="$1 ($2 $3, desktop by $4)" kind=$2 format=$3 key file action area
  n=$((n + 1))
  set_desktop "$4"
  # xcompmgr draws a desktop picture only when the root names one (else grey).
  desktop_drawn=checkerboard
  [ -n "$compositor" ] && [ "$4" = bitmap ] && desktop_drawn=xcompmgr
  # The screen, once it shows the new desktop (its top left square).
  desktop_shown() {
    import -window root "$work/before-$n.png" || return 1
    drawn_rgb="$(mean_rgb "$work/before-$n.png" 74 74 12 12)"
    if [ "$desktop_drawn" = checkerboard ]; then near_rgb "$drawn_rgb" "$rgb_a" 4; else ! near_rgb "$drawn_rgb" "$rgb_a" 4; fi
  }
  check "$what: the desktop is set" wait_for 10 desktop_shown
  if [ "$format" = video ]; then file="$work/rec$n.mp4" action=vi; else file="$work/rec$n.gif" action=gi; fi
  if [ "$kind" = full ]; then
    xdotool key --clearmodifiers super+shift+i
  else
    [ "$format" = video ] && key=super+shift+6 || key=super+shift+9
    local shown
    shown=$(count_logged '[recorder] area window shown')
    xdotool key --clearmodifiers "$key"
    check "$what: the area opens" wait_for 15 area_shown $((shown + 1))
    sleep 0.5
    xdotool key --clearmodifiers "$key"
  fi
  check "$what: the recording starts" wait_for 40 recordings_started "$n"
  sleep 1.5
  # Kivra's windows on the screen in the middle of the recording.
  own_windows_then="$(own_windows)"
  shot "desktop-recording-$n"
  sleep 1.5
  xdotool key --clearmodifiers super+shift+6
  check "$what: the record key finishes it" wait_for 20 recordings_finished "$n"
  expect_recording "$n" "$action" "$what" "$file"
  area="$(recorded_area "$n")"
  check "$what: the recorded area is known (${area:-none})" test -n "$area"
  [ -n "$area" ] && look_at "$n" "$what" "$file" "$area"
}
# recorded_area <n>: the n-th recording's area on the screen, "x y w h", from
# the log.
recorded_area() {
  cat "$logs"/kivra-*.log | grep -F '[re] screen area:' | sed -n "${1}p" |
    sed -E 's/.*screen area: ([0-9]+)x([0-9]+)\+([-0-9]+)\+([-0-9]+).*/\3 \4 \1 \2/'
}

# restart_with_video <true|false>: kivra again, with video recording on or
# off (the instant recording then records a video or a GIF).
restart_with_video() {
  check "kivra stops" stop_app
  set_default recordScreenInHD "$1"
  local registered
  registered="$(count_logged '[shortcuts] registering the global shortcuts')"
  check "kivra starts with video recording $1" start_app
  check "the shortcuts are bound again" wait_for 30 sh -c \
    "[ \$(cat '$logs'/kivra-*.log | grep -cF '[shortcuts] registering the global shortcuts') -gt $registered ]"
  sleep 1.5
}

# --- Under openbox.
set_default recordScreenInHD true
check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1.5
hidden || xdotool key --clearmodifiers ctrl+alt+c
wait_for 10 hidden
record "openbox" full video property
record "openbox" area video bitmap
record "openbox" area gif property

# A full-screen GIF: the instant recording with video recording off.
restart_with_video false
record "openbox" full gif bitmap

# --- With a compositing manager as well.
xcompmgr >"$work/xcompmgr.out" 2>&1 &
compositor=$!
check "xcompmgr runs" wait_for 10 sh -c "xwininfo -root -children | grep -q xcompmgr"
record "xcompmgr" full gif property
record "xcompmgr" area gif bitmap
record "xcompmgr" area video property
restart_with_video true
record "xcompmgr" full video bitmap
check "kivra stops" stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|\[re\]\|sc\]\|upload\|gif" | grep -v "mic gap" | tail -120
  exit 1
fi
