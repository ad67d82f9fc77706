#!/usr/bin/env bash
# Runs Kivra on the current X display against the local stand-in of the web
# service: sets the machine up, builds what runs (Release, in build-run/),
# starts the service on the port it kept from earlier runs, makes or finds the
# local account, points Kivra's settings at the service, tells the user how to
# sign in and starts kivra. The service stops when Kivra quits. Arguments go to
# kivra.
#
# Sourcing this file only defines the steps (the tests call them one by one).

run_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The service's port when none is kept yet; the next free one when it is taken.
KIVRA_SERVICE_PORT="${KIVRA_SERVICE_PORT:-8765}"
SERVICE_START_LIMIT_S=30

# The default global shortcuts that do something in this build, as the
# settings key, the keys to press and what they do.
RUN_SHORTCUTS=(
  "takeScreenshotShortcut|Super+Shift+5|area screenshot"
  "takeFullScreenshot|Super+Shift+7|full-screen screenshot"
  "takeScreenshotAndAnnotate|Super+Shift+A|screenshot to annotate"
  "takeDelayedScreenshot|Ctrl+Alt+Shift+5|delayed screenshot"
  "scrollingScreenshotShortcut|Super+Shift+S|scrolling screenshot"
  "uploadFromComputer|Ctrl+Alt+U|upload a file"
  "uploadFromClipboardShortcut|Ctrl+Alt+V|upload from the clipboard"
  "recordScreenShortcut|Super+Shift+6|record the screen (again: start, stop)"
  "instantRecordingShortcut|Super+Shift+I|instant screen recording"
  "pauseRecordingShortcut|Super+Shift+Space|pause or resume a recording"
  "cameraRecordShortcut|Super+Shift+8|record from the camera"
)

run_error() { echo "run: $*" >&2; }

service_state_folder() { echo "${XDG_STATE_HOME:-$HOME/.local/state}/kivra-devservice"; }
kivra_settings_file() { echo "${XDG_CONFIG_HOME:-$HOME/.config}/Kivra/defaults.json"; }
kivra_log_folder() { echo "${XDG_STATE_HOME:-$HOME/.local/state}/Kivra/Logs"; }

# Kivra is an X11 application: without a display there is nothing to build for.
require_display() {
  if [ -z "${DISPLAY:-}" ]; then
    run_error "no X display: DISPLAY is not set (Kivra needs X11; without a desktop: Xvfb :99 & DISPLAY=:99 bash scripts/run.sh)"
    return 1
  fi
}

# Once x11-utils is there: the display must also answer.
require_open_display() {
  if ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    run_error "cannot open the X display $DISPLAY (is the X server running, and may this user use it?)"
    return 1
  fi
}

# require_writable <folder> <what it is>
require_writable() {
  local probe
  if ! mkdir -p "$1" 2>/dev/null || ! probe="$(mktemp "$1/.write-test.XXXXXX" 2>/dev/null)"; then
    run_error "cannot write to $2 $1; make it writable (or set XDG_STATE_HOME / XDG_CONFIG_HOME elsewhere)"
    return 1
  fi
  rm -f "$probe"
}

build_for_run() {
  local build="$run_root/build-run"
  [ -f "$build/build.ninja" ] || echo "run: building Kivra into build-run/ (the first run compiles for a few minutes)"
  KIVRA_BUILD_TYPE=Release KIVRA_BUILD_TESTS=OFF KIVRA_ENVIRONMENT=development \
    bash "$run_root/scripts/build.sh" "$build" kivra kivra-screencapture kivra_signin kivra_media kivra_videoeditor kivrashare
  run_kivra="$build/source/kivra"
}

# service_answers <api address>: the service's health check answers.
service_answers() {
  node -e 'fetch(process.argv[1] + "/health", {signal: AbortSignal.timeout(3000)})
    .then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1))' "$1"
}

# The pid kept in <state>/service.pid when that process is the service of this
# state folder; nothing otherwise.
running_service_pid() {
  local state=$1 pid
  pid="$(cat "$state/service.pid" 2>/dev/null)" || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF -- "$state" || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" | grep -q 'devservice/server\.js$' || return 1
  echo "$pid"
}

