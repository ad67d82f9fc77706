#!/usr/bin/env bash
# Starts kivra under Xvfb with a temporary HOME: it registers its defaults, keeps
# a damaged settings file aside, writes its log, shows its status item and quits
# cleanly on SIGTERM with the log flushed. A second start begins a new log file.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
kivra="$1"
begin_test

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
settings="$XDG_CONFIG_HOME/Kivra/defaults.json"

# A truncated settings file from an earlier crash. Kivra sets it aside and has
# only its own defaults, the hosted service's addresses: it asks for that name
# (and is refused it, see exec_with_test_libraries).
expected_lookups='kivra\.example'
mkdir -p "$(dirname "$settings")"
printf '{"showIconInDock": true, "copyLinkType": 3' >"$settings"

run_once() {
  check "kivra becomes ready" start_app
  check "the status item is shown" wait_for 30 sh -c "xwininfo -root -tree | grep -q '\"Kivra\"'"
  # A second start hands its address to the running one and ends.
  check "a second kivra hands its address over and exits" timeout 60 "$kivra" orvane://flyout
  # It answers at once; its main thread, maybe still busy with its start on a
  # loaded machine, opens the window when it is free.
  check "the running kivra took the address" \
    wait_for 60 sh -c "grep -qs 'URL scheme command\] Open Window' '$logs'/kivra-*.log"
  check "kivra quits within 20 s of SIGTERM" stop_app --kill
  check_exit_code
}

# The launch steps run in their order: each line comes after the one before.
in_order() {
  local last=0 line
  while IFS= read -r text; do
    line=$(grep -nF -- "$text" "$logs"/kivra-*.log | head -1 | cut -d: -f1)
    [ -n "$line" ] && [ "$line" -gt "$last" ] || { echo "  out of order or missing: $text"; return 1; }
    last=$line
  done
}

run_once
check "the launch steps run in their order" in_order <<'ORDER'
applicationDidFinishLaunching - start
[launch] web cache of 52428800 bytes in
[launch] dock icon hidden:
statusItem - start
statusItem - finish
[Kivra] UserAgent:
[autoupload] listening for new screenshots:
[status] heartbeat started
[Kivra] Attempt recorder cleanup from prior sessions
[launch] stale scrolling captures cleared
[launch] old cached drops cleared
[launch] launch at login:
[Kivra] App folder location: file://
[Kivra] Subscribing to updates from:
applicationDidFinishLaunching - finish
[launch] main window created
ORDER
check "the damaged settings file was kept aside" sh -c "ls '$settings'.damaged-* >/dev/null 2>&1"
check "one error line names the damaged file" \
  test "$(cat "$logs"/kivra-*.log | grep -c 'settings file .* could not be read')" -eq 1
check "the log was flushed at quit" grep -q '\[launch\] terminating' "$logs"/kivra-*.log
check "settings were written with the running version" grep -q '"lastVersion"' "$settings"

run_once
check "every start begins a new log file" test "$(ls "$logs"/kivra-*.log | wc -l)" -eq 2

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; cat "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log
  exit 1
fi
