#!/usr/bin/env bash
# Signing out with Settings open, from each place a user does it, under Xvfb
# and openbox with the local service: the status menu's "Sign Out", the main
# window's ☰ menu's "Sign Out" and the address "orvane://logout" each close
# Settings, show the sign-in screen, and report "user_signed_out" to the
# service's analytics (from the menus with their "menu" source); the user then
# signs in again for the next road.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service wm

start_with_new_user
check "openbox runs" start_openbox
check "kivra starts" start_app
sign_in_by_address

settings_window() { window_named '^Settings$'; }
settings_shown() { [ -n "$(settings_window)" ]; }
settings_gone() { [ -z "$(settings_window)" ]; }
# signed_out_events <source or "">: how many "user_signed_out" the service recorded with that source.
signed_out_events() {
  node -e '
    fetch(process.argv[1] + "/__test/analytics?kind=track").then(r => r.json()).then(j => {
      const n = j.calls.filter(call => { const c = call.body || call;
        return c.event === "user_signed_out" && (process.argv[2] === "" || (c.properties && c.properties.source === process.argv[2])); }).length;
      console.log(n);
    }, () => console.log(-1));' "$api" "$1"
}
more_events() { [ "$(signed_out_events "$1")" -gt "$2" ]; }
sign_outs() { count_logged "[Account] removeAccount"; }
signed_out_since() { [ "$(sign_outs)" -gt "$1" ]; }
logins() { count_logged "[URL scheme command] Login success."; }
logged_in_since() { [ "$(logins)" -gt "$1" ]; }
# The status item turns to signing in and the main window comes up (on its sign-in screen).
sign_out_screens() { count_logged "[statusitem] signed out: error icon, sign-in menu"; }
main_windows() { count_logged "[main window] shown"; }
sign_out_screen_since() { [ "$(sign_out_screens)" -gt "$1" ] && [ "$(main_windows)" -gt "$2" ]; }

# The main window's ☰ button ("More options"): the last of the title bar's
# buttons, at its right end.
click_more_options() {
  local X Y WIDTH HEIGHT
  geometry_of "$(drops_window)" || return 1
  xdotool mousemove $((X + WIDTH - 24)) $((Y + 24)) click 1
}
menus_shown() { count_logged "[main window] settings menu shown"; }
menu_shown_since() { [ "$(menus_shown)" -gt "$1" ]; }
sign_out_from_main_window() {
  local before place
  show_drops_window || return 1
  before="$(menus_shown)"
  click_more_options
  wait_for 10 menu_shown_since "$before" || return 1
  shot signout-main-window-menu
  place="$(entry_centre '[main window] settings menu shown: ' "Sign Out")"
  [ -n "$place" ] || return 1
  # shellcheck disable=SC2086
  xdotool mousemove $place sleep 0.2 click 1
}

for road in tray main_window address; do
  check "Settings opens from the status menu ($road)" click_menu_entry "Settings..."
  check "Settings is on the screen ($road)" wait_for 15 settings_shown
  shot "signout-$road-settings"
  source=menu; [ "$road" = address ] && source=""
  events_before="$(signed_out_events "$source")"
  outs_before="$(sign_outs)"
  screens_before="$(sign_out_screens)"
  windows_before="$(main_windows)"
  case "$road" in
    tray) check "\"Sign Out\" is clicked in the status menu" click_menu_entry "Sign Out" ;;
    main_window) check "\"Sign Out\" is clicked in the main window's menu" sign_out_from_main_window ;;
    address) check "orvane://logout is handed over" timeout 20 "$kivra" "orvane://logout" ;;
  esac
  check "the account is signed out ($road)" wait_for 15 signed_out_since "$outs_before"
  check "Settings closed ($road)" wait_for 10 settings_gone
  check "the service recorded user_signed_out${source:+ from the $source} ($road)" \
    wait_for 20 more_events "$source" "$events_before"
  check "the main window shows the signed-out state ($road)" wait_for 20 sign_out_screen_since "$screens_before" "$windows_before"
  shot "signout-$road-after"
  logins_before="$(logins)"
  check "the address signs in again ($road)" timeout 20 "$kivra" "orvane://auth?token=$token&refresh_token=$refresh"
  check "signed in again ($road)" wait_for 20 logged_in_since "$logins_before"
  sleep 1.5
done

stop_app; check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- windows"; xwininfo -root -tree | grep -E '"' | head -30
  echo "--- analytics"; node -e 'fetch(process.argv[1] + "/__test/analytics?kind=track").then(r => r.json())
    .then(j => j.calls.forEach(c => console.log(JSON.stringify(c.body))))' "$api" | grep -i sign
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
echo "sign-out roads: all checks passed"
