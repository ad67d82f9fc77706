# Sourced by the recording tests after kivra.sh: the roads into a recording and
# what the uploaded movie holds. Needs $logs, $work and $kivra's log lines.

# area_shown <n>: the recording area was shown at least n times.
area_shown() { [ "$(count_logged '[recorder] area window shown')" -ge "$1" ]; }
# recordings_started <n>: at least n recordings got their first frame.
recordings_started() { [ "$(count_logged '[recorder] first video buffer')" -ge "$1" ]; }
recordings_finished() { [ "$(count_logged '[recorder] finishing the recording')" -ge "$1" ]; }

# The recording setup in the main window. setup_opened <n>: it was shown more
# than n times. setup_button_place <name>: where the setup last said its
# "<name>" button lies in the main window, "x y width height" in the window
# (not said while the button took no clicks); click_setup_button <name>: a
# click in its middle. start_button_ready <n>: the setup said more than n times
# where its "Start recording" button is, and it takes clicks;
# press_start_recording: that button, clicked again until the setup says it
# took the click.
setup_opened() { [ "$(count_logged '[main window] recording setup shown')" -gt "$1" ]; }
setup_button_place() {
  cat "$logs"/kivra-*.log | grep -F "[recording setup] $1 button at" | grep -vF '(enabled: false)' |
    tail -n 1 | sed -E 's/.* at \{\{([-0-9.]+), ([-0-9.]+)\}, \{([0-9.]+), ([0-9.]+)\}\}.*/\1 \2 \3 \4/' |
    awk 'NF == 4 { printf "%d %d %d %d\n", $1, $2, $3, $4 }'
}
click_setup_button() {
  local X Y WIDTH HEIGHT bx by bw bh
  read -r bx by bw bh < <(setup_button_place "$1")
  [ -n "${bh:-}" ] || return 1
  geometry_of "$(drops_window)" || return 1
  xdotool mousemove $((X + bx + bw / 2)) $((Y + by + bh / 2)) click 1
}
start_button_ready() {
  [ "$(count_logged '[recording setup] Start recording button at')" -gt "$1" ] && [ -n "$(setup_button_place 'Start recording')" ]
}
start_clicked() { [ "$(count_logged '[recording setup] Start recording clicked (enabled: true)')" -gt "$1" ]; }
press_start_recording() {
  local before
  before=$(count_logged '[recording setup] Start recording clicked (enabled: true)')
  for _ in 1 2 3; do
    click_setup_button "Start recording"
    wait_for 15 start_clicked "$before" && return 0
  done
  return 1
}
# press_record_key: the record key, pressed again until Kivra says it took it.
record_key_taken() { [ "$(count_logged '[shortcuts] recordScreenShortcut pressed')" -gt "$1" ]; }
press_record_key() {
  local before
  before=$(count_logged '[shortcuts] recordScreenShortcut pressed')
  for _ in 1 2 3; do
    xdotool key --clearmodifiers super+shift+6
    wait_for 10 record_key_taken "$before" && return 0
  done
  return 1
}

# log_time <text> <n>: the time (seconds since the epoch, with milliseconds) of
# the n-th log line holding the text.
log_time() {
  local line
  line="$(cat "$logs"/kivra-*.log | grep -F -- "$1" | sed -n "${2}p")"
  [ -n "$line" ] && date -d "${line:0:23}" +%s.%N
}

# setting_is <key> <JSON value>: the stored setting (while kivra may run: the
# file is written whole on every change).
setting_is() {
  node -e '
    const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    process.exit(JSON.stringify(d[process.argv[2]]) === process.argv[3] ? 0 : 1);' \
    "$XDG_CONFIG_HOME/Kivra/defaults.json" "$1" "$2"
}

# mean_rgb <png> <x> <y> <w> <h>: the area's mean colour, "r g b".
mean_rgb() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -scale '1x1!' -depth 8 rgb:- | od -An -tu1 | xargs
}
# near_rgb <"r g b"> <"r g b"> <tolerance>: every channel within the tolerance.
near_rgb() {
  local a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for i in 0 1 2; do
    [ "${a[$i]:-999}" -ge $((b[i] - $3)) ] && [ "${a[$i]:-999}" -le $((b[i] + $3)) ] || return 1
  done
}

is_mp4() { ffprobe -v error -show_entries format=format_name -of csv=p=0 "$1" | grep -q mp4; }
is_gif() { [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$1")" = gif ]; }
media_duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
video_frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}
# within <a> <b> <tolerance>: |a - b| <= tolerance.
within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
longer_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# expect_recording <n drops> <action> <what> <file>: the n-th drop came up with
# that action; its file is saved there.
expect_recording() {
  check "$3: a new drop" wait_for 120 has_drops "$1"
  local line
  line="$(drops --action | tail -n 1)"
  check "$3: action $2 ($line)" test "${line%% *}" = "$2"
  save_last_drop "$4"
}

