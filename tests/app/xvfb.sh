# Sourced by the application tests and benchmarks: a private Xvfb (DISPLAY),
# a private HOME, waiting with a time limit, and counted checks. Needs $work
# (a temporary folder); the server stops on exit.

# start_xvfb [<width>x<height>], default 1280x800: an X server of our own on a
# display number it picks itself; DISPLAY names it once a client has reached
# it. A server that ends before that (a number another server took between its
# choice and its listening) is started again, up to three times. It does not
# reset itself when its last client leaves (a desktop never does), so a
# program started right after the last one ended finds it answering.
start_xvfb() {
  local attempt
  for attempt in 1 2 3; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x800}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if wait_for 30 xvfb_answers; then
      export DISPLAY=":$(head -n1 "$work/display")"
      return 0
    fi
    end_process "$xvfb_pid"
    xvfb_pid=""
  done
  echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
}
# The server started last runs and a client reaches it on the number it chose.
xvfb_answers() {
  kill -0 "$xvfb_pid" 2>/dev/null || return 1
  [ -s "$work/display" ] || return 1
  DISPLAY=":$(head -n1 "$work/display")" timeout 10 xdpyinfo >/dev/null 2>&1
}

stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] && end_process "$xvfb_pid"
  xvfb_pid=""
}

# end_process <pid>...: SIGTERM (and SIGCONT, for a stopped one), up to 5 s
# for each to end, then SIGKILL; a child of this shell is also reaped.
end_process() {
  local pid end=$(( $(date +%s%N) + 5000000000 ))
  kill -TERM "$@" 2>/dev/null
  kill -CONT "$@" 2>/dev/null
  for pid in "$@"; do
    while kill -0 "$pid" 2>/dev/null && [ "$(date +%s%N)" -lt "$end" ]; do
      # A zombie child ends its wait here.
      [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  return 0
}

# A temporary HOME with XDG folders and a temporary folder of its own (the
# user's temporary folder holds recordings and exports: tests running at once
# must not share it).
make_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
  export TMPDIR="$work/tmp"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local limit=$1; shift
  local end=$(( $(date +%s%N) + limit * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# check <description> <command...>: runs the command, prints "ok: …" or
# "FAILED: …" and counts the failures in $failures; fails when the command did.
failures=0
check() {
  local what=$1; shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
    return 1
  fi
}
