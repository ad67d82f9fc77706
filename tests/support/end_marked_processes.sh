#!/usr/bin/env bash
# end_marked_processes.sh <mark>: ends every process whose environment holds
# KIVRA_TEST_MARK=<mark>, that is whatever a test (or a suite's tests) started
# and left running: Xvfb, D-Bus and sound servers, the local service, kivra and
# their children, also when CTest killed the test itself on its time limit
# (SIGKILL of the top process only). Each test's mark is its own, so the
# processes of tests still running are left alone. Stopped processes are
# continued; SIGTERM first, SIGKILL for whatever is still there after 5 s.
# Prints what it ended and always succeeds: it cleans up, the test it follows
# tells whether that test passed.
set -u
mark="KIVRA_TEST_MARK=$1"

# The pids carrying the mark (one grep for all of them; environments of
# processes of other users cannot be read and are skipped).
marked() {
  grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null | while IFS=/ read -r _ _ pid _; do
    [ "$pid" != "$$" ] && [ "$pid" != "$BASHPID" ] && echo "$pid"
  done
}

# alive <pid>: the process runs (a zombie has ended: only its parent's wait is missing).
alive() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# end <pids...>: SIGTERM (and SIGCONT, for stopped ones), then up to 5 s for
# them to go, then SIGKILL.
end() {
  local pid left deadline=$(( $(date +%s%N) + 5000000000 ))
  for pid in "$@"; do
    echo "ending a process the test left running: $(ps -o pid=,ppid=,pgid=,args= -p "$pid" 2>/dev/null)"
  done
  kill -TERM "$@" 2>/dev/null
  kill -CONT "$@" 2>/dev/null
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    left=()
    for pid in "$@"; do alive "$pid" && left+=("$pid"); done
    [ "${#left[@]}" -eq 0 ] && return
    sleep 0.05
  done
  kill -KILL "${left[@]}" 2>/dev/null
}

# Twice: a process ended in the first round may have started others meanwhile.
for _ in 1 2; do
  pids=($(marked))
  [ "${#pids[@]}" -eq 0 ] && break
  end "${pids[@]}"
done
exit 0