# The status item's menu, opened with the right button on its icon (the right
# end of the item; a recording's indicator sits left of it) as a user does.
open_status_menu() {
  local X Y WIDTH HEIGHT
  geometry_of "$(status_item)" || return 1
  xdotool mousemove $((X + WIDTH - 13)) $((Y + HEIGHT / 2)) click 3
  sleep 1
}

# start_mover / stop_mover: the xmessage window in the middle of the screen
# jumps back and forth every 150 ms (pid in $mover).
start_mover() {
  local window
  window="$(xdotool search --onlyvisible --name '^xmessage$' | head -n 1)"
  (while :; do
    xdotool windowmove "$window" 420 300
    sleep 0.15
    xdotool windowmove "$window" 560 400
    sleep 0.15
  done) >/dev/null 2>&1 &
  mover=$!
}
stop_mover() {
  [ -n "$mover" ] && kill "$mover" 2>/dev/null
  wait "$mover" 2>/dev/null
  mover=""
}

# record_case <n> <video|gif> <still|moving> <shortcut|limit>: the n-th
# recording of the run, of the default area: the record key opens the area and
# starts it, then the key or the plan's limit stops it; the upload is as long as
# the time recorded and has more than one frame.
record_case() {
  local n=$1 kind=$2 screen=$3 stop=$4 key action file what start end recorded duration frames
  what="$kind, $screen screen, stopped by the $stop"
  if [ "$kind" = video ]; then key=super+shift+6 action=vi file="$work/case$n.mp4"; else
    key=super+shift+9 action=gi file="$work/case$n.gif"
  fi
  [ "$screen" = moving ] && start_mover
  xdotool key --clearmodifiers "$key"
  check "$what: the area opens" wait_for 15 area_shown "$n"
  sleep 0.5
  xdotool key --clearmodifiers "$key"
  check "$what: the recording starts" wait_for 40 recordings_started "$n"
  if [ "$stop" = shortcut ]; then
    sleep 3
    xdotool key --clearmodifiers "$key"
    check "$what: the key finishes" wait_for 15 recordings_finished "$n"
    end="$(log_time '[recorder] finishing the recording' "$n")"
  else
    local limits
    limits=$(($(count_logged "[recorder] the plan's recording limit was reached") + 1))
    check "$what: the limit stops it" wait_for 20 sh -c \
      "[ \$(cat '$logs'/kivra-*.log | grep -cF \"[recorder] the plan's recording limit was reached\") -ge $limits ]"
    check "$what: the limit finishes it" wait_for 15 recordings_finished "$n"
    end="$(log_time "[recorder] the plan's recording limit was reached" "$limits")"
  fi
  stop_mover
  start="$(log_time '[re] first video buffer' "$n")"
  expect_recording "$n" "$action" "$what" "$file"
  recorded="$(awk -v a="$end" -v b="$start" 'BEGIN { printf "%.3f", a - b }')"
  duration="$(media_duration "$file")"
  frames="$(video_frames "$file")"
  check "$what: lasts as long as recorded (${duration:-none} s, recorded $recorded s)" \
    within "${duration:-0}" "$recorded" 0.5
  check "$what: more than one frame ($frames)" longer_than "${frames:-0}" 1
  if [ "$kind" = video ]; then check "$what: an MP4" is_mp4 "$file"; else check "$what: a GIF" is_gif "$file"; fi
}

# The status item's window: "X Y WIDTH HEIGHT"; on the screen when it lies wholly
# inside the root window.
status_item_geometry() {
  local X Y WIDTH HEIGHT
  geometry_of "$(status_item)" || return 1
  echo "$X $Y $WIDTH $HEIGHT"
}
status_item_on_screen() {
  local x y w h sw sh
  read -r x y w h < <(status_item_geometry)
  read -r sw sh < <(xdotool getdisplaygeometry)
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ]
}
# The indicator sits left of the icon: its time, then its stop button.
click_recording_indicator() {
  local x y w h
  read -r x y w h < <(status_item_geometry)
  xdotool mousemove $((x + 50)) $((y + h / 2)) click 1
}

