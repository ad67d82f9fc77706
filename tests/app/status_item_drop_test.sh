#!/usr/bin/env bash
# Drops on the status item from another application, under Xvfb with the local
# service: a text dragged onto the status window makes a text drop; a drag of
# a kind Kivra does not take is refused (the drag ends ignored) and uploads
# nothing.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
source_program="$2"
begin_test service dragger

start_with_new_user
check "kivra starts" start_app
sign_in_by_address
sleep 1.5

# drag_onto_status_item <fixture arguments...>: starts the drag source, drags
# from it onto the status item, and waits for the drag's end.
drag_onto_status_item() {
  local X Y WIDTH HEIGHT
  : >"$work/dragger.out"
  "$source_program" "$@" >"$work/dragger.out" 2>"$work/dragger.err" &
  dragger=$!
  wait_for 10 grep -qs ready "$work/dragger.out" || return 1
  wait_for 10 window_shown '^Drag source$' || return 1
  geometry_of "$(status_item)" || return 1
  xdotool mousemove 120 550 sleep 0.3 mousedown 1 sleep 0.3 mousemove 200 400 sleep 0.3 \
    mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 + 1 )) sleep 0.3 \
    mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 )) sleep 0.5 mouseup 1
  wait_for 10 grep -qs '^ended' "$work/dragger.out"
}
end_dragger() { kill "$dragger" 2>/dev/null; wait "$dragger" 2>/dev/null; dragger=""; }

text="Dragged words $(date +%s%N)"
before=$(drop_count)
check "a text is dragged onto the status item" drag_onto_status_item "$text"
check "the drag is taken as a copy ($(cat "$work/dragger.out" | tail -n1))" grep -q '^ended copy' "$work/dragger.out"
# The source's drag ends when it has sent the drop; the text is fetched from it
# after that, so it keeps running, as an application does, until the drop is made.
check "a drop is made" wait_for 30 has_drops $((before + 1))
end_dragger
save_last_drop "$work/object"
check "it holds the text" test "$(cat "$work/object" 2>/dev/null)" = "$text"

before=$(drop_count)
check "a drag of another kind is dragged onto the status item" \
  drag_onto_status_item --format application/x-kivra-test-unknown "nothing to upload"
check "it is refused ($(cat "$work/dragger.out" | tail -n1))" grep -q '^ended ignore' "$work/dragger.out"
end_dragger
sleep 2
check "nothing was uploaded" test "$(drop_count)" -eq "$before"

stop_app; check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- dragger"; cat "$work/dragger.out" "$work/dragger.err" 2>/dev/null
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
echo "status item drops: all checks passed"
