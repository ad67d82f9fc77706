# Sourced by the whole-application tests of a Wayland session, after kivra.sh:
# a headless sway of the test's own (it refuses to run as root, so a test run
# as root runs it as the unprivileged user "nobody") with its XWayland, where kivra runs as the
# X11 client it is; PipeWire with WirePlumber; and the real desktop portal (xdg-desktop-portal)
# on the test's session bus with the backends the test names: -wlr for
# screenshots, -gtk for the access dialogs, and the tests' stand-in
# (kivra-test-portal) for what no backend serves here. Replaces start_xvfb.
# Needs $work, $portal_standin (the stand-in's path) and make_home first;
# $pipewire_source (kivra-test-pipewire-source's path) for screen casts.

# hold_portal_screenshot_file: -wlr writes every screenshot to the one path
# /tmp/out.png, so tests that take portal screenshots run one at a time on the
# machine, not only within one ctest (whose RESOURCE_LOCK they also name): the
# lock is held until the test's processes end. Call it after in_own_dbus_session,
# whose exec would keep the lock the first run took.
hold_portal_screenshot_file() {
  exec {portal_screenshot_lock}>/tmp/kivra-tests-portal-screenshot.lock
  flock -w 300 "$portal_screenshot_lock" ||
    { echo "FAILED: another test kept /tmp/out.png for 300 s"; exit 1; }
}

