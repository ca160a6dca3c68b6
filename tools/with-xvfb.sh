#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb, with Mesa's software
# OpenGL), whether or not DISPLAY is set: the user's display is never used.
# Each call gets its own server, so commands can run side by side without
# taking input focus or window activation from each other.
#
#   tools/with-xvfb.sh COMMAND [ARGS...]
#
# However the command ends (normally, failing, or this script being stopped by
# a signal), the command and the server are stopped with it. ctest on a
# timeout kills the whole process tree; when the caller ends without stopping
# this script (ctest interrupted), the system sends it TERM.
set -u

if [ -z "${MARLWICK_XVFB_PARENT:-}" ]; then
    export MARLWICK_XVFB_PARENT=$PPID
    exec setpriv --pdeathsig TERM -- "$BASH" "${BASH_SOURCE[0]}" "$@"
fi
# The caller may have ended before the death signal was set up.
[ "$MARLWICK_XVFB_PARENT" = "$PPID" ] || exit 1
unset MARLWICK_XVFB_PARENT

work=$(mktemp -d)
xvfb_pid=
command_pid=

# Sends TERM to children of this shell at once and reaps them; KILL follows
# for any still there after five seconds.
# shellcheck disable=SC2317  # end_children and stop run from the traps
end_children() {
    local pid stat _
    kill -TERM "$@" 2>/dev/null
    for pid in "$@"; do
        for _ in $(seq 1 50); do
            { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || break
            stat=${stat##*) }
            [ "${stat%% *}" != Z ] || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}

# Stops the command and its server together: a test that takes its time to
# end (printing where it was) does not keep the server running. Further
# signals are ignored meanwhile, PIPE too: the caller may have gone, and with
# it the reader of this script's output, which the shell still writes to when
# a child ends.
# shellcheck disable=SC2317
stop() {
    local children=()
    trap '' HUP INT TERM PIPE
    [ -z "$command_pid" ] || children+=("$command_pid")
    [ -z "$xvfb_pid" ] || children+=("$xvfb_pid")
    ((${#children[@]} == 0)) || end_children "${children[@]}"
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=tools/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
if ! start_xvfb "$work" 1920x1080x24; then
    echo "with-xvfb: the virtual X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

# Only the X server: no Wayland compositor of a desktop session either.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
case ${QT_QPA_PLATFORM:-} in
*wayland*) unset QT_QPA_PLATFORM ;;
esac

# The command runs in the background so that a signal reaches the traps at
# once instead of after the command has ended.
DISPLAY=$xvfb_display "$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit "$status"