# The port kept from earlier runs, else the default.
kept_port() {
  local port
  port="$(cat "$1/port" 2>/dev/null || true)"
  if [[ "$port" =~ ^[0-9]{1,5}$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ]; then
    echo "$port"
  else
    echo "$KIVRA_SERVICE_PORT"
  fi
}

# start_service <state folder>: starts the local service on the kept port (the
# next free one when it is taken, kept from then on), or uses the one an
# earlier run left running for this folder. Sets service_api, service_pid and
# service_started (1 when this shell started it and stops it).
start_service() {
  local state=$1 wanted port pid out="$1/listening.json" log="$1/service.log" line=""
  service_started=0
  require_writable "$state" "the local service's folder" || return 1
  wanted="$(kept_port "$state")"
  if pid="$(running_service_pid "$state")"; then
    if service_answers "http://127.0.0.1:$wanted"; then
      service_pid=$pid
      service_api="http://127.0.0.1:$wanted"
      echo "run: the local service of an earlier run is still running (pid $pid); using it"
      return 0
    fi
    run_error "a local service for $state is running (pid $pid) but does not answer on port $wanted; stop it (kill $pid) and start again"
    return 1
  fi
  port=$wanted
  for _ in $(seq 20); do
    rm -f "$out"
    # Its standard input is a pipe this shell holds: it stops when the shell ends.
    exec {service_keep}> >(exec node "$run_root/tools/devservice/server.js" --state "$state" \
      --api-port "$port" --exit-on-stdin-close >"$out" 2>"$log")
    service_pid=$!
    local end=$((SECONDS + SERVICE_START_LIMIT_S))
    line=""
    while [ "$SECONDS" -lt "$end" ]; do
      line="$(head -n 1 "$out" 2>/dev/null || true)"
      [ -n "$line" ] && break
      kill -0 "$service_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$line" ] && break
    exec {service_keep}>&-
    kill "$service_pid" 2>/dev/null || true
    if grep -q EADDRINUSE "$log" 2>/dev/null && [ "$port" -lt 65535 ]; then
      port=$((port + 1))
      continue
    fi
    run_error "the local service did not start: $(tail -n 1 "$log" 2>/dev/null) (see $log)"
    return 1
  done
  if [ -z "$line" ]; then
    run_error "ports $wanted to $port are all taken; set KIVRA_SERVICE_PORT to a free port"
    return 1
  fi
  service_started=1
  service_api="http://127.0.0.1:$port"
  echo "$service_pid" >"$state/service.pid"
  if [ "$port" != "$(cat "$state/port" 2>/dev/null)" ]; then
    echo "$port" >"$state/port.tmp" && mv -f "$state/port.tmp" "$state/port"
  fi
  if [ "$port" != "$wanted" ]; then
    echo "run: port $wanted is taken by another program; the local service uses port $port from now on"
  fi
}

# service_ended <tenths of a second>: waits at most that long for the service to end.
service_ended() {
  for _ in $(seq "$1"); do
    kill -0 "$service_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$service_pid" 2>/dev/null
}

# Stops the service when this shell started it: 3 s to end on its own, then
# it is killed, and waited for up to 10 s more (its port is free only once it
# has ended).
stop_service() {
  [ "${service_started:-0}" = 1 ] || return 0
  service_started=0
  exec {service_keep}>&- 2>/dev/null || true
  kill -TERM "$service_pid" 2>/dev/null || true
  if ! service_ended 30; then
    kill -KILL "$service_pid" 2>/dev/null || true
    service_ended 100 || true
  fi
  local state
  state="$(service_state_folder)"
  [ "$(cat "$state/service.pid" 2>/dev/null)" = "$service_pid" ] && rm -f "$state/service.pid"
  return 0
}

# print_welcome <api> <e-mail> <password>
print_welcome() {
  local entry keys what label="  Shortcuts    "
  cat <<EOF

Kivra is starting against the local service at $1
(the same port at every run, so share links from earlier runs keep opening).
  Sign in with $2
  password     $3
               (more accounts: $1/signup)
  Log files    $(kivra_log_folder)
EOF
  local settings key signed_in
  settings="$(kivra_settings_file)"
  signed_in="$(node "$run_root/scripts/settings-summary.js" account "$settings")"
  [ -n "$signed_in" ] && echo "  Signed in as $signed_in"
  # The shortcuts the user set, else the defaults.
  for entry in "${RUN_SHORTCUTS[@]}"; do
    IFS='|' read -r key keys what <<<"$entry"
    keys="$(node "$run_root/scripts/settings-summary.js" shortcut "$settings" "$key" "$keys")"
    printf '%s%-18s %s\n' "$label" "$keys" "$what"
    label="               "
  done
  echo "Quit Kivra from its menu, or press Ctrl+C here; the local service stops with it."
  echo
}

run_main() {
  set -euo pipefail
  local state settings account email password status=0
  state="$(service_state_folder)"
  settings="$(kivra_settings_file)"

  require_display
  require_writable "$state" "the local service's folder"
  require_writable "$(dirname "$settings")" "Kivra's settings folder"
  bash "$run_root/scripts/setup-debian.sh"
  require_open_display
  build_for_run

  trap stop_service EXIT
  start_service "$state"
  account="$(node "$run_root/scripts/local-account.js" "$state" "$service_api")"
  email="${account%%$'\t'*}"
  password="${account#*$'\t'}"
  node "$run_root/scripts/point-at-service.js" "$settings" "$service_api"
  # A build run from the repository does not register itself to start at login.
  node "$run_root/scripts/settings-summary.js" no-login-start "$settings"
  print_welcome "$service_api" "$email" "$password"

  # In the background, so a signal to this shell reaches Kivra and the
  # service stops after it.
  if [ "$service_started" = 1 ]; then
    "$run_kivra" "$@" {service_keep}>&- &
  else
    "$run_kivra" "$@" &
  fi
  local app=$!
  trap 'kill -TERM "$app" 2>/dev/null || true' INT TERM HUP
  while :; do
    wait "$app" && status=0 || status=$?
    kill -0 "$app" 2>/dev/null || break
  done
  return "$status"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  run_main "$@"
fi
