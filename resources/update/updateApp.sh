#!/bin/sh
# Replaces an installed Kivra with an unpacked new copy, then starts the new copy.
#
#   updateApp.sh <unpacked Kivra folder> <install folder>
#
# KIVRA_PID names the running Kivra: it is asked to end (SIGTERM) and waited
# for until it has ended, at most 10 minutes (on a busy machine ending takes
# a while; one that ended after the script gave up would find no one to start
# it again). One still running then is left running, and nothing is changed.
# The install folder must hold the marker share/kivra/install-folder that the
# install wrote; anything else is refused.
# The new copy is copied beside the installed one and swapped in by renames,
# so a failed copy leaves the installed copy whole. Once Kivra was ended, every
# failure starts the installed copy again, told why (KIVRA_UPDATE_FAILED), and
# puts back the settings Kivra set aside for this update (KIVRA_SETTINGS names
# the settings file; the copy is "<file>.before-update").
set -u

new="${1:-}"
target="${2:-}"
marker="share/kivra/install-folder"

fail() {
    echo "updateApp: $*" >&2
    exit 1
}

kept_settings=""
[ -n "${KIVRA_SETTINGS:-}" ] && kept_settings="$KIVRA_SETTINGS.before-update"

# After Kivra ended: the installed copy starts again with its settings.
fail_and_restart() {
    echo "updateApp: $*; starting the installed copy again" >&2
    if [ -n "$kept_settings" ] && [ -f "$kept_settings" ]; then
        mv -f -- "$kept_settings" "$KIVRA_SETTINGS"
    fi
    # What it says before its own log opens (a display it cannot reach, say)
    # goes to this script's output.
    KIVRA_UPDATE_FAILED="$*" nohup "$target/bin/kivra" >/dev/null &
    echo "updateApp: $(date '+%F %T') started $target/bin/kivra ($!)" >&2
    exit 1
}

# started_at <pid>: the process's start time (field 22 of /proc/<pid>/stat,
# counted after the name, which may hold spaces); nothing once it has ended
# (a zombie has ended too: only its exit status is left for its parent).
started_at() {
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    fields="${stat##*) }"
    case "$fields" in Z*) return 0 ;; esac
    echo "$fields" | cut -d' ' -f20
}

[ -n "$new" ] && [ -n "$target" ] || fail "usage: updateApp.sh <unpacked Kivra> <install folder>"
[ -f "$new/bin/kivra" ] || fail "no bin/kivra in $new"
[ -d "$target" ] && [ -f "$target/$marker" ] || fail "$target is not a Kivra install folder"
[ -L "$target" ] && fail "$target is a link"

# The running copy ends first.
pid="${KIVRA_PID:-}"
case "$pid" in
    ''|*[!0-9]*) pid="" ;;
esac
if [ -n "$pid" ] && [ "$pid" -gt 1 ]; then
    # The process is told by its start time as well as its number: once it
    # has ended, its number may soon be another program's.
    started=$(started_at "$pid")
    echo "updateApp: $(date '+%F %T') ending Kivra ($pid)" >&2
    kill -TERM "$pid" 2>/dev/null
    give_up=$(( $(date +%s) + 600 ))
    while [ -n "$started" ] && [ "$(started_at "$pid")" = "$started" ]; do
        [ "$(date +%s)" -ge "$give_up" ] && fail "Kivra ($pid) did not end"
        sleep 0.2
    done
    echo "updateApp: $(date '+%F %T') Kivra ($pid) has ended" >&2
fi

parent=$(dirname -- "$target")
name=$(basename -- "$target")
staging="$parent/.$name.update.$$"
old="$parent/.$name.old.$$"

rm -rf -- "$staging"
if ! cp -R -- "$new" "$staging"; then
    rm -rf -- "$staging"
    fail_and_restart "copying the new copy failed; the installed copy is unchanged"
fi
mkdir -p -- "$staging/share/kivra" && : > "$staging/$marker" || {
    rm -rf -- "$staging"
    fail_and_restart "marking the new copy failed; the installed copy is unchanged"
}
chmod +x "$staging/bin/kivra" || {
    rm -rf -- "$staging"
    fail_and_restart "making the new copy runnable failed; the installed copy is unchanged"
}

if ! mv -- "$target" "$old"; then
    rm -rf -- "$staging"
    fail_and_restart "moving the installed copy aside failed"
fi
if ! mv -- "$staging" "$target"; then
    mv -- "$old" "$target"
    rm -rf -- "$staging"
    fail_and_restart "moving the new copy in failed; the installed copy is back"
fi
rm -rf -- "$old"
[ -n "$kept_settings" ] && rm -f -- "$kept_settings"

nohup "$target/bin/kivra" >/dev/null &
exit 0