# start_wayland_session [--no-portal] [<stand-in interface>...]: sway,
# XWayland, PipeWire and the portal, ready (no portal at all with --no-portal). DISPLAY names XWayland, WAYLAND_DISPLAY and SWAYSOCK the
# compositor. Screenshot among the interfaces makes the stand-in answer
# screenshots (it refuses them) in place of -wlr; GlobalShortcuts makes it
# the desktop's global shortcuts; ScreenCast its screen casts (a
# kivra-test-pipewire-source of the whole 1280x800 screen for each).
wayland_pids=()
start_wayland_session() {
  local portal=1
  [ "${1:-}" = --no-portal ] && { portal=0; shift; }
  local interfaces=("$@") interface wanted_wlr=1 wlr_drops='^$'
  for interface in "${interfaces[@]}"; do
    [ "$interface" = Screenshot ] && wanted_wlr=0
    # -wlr's screen cast needs a GPU; the stand-in's plays a test picture.
    [ "$interface" = ScreenCast ] && wlr_drops='org\.freedesktop\.impl\.portal\.ScreenCast;'
  done
  # A folder "nobody" may enter, with the compositor's runtime folder inside.
  sway_dir="$(mktemp -d /tmp/kivra-sway.XXXXXX)"
  chmod 755 "$sway_dir"
  # as_compositor: the words that run a command as sway's user.
  if [ "$(id -u)" = 0 ]; then
    as_compositor=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    install -d -m 700 -o nobody -g nogroup "$sway_dir/runtime"
  else
    as_compositor=()
    install -d -m 700 "$sway_dir/runtime"
  fi
  cat >"$sway_dir/config" <<CONFIG
output HEADLESS-1 resolution 1280x800 position 0 0
swaynag_command -
xwayland enable
for_window [shell="xwayland"] floating enable, border none
# sway places floating windows at the middle of the screen whatever X11
# programs ask: Settings goes where Kivra put it, so that what Kivra logs of
# its controls' places is where they are.
for_window [title="^Settings\$"] move absolute position 0 0
for_window [app_id="kivra-test-window"] floating enable
exec sh -c 'echo "\$WAYLAND_DISPLAY \$DISPLAY" >$sway_dir/runtime/names'
CONFIG
  # Each word execs the next: $! is sway's own pid.
  "${as_compositor[@]}" env -i PATH=/usr/bin:/bin HOME="$sway_dir" XDG_RUNTIME_DIR="$sway_dir/runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    sway -c "$sway_dir/config" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  if ! wait_for 30 test -s "$sway_dir/runtime/names"; then
    echo "FAILED: sway did not start"; cat "$work/sway.log"; exit 1
  fi
  local names; read -r -a names <"$sway_dir/runtime/names"
  export WAYLAND_DISPLAY="$sway_dir/runtime/${names[0]}"
  export SWAYSOCK; SWAYSOCK="$(ls "$sway_dir"/runtime/sway-ipc.*.sock)"
  # sway names XWayland's display in its children's environment once it has
  # set XWayland up, which may come after the configuration's exec ran.
  printf '#!/bin/sh\necho "$DISPLAY" >%s\n' "$sway_dir/runtime/display" >"$sway_dir/name-display"
  chmod 755 "$sway_dir/name-display"
  xwayland_named() {
    swaymsg exec "$sway_dir/name-display" >/dev/null 2>&1
    wait_for 2 test -s "$sway_dir/runtime/display" && [ -n "$(tr -d '[:space:]' <"$sway_dir/runtime/display")" ]
  }
  wait_for 30 xwayland_named || { echo "FAILED: sway names no XWayland display"; cat "$work/sway.log"; exit 1; }
  export DISPLAY; DISPLAY="$(tr -d '[:space:]' <"$sway_dir/runtime/display")"
  # wlroots starts XWayland through two forks, so it is no child of sway's:
  # it is known by its display in its arguments, and ended with the session.
  xwayland_pid=""
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway NO_AT_BRIDGE=1
  # XWayland starts on its first client and admits only sway's user: let root in.
  if ! wait_for 30 "${as_compositor[@]}" env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    xhost "+si:localuser:$(id -un)" >/dev/null 2>&1; then
    echo "FAILED: XWayland did not start"; cat "$work/sway.log"; exit 1
  fi
  wait_for 30 xdpyinfo >/dev/null 2>&1 || { echo "FAILED: XWayland does not let the test in"; exit 1; }
  xwayland_pid="$(pgrep -u nobody -f "^Xwayland $DISPLAY( |\$)" 2>/dev/null | head -n 1)"
  [ "$(id -u)" = 0 ] || xwayland_pid="$(pgrep -u "$(id -u)" -f "^Xwayland $DISPLAY( |\$)" | head -n 1)"

  # The portal's backends, then the portal itself, which finds them through
  # the .portal files of the test's folder.
  wayland_pids=()
  pipewire >"$work/pipewire.log" 2>&1 &
  wayland_pids+=($!)
  wait_for 30 test -S "$XDG_RUNTIME_DIR/pipewire-0" || { echo "FAILED: PipeWire did not start"; cat "$work/pipewire.log"; exit 1; }
  start_session_manager
  [ "$portal" = 1 ] || return 0
  mkdir -p "$work/portals"
  if [ "$wanted_wlr" = 1 ]; then
    sed "/^Interfaces=/s/$wlr_drops//" /usr/share/xdg-desktop-portal/portals/wlr.portal >"$work/portals/wlr.portal"
    /usr/libexec/xdg-desktop-portal-wlr >"$work/portal-wlr.log" 2>&1 &
    wayland_pids+=($!)
  fi
  sed 's/^UseIn=.*/UseIn=sway/' /usr/share/xdg-desktop-portal/portals/gtk.portal >"$work/portals/gtk.portal"
  /usr/libexec/xdg-desktop-portal-gtk >"$work/portal-gtk.log" 2>&1 &
  wayland_pids+=($!)
  /usr/libexec/xdg-permission-store >"$work/permission-store.log" 2>&1 &
  wayland_pids+=($!)
  if [ "${#interfaces[@]}" -gt 0 ]; then
    local list; list="$(printf 'org.freedesktop.impl.portal.%s;' "${interfaces[@]}")"
    printf '[portal]\nDBusName=org.freedesktop.impl.portal.desktop.kivratest\nInterfaces=%s\nUseIn=sway\n' \
      "$list" >"$work/portals/kivratest.portal"
    KIVRA_TEST_PIPEWIRE_SOURCE="${pipewire_source:-}" \
      "$portal_standin" org.freedesktop.impl.portal.desktop.kivratest "${interfaces[@]}" >"$work/portal-standin.log" 2>&1 &
    wayland_pids+=($!)
    wait_for 30 grep -qs "portal: ready" "$work/portal-standin.log" ||
      { echo "FAILED: the stand-in portal did not start"; cat "$work/portal-standin.log"; exit 1; }
  fi
  wait_for 30 gdbus introspect --session -d org.freedesktop.impl.portal.desktop.gtk -o / >/dev/null 2>&1 ||
    { echo "FAILED: the gtk portal did not start"; cat "$work/portal-gtk.log"; exit 1; }
  if [ "$wanted_wlr" = 1 ]; then
    wait_for 30 gdbus introspect --session -d org.freedesktop.impl.portal.desktop.wlr -o / >/dev/null 2>&1 ||
      { echo "FAILED: the wlr portal did not start"; cat "$work/portal-wlr.log"; exit 1; }
  fi
  XDG_DESKTOP_PORTAL_DIR="$work/portals" /usr/libexec/xdg-desktop-portal -r >"$work/portal.log" 2>&1 &
  wayland_pids+=($!)
  wait_for 30 portal_answers Screenshot || { echo "FAILED: the portal did not start"; cat "$work/portal.log"; exit 1; }
}

