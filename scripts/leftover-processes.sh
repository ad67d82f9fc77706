#!/usr/bin/env bash
# Runs a command (the test suite) and fails when it leaves processes behind.
#
#   leftover-processes.sh <build folder> <command> [<argument>...]
#
# Lists the processes of the kinds the tests start (Xvfb, dbus-daemon,
# gnome-keyring-daemon, pulseaudio and pacat, the local service, kivra, its
# helper programs, ffmpeg, the test programs of the build folder) before and
# after the command, and names what the command left running. A process is the
# run's when its environment carries the run's mark (KIVRA_TEST_RUN, given to
# the command here and inherited by everything it starts) or the mark of a test
# of that build folder (KIVRA_TEST_MARK=<build folder>/...). Processes of the
# same kinds that other runs or users start meanwhile (on a shared machine) are
# listed apart and do not count.
#
# What the run left is printed, then ended (SIGTERM, SIGKILL after 5 s).
# Exits with the command's status when it failed, else 3 when something was
# left, else 0.
set -uo pipefail
if [ "$#" -lt 2 ]; then
  echo "usage: $0 <build folder> <command> [<argument>...]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)" || exit 2
shift
run="leftovers-$$-$(date +%s%N)"

# kind <pid>: sets `what` to the process's kind when it is one the tests
# start, else fails. Reads /proc with the shell's builtins for every process and
# forks only for the few it looks at closer: a fork per process of the machine
# takes a minute on a loaded one.
kind() {
  local pid="$1" comm args exe
  read -r comm 2>/dev/null <"/proc/$pid/comm" || return 1
  case "$comm" in
    Xvfb | dbus-daemon | gnome-keyring-d | pulseaudio | pacat | ffmpeg | kivra | xmessage | kivra-test-* | \
      sway | swaybg | Xwayland | pipewire | xdg-desktop-por | xdg-permission- | xdg-document-po)
      what="$comm"
      return 0
      ;;
    node | npm*)
      args="$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
      case "$args" in *devservice*) what="devservice"; return 0 ;; esac
      ;;
    *_tests | *_bench | kivrashare)
      exe="$(readlink "/proc/$pid/exe" 2>/dev/null)"
      case "$exe" in "$build"/*) what="${exe##*/}"; return 0 ;; esac
      ;;
  esac
  return 1
}

# owner <pid>: "run" when the process is this run's, else "other".
owner() {
  if grep -qzxF -e "KIVRA_TEST_RUN=$run" "/proc/$1/environ" 2>/dev/null ||
    grep -qzF -e "KIVRA_TEST_MARK=$build/" "/proc/$1/environ" 2>/dev/null; then
    echo run
  else
    echo other
  fi
}

# alive <pid>: runs (a zombie has ended; only its parent's wait is missing).
alive() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# snapshot: one line per process of those kinds: "<pid> <kind> <owner> <args>".
snapshot() {
  local dir pid what
  for dir in /proc/[0-9]*; do
    pid="${dir#/proc/}"
    [ "$pid" = "$$" ] && continue
    [ -O "$dir" ] || continue
    kind "$pid" || continue
    alive "$pid" || continue
    printf '%s %s %s %s\n' "$pid" "$what" "$(owner "$pid")" \
      "$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline" | cut -c1-160)"
  done
}

show() { # <title> <lines>
  local count
  count="$(printf '%s' "$2" | grep -c . || true)"
  echo "leftovers: $1: $count"
  [ -n "$2" ] && printf '%s\n' "$2" | sed 's/^/  /'
}

# new_since_before: the lines of standard input whose process was not running
# before the run (by pid and arguments).
new_since_before() {
  BEFORE="$before" awk '
    BEGIN { n = split(ENVIRON["BEFORE"], lines, "\n"); for (i = 1; i <= n; i++) seen[lines[i]] = 1 }
    NF && !($0 in seen)'
}

before="$(snapshot)"
show "before the run, processes of the tests' kinds" "$before"

marker="$(mktemp)"
KIVRA_TEST_RUN="$run" "$@"
status=$?

# What the clean-up after each test (tests/support/end_marked_processes.sh)
# ended, from CTest's log of this run: processes tests left that did not
# outlive the run.
ended="$(for log in "$build"/Testing/Temporary/LastTest*.log; do
  [ -f "$log" ] && [ "$log" -nt "$marker" ] && cat "$log"
done | sed -n 's/^ending a process the test left running: *//p')"
rm -f "$marker"

# The run's processes end with it: ended ones may still be on their way out.
deadline=$(($(date +%s) + 5))
while :; do
  after="$(snapshot)"
  left="$(printf '%s\n' "$after" | new_since_before | awk '$3 == "run"')"
  [ -z "$left" ] || [ "$(date +%s)" -ge "$deadline" ] && break
  sleep 0.2
done
show "after the run, processes of the tests' kinds" "$after"
[ -n "$ended" ] && show "ended by the clean-up after their tests" "$ended"
others="$(printf '%s\n' "$after" | new_since_before | awk '$3 == "other"')"
[ -n "$others" ] && show "started meanwhile by other runs or users (not counted)" "$others"
show "left running by this run" "$left"

if [ -n "$left" ]; then
  pids=($(printf '%s\n' "$left" | awk '{print $1}'))
  kill -TERM "${pids[@]}" 2>/dev/null
  kill -CONT "${pids[@]}" 2>/dev/null
  for _ in $(seq 50); do
    still=()
    for pid in "${pids[@]}"; do alive "$pid" && still+=("$pid"); done
    [ "${#still[@]}" -eq 0 ] && break
    sleep 0.1
  done
  [ "${#still[@]}" -gt 0 ] && kill -KILL "${still[@]}" 2>/dev/null
  echo "leftovers: ended what the run left"
fi

[ "$status" -ne 0 ] && exit "$status"
[ -n "$left" ] && exit 3
exit 0
