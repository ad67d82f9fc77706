#!/usr/bin/env bash
# Signing in as a newcomer does, under Xvfb against the local service: kivra
# starts with no account and shows the sign-in page; the e-mail address and
# password typed into the page sign in, and within 3 s of the page handing the
# session over (less the service's answer to the account request) the sign-in
# window is gone and the status item shows the signed-in state (the page and
# the service before that get 20 s, as a loaded machine may take seconds to
# run them). With no Secret Service
# the token file's key goes to a key file, and one warning says so (and no
# word of an earlier run's key). The newcomer then gets the onboarding, not
# the window asking to grant the permissions again. A sign-in
# page that cannot be reached shows the failed state and logs the address.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
kivra="$1"
begin_test service

# No session bus (kivra.sh names one that is not there), so no Secret
# Service: the key file is the only place left.

sign_in_window() { xdotool search --onlyvisible --name '^Sign in to Kivra$' 2>/dev/null | head -n 1; }
sign_in_window_gone() { [ -z "$(sign_in_window)" ]; }
millis() { echo $(( $(date +%s%N) / 1000000 )); }
# log_time <text>: the time (ms since the epoch) of the first line of kivra's
# log that holds the text, or nothing.
log_time() {
  local line
  line="$(cat "$logs"/kivra-*.log 2>/dev/null | grep -F -- "$1" | head -n 1)"
  [ -n "$line" ] && date -d "${line:0:23}" +%s%3N
}

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
email="newcomer@example.test"
password="first ten minutes"
node -e '
  fetch(process.argv[1] + "/__test/users", {method: "POST", headers: {"content-type": "application/json"},
    body: JSON.stringify({email: process.argv[2], password: process.argv[3]})})
    .then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' "$api" "$email" "$password" ||
  { echo "FAILED: no user on the local service"; exit 1; }

check "kivra starts" start_app
check "the sign-in page loads" wait_for 30 logged "[login] the sign-in page loaded"
check "the sign-in window is shown" wait_for 10 sh -c "xdotool search --onlyvisible --name '^Sign in to Kivra\$' >/dev/null"
check "the status item starts signed out" logged "[statusitem] signed out"
window="$(sign_in_window)"

# The sign-in window is a panel under the status item (here the status window
# at the top right, as Xvfb has no tray): its middle 15 left of the item's
# right edge, moved 130 left when it would reach past the screen's edge (150
# but for the recording timer beside the item, on by default) and kept inside
# the screen; its top one below the item; on every desktop.
geometry() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/\1=/p' | tr '\n' ' '; }
under_status_item() {
  local status; status="$(xdotool search --onlyvisible --name '^Kivra$' 2>/dev/null | head -n 1)"
  [ -n "$status" ] || return 1
  local X Y WIDTH HEIGHT
  eval "$(geometry "$status")"; local sx=$X sy=$Y sw=$WIDTH sh=$HEIGHT
  eval "$(geometry "$window")"
  local x=$(( sx + sw - 30 - (WIDTH + 1) / 2 + 15 ))
  [ $(( x + WIDTH )) -gt 1280 ] && x=$(( x - 130 ))
  [ $(( x + WIDTH )) -gt 1280 ] && x=$(( 1280 - WIDTH ))
  [ "$X" = "$x" ] && [ "$Y" = "$(( sy + sh + 1 ))" ] ||
    { echo "sign-in window at $X,$Y (${WIDTH}x$HEIGHT), status item at $sx,$sy (${sw}x$sh)"; return 1; }
}
check "the sign-in window hangs under the status item" under_status_item
check "the sign-in window is on every desktop" sh -c "xprop -id '$window' _NET_WM_DESKTOP | grep -q '= 4294967295'"

type_into_sign_in_page "$email" "$password"
pressed=$(millis)

check "the page hands the session over" wait_for 10 logged "[URL scheme command] Login success."
check "the sign-in window is gone" wait_for 10 sign_in_window_gone
gone=$(millis)
check "the status item shows the signed-in user" wait_for 10 logged "[statusitem] signed in"
shown=$(millis)
handed="$(log_time '[login] handing on the orvane command')"
signed_in="$(log_time '[statusitem] signed in')"
# The service's own time: from the account request to its answer.
asked="$(log_time '[api] GET: account')"
answered="$(log_time '[api] 200 - account')"
service=$((answered - asked))
check "the page handed the session over within 20 s of Return (took $((handed - pressed)) ms)" \
  test $((handed - pressed)) -le 20000
# Kivra's own part: from the page's hand-over, less the time the service took
# to answer the account request. The window's going is seen by polling X, so
# it may be seen a little after it went.
check "the window went within 3 s of the hand-over (seen after $((gone - handed)) ms, $service ms of them the service's)" \
  test $((gone - handed - service)) -le 3000
check "the status item changed within 3 s of the hand-over (took $((signed_in - handed)) ms, $service ms of them the service's)" \
  test $((signed_in - handed - service)) -le 3000
folder="$XDG_DATA_HOME/com.halvex.OrvaneMacOSX"
check "the token file is written" wait_for 10 test -s "$folder/session.json.enc"
check "its key is in a file of mode 0600" sh -c "[ \"\$(stat -c %a '$folder/session.key')\" = 600 ]"
check "one warning says where the key is kept" \
  sh -c "[ \"\$(cat '$logs'/kivra-*.log | grep -F 'No Secret Service keeps the token file key' | grep -cF '$folder/session.key')\" = 1 ]"
check "the first run tells of no earlier run's key" sh -c "! grep -qsF 'an earlier run kept the key' '$logs'/kivra-*.log"
check "no password in the log" sh -c "! grep -qsF '$password' '$logs'/kivra-*.log"
# A newcomer gets the first-run onboarding (its permission groups and its
# Continue), not the window that asks to grant the permissions again.
check "the newcomer gets the onboarding" wait_for 15 analytics_has 'c.event === "onboarding_launched"'
check "its window is on the screen" wait_for 10 sh -c "xdotool search --onlyvisible --name '^Kivra Permissions\$' >/dev/null"
check "the re-accept window is not shown" sh -c "! grep -qsF '[permissions] showing the permission window' '$logs'/kivra-*.log"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && mkdir -p "$KIVRA_TEST_SCREENSHOTS" &&
  import -window root "$KIVRA_TEST_SCREENSHOTS/signin-onboarding.png"
timeout 20 "$kivra" orvane://logout >/dev/null 2>&1
check "signing out puts the status item back" wait_for 10 logged "[statusitem] signed out: error icon"
stop_app

# A sign-in page nobody answers for (an address of a closed port): the failed
# state in the window and the address in the log.
rm -f "$logs"/kivra-*.log
node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });' >"$work/closed"
closed="http://127.0.0.1:$(cat "$work/closed")/downloads"
set_default downloadsurl "\"$closed\""
check "kivra starts again" start_app
check "the unreachable page is logged with its address" \
  wait_for 40 logged "[login] the sign-in page did not load: $closed/webviews/login-kivra/index.html: "
check "the window stays up for the user" test -n "$(sign_in_window)"
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