# The recording area's Record button: centred under the default area (two
# thirds of the 1280 x 800 screen, centred: bottom edge at y 666).
click_record_button() { xdotool mousemove 640 698 click 1; }
# click_status_menu_item <title>: a click on the open status menu's item. The
# menu hangs from the status item at the top right of the 1280 x 800 screen,
# its items at fixed heights.
click_status_menu_item() {
  local y
  case "$1" in
    "Sign Out") y=86 ;;
    "Record Screen") y=288 ;;
    *) echo "no such item: $1"; return 1 ;;
  esac
  xdotool mousemove 940 "$y"
  sleep 0.3
  xdotool click 1
}

# The camera-only window and the control panel docked under it.
camera_window() { window_named '^Kivra Camera Recording$'; }
panel_window() { window_named '^Kivra Recording Controls$'; }
# The collapsed panel's main button, as the panel logged it last: "x y w h" on the screen.
panel_button() {
  local X Y WIDTH HEIGHT
  geometry_of "$(panel_window)" || return 1
  cat "$logs"/kivra-*.log | grep -F '[recording panel] collapsed: main button at' | tail -n 1 |
    sed -E 's/.* at \{\{([-0-9.]+), ([-0-9.]+)\}, \{([0-9.]+), ([0-9.]+)\}\}.*/\1 \2 \3 \4/' |
    awk -v X="$X" -v Y="$Y" 'NF == 4 { printf "%d %d %d %d\n", X + $1, Y + $2, $3, $4 }'
}
camera_shown() { [ -n "$(camera_window)" ]; }
camera_gone() { [ -z "$(camera_window)" ]; }
# The last places of the panel's controls kivra logged: "state N: name@x,y,w,h; ...".
controls_line() { cat "$logs"/kivra-*.log | grep -F '[camera window] panel controls, ' | tail -n 1; }
panel_state_is() { controls_line | grep -qF "panel controls, state $1: "; }
control_place() {
  controls_line | sed 's/.*: //' | tr ';' '\n' | sed 's/^ //' |
    awk -F'@' -v name="$1" '$1 == name { split($2, r, ","); print int(r[1] + r[3] / 2), int(r[2] + r[4] / 2); exit }'
}
has_control() { [ -n "$(control_place "$1")" ]; }
# click_control <name>: a click in the middle of the panel's control.
click_control() {
  local place
  place="$(control_place "$1")"
  [ -n "$place" ] || { echo "no control \"$1\" in: $(controls_line)"; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $place sleep 0.3 click 1
}
# docked: the panel's window overlaps the camera window's bottom by 5 and is
# centred under it (its bar may be narrower than the window: within 40).
docked() {
  local X Y WIDTH HEIGHT cx cy cw ch
  geometry_of "$(camera_window)" || return 1
  cx=$X cy=$Y cw=$WIDTH ch=$HEIGHT
  geometry_of "$(panel_window)" || return 1
  [ "$Y" -eq $((cy + ch - 5)) ] || return 1
  local offset=$(((X + WIDTH / 2) - (cx + cw / 2)))
  [ "${offset#-}" -le 40 ]
}

# crop_sum <png> <x> <y> <w> <h>: a checksum of that part of the picture.
crop_sum() { ffmpeg -v error -i "$1" -vf "crop=$4:$5:$2:$3" -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1; }
# colour_count <png> <window> <colour>: pixels of that colour inside the window.
colour_count() {
  local X Y WIDTH HEIGHT
  geometry_of "$2" || { echo 0; return; }
  convert "$1" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -fuzz 3% -fill black +opaque "$3" \
    -fill white -opaque "$3" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# The drops list's recording view while a recording runs, by the places
# kivra logged when it was shown last: drops_view_part <time|Pause button|Stop
# button> -> "x y w h" in the main window; drops_view_on_screen <part> -> the
# same on the screen; click_drops_view <part>: a click in its middle.
drops_view_part() {
  cat "$logs"/kivra-*.log | grep -F '[drops list] recording shown: ' | tail -n 1 |
    sed 's/.*recording shown: //; s/ in the window$//' | sed 's/, \([A-Za-z]\)/\n\1/g' |
    awk -v name="$1" 'index($0, name " at ") == 1 {
      sub(/.* at /, ""); gsub(/[{} ]/, ""); split($0, r, ","); print r[1], r[2], r[3], r[4]; exit }'
}
drops_view_on_screen() {
  local X Y WIDTH HEIGHT x y w h
  geometry_of "$(drops_window)" || return 1
  read -r x y w h < <(drops_view_part "$1") || return 1
  echo $((X + x)) $((Y + y)) "$w" "$h"
}
click_drops_view() {
  local x y w h
  read -r x y w h < <(drops_view_on_screen "$1") || { echo "no \"$1\" logged"; return 1; }
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.3 click 1
}
