# Sourced by application tests of failed uploads, after kivra.sh: what the
# user sees of a failed upload (needs $work and a drops window to look at).

# message_shown: the one-time "Your failed uploads are safe" message is up.
message_shown() { [ -n "$(window_named '^Your failed uploads are safe$')" ]; }
message_gone() { ! message_shown; }
# banner_shown: the RETRY banner fills the strip at the top of the window in
# orange (a shot of the screen as $work/banner.png shows it).
banner_shown() {
  local X Y WIDTH HEIGHT p
  geometry_of "$(drops_window)" || return 1
  shot banner
  p="$(pixel "$work/banner.png" $(( X + 30 )) $(( Y + 19 )))"
  set -- $p
  [ "$1" -gt 200 ] && [ "$2" -gt 80 ] && [ "$2" -lt 140 ] && [ "$3" -lt 80 ]
}
banner_gone() { ! banner_shown; }
# click_retry_banner: a click on RETRY, as the message says.
click_retry_banner() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(drops_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xdotool mousemove $(( X + 200 )) $(( Y + 19 )) click 1
}