# portal_answers <interface>: the portal offers org.freedesktop.portal.<interface>.
portal_answers() {
  gdbus call --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop \
    -m org.freedesktop.DBus.Properties.Get "org.freedesktop.portal.$1" version >/dev/null 2>&1
}

# start_session_manager: WirePlumber links PipeWire's streams (a screen
# cast's consumer to the node it names), with no devices of its own: the
# test's sound stays PulseAudio's, its camera V4L2's.
start_session_manager() {
  local config="$work/wireplumber-config/wireplumber"
  mkdir -p "$config"
  # WirePlumber reads a folder of fragments from the first place that has it.
  cp -r /usr/share/wireplumber/main.lua.d /usr/share/wireplumber/bluetooth.lua.d "$config/"
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$config/main.lua.d/60-kivra-test.lua"
  printf 'bluez_monitor.enabled = false\n' >"$config/bluetooth.lua.d/60-kivra-test.lua"
  XDG_CONFIG_HOME="$work/wireplumber-config" wireplumber >"$work/wireplumber.log" 2>&1 &
  wayland_pids+=($!)
  # It makes the "default" metadata once it runs.
  wait_for 30 sh -c 'pw-cli ls Metadata 2>/dev/null | grep -q "metadata.name = \"default\""' ||
    { echo "FAILED: WirePlumber did not start"; cat "$work/wireplumber.log"; exit 1; }
}

# The stand-in's screen casts (start_wayland_session ScreenCast, with
# $pipewire_source the tests' PipeWire source): refuse_screen_cast true|false,
# stop_screen_cast_stream (the stream ends as when the desktop's stop was
# pressed), close_screen_cast (the desktop closes the session),
# screen_cast_selections (a line per SelectSources: "types=1 multiple=0
# cursor_mode=2 persist_mode=2 restore=<token or none>").
portal_control() {
  gdbus call --session -d org.freedesktop.impl.portal.desktop.kivratest -o /org/kivra/test \
    -m "org.kivra.test.Portal.$1" "${@:2}"
}
refuse_screen_cast() { portal_control RefuseScreenCast "$1" | grep -q true; }
stop_screen_cast_stream() { portal_control StopScreenCastStream | grep -q true; }
close_screen_cast() { portal_control CloseScreenCast | grep -q true; }
screen_cast_selections() {
  portal_control ScreenCastSelections | python3 -c 'import ast, sys; print(ast.literal_eval(sys.stdin.read().strip())[0])'
}
# stop_wayland_session: the portal, its backends, PipeWire and the compositor
# go (the pointer, the test's own, with the test's other processes).
stop_wayland_session() {
  [ "${#wayland_pids[@]}" -gt 0 ] && end_process "${wayland_pids[@]}"
  wayland_pids=()
  rm -rf "$work/portals"
  [ -n "${sway_pid:-}" ] && end_process "$sway_pid"
  sway_pid=""
  [ -n "${xwayland_pid:-}" ] && end_process "$xwayland_pid"
  xwayland_pid=""
  [ -n "${sway_dir:-}" ] && rm -rf "$sway_dir"
  sway_dir=""
}

# restart_wayland_session <start_wayland_session's arguments>: ends kivra, the
# pointer and the session, keeping kivra's and the stand-in's logs in
# $work/earlier.log and $work/earlier-standin.log, and starts a new session
# with its pointer (kivra is the caller's to start).
restart_wayland_session() {
  [ -n "$app" ] && stop_app
  [ -n "${pointer_pid:-}" ] && { exec {pointer_input}>&-; end_process "$pointer_pid"; pointer_pid=""; }
  stop_wayland_session
  cat "$work/portal-standin.log" >>"$work/earlier-standin.log" 2>/dev/null
  cat "$logs"/kivra-*.log >>"$work/earlier.log" 2>/dev/null
  rm -f "$logs"/kivra-*.log
  start_wayland_session "$@"
  start_pointer
}

# press_portal_shortcut <id>: the desktop's stand-in activates the shortcut.
press_portal_shortcut() {
  gdbus call --session -d org.freedesktop.impl.portal.desktop.kivratest -o /org/kivra/test \
    -m org.kivra.test.Portal.Activate "$1" | grep -q true
}
portal_bindings() {
  gdbus call --session -d org.freedesktop.impl.portal.desktop.kivratest -o /org/kivra/test \
    -m org.kivra.test.Portal.Bindings
}

# wayland_shot <file>: the compositor's own picture of the screen.
wayland_shot() { grim "$1"; }

# start_pointer: the tests' virtual pointer ($pointer_tool), fed through a
# pipe this shell holds; from then on the pointer commands of xdotool
# (mousemove, click, mousedown, mouseup, in any chain) go to it, since the
# compositor has no pointer XWayland would move. Keys still go through
# xdotool: XWayland hands them to the focused X11 window.
start_pointer() {
  exec {pointer_input}> >(exec "$pointer_tool" 1280x800 >"$work/pointer.log" 2>&1)
  pointer_pid=$!
  wait_for 15 grep -qs '^ready' "$work/pointer.log" || { echo "FAILED: the virtual pointer did not start"; cat "$work/pointer.log"; exit 1; }
  pointer_commands=0
}
# pointer <command>: one command; waits until the compositor has it.
pointer() {
  pointer_commands=$((pointer_commands + 1))
  echo "$*" >&"$pointer_input"
  wait_for 10 sh -c "[ \$(grep -c '^ok ' '$work/pointer.log') -ge $pointer_commands ]"
}
xdotool() {
  case " $* " in
    *" mousemove "* | *" click "* | *" mousedown "* | *" mouseup "*) ;;
    *) command xdotool "$@"; return ;;
  esac
  # A window just mapped under a still pointer learns where the pointer is
  # only from a motion inside it: each press comes after one.
  while [ $# -gt 0 ]; do
    case "$1" in
      mousemove) pointer_x="${2%.*}"; pointer_y="${3%.*}"; pointer move "$pointer_x" "$pointer_y"; shift 3 ;;
      click) nudge_pointer; pointer down "$2"; pointer up "$2"; shift 2 ;;
      mousedown) nudge_pointer; pointer down "$2"; shift 2 ;;
      mouseup) pointer up "$2"; shift 2 ;;
      sleep) sleep "$2"; shift 2 ;;
      *) echo "the test's xdotool on Wayland does not know '$1'" >&2; return 1 ;;
    esac
  done
}
nudge_pointer() {
  pointer move $((${pointer_x:-0} + 1)) $((${pointer_y:-0} + 1))
  pointer move "${pointer_x:-0}" "${pointer_y:-0}"
}
# choose_area <x1> <y1> <x2> <y2>: the area dragged on Kivra's capture
# overlay until Kivra takes it (it logs the capture or the countdown). Kivra
# logs the overlay as shown when it asks for it, and on a busy machine sway
# can map it later: a drag that came first lands on the desktop, and is made
# again, at most three times in all.
choose_area() {
  local before
  before=$(( $(count_logged '[screenshot] capturing') + $(count_logged '[screenshot] countdown') ))
  area_taken() { [ $(( $(count_logged '[screenshot] capturing') + $(count_logged '[screenshot] countdown') )) -gt "$before" ]; }
  for _ in 1 2 3; do
    drag "$@"
    wait_for 5 area_taken && return 0
  done
  return 1
}
# move_window <title> <x> <y>: sway places every floating window at the
# middle of the screen (X11 programs cannot choose); the test moves one, as a
# user would drag it.
move_window() { swaymsg "[title=\"$1\"] move absolute position $2 $3" >/dev/null; }
# placed_at <title> <x> <y>: sway shows the window with that title with its
# top left corner there.
placed_at() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
title, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def walk(node):
    if node.get("name") == title and node.get("rect", {}).get("x") == x and node["rect"].get("y") == y:
        return True
    return any(walk(child) for child in node.get("nodes", []) + node.get("floating_nodes", []))
sys.exit(0 if walk(json.load(sys.stdin)) else 1)' "$1" "$2" "$3"
}

# rect_of <window id>: "x y width height" of the X11 window, where XWayland has it.
rect_of() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{if (h != "") print x, y, w, h}'
}
# wayland_status_item: the status item's window, the one of Kivra's that
# bypasses the compositor (alerts bear the same title).
wayland_status_item() {
  local id
  for id in $(command xdotool search --onlyvisible --name '^Kivra$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && { echo "$id"; return 0; }
  done
  return 1
}
# status_item_uncovered: what the compositor shows where the status item
# stands is what the status item drew (no window of Kivra's or another's
# covers it).
status_item_uncovered() {
  local id x y w h
  id="$(wayland_status_item)" || return 1
  read -r x y w h <<<"$(rect_of "$id")"; [ -n "${h:-}" ] || return 1
  import -window "$id" "$work/item-drawn.png" 2>/dev/null || return 1
  wayland_shot "$work/item-screen.png" || return 1
  convert "$work/item-screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/item-shown.png" || return 1
  [ "$(compare -metric AE "$work/item-drawn.png" "$work/item-shown.png" null: 2>&1)" = 0 ]
}
