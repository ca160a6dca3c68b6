#!/usr/bin/env bash
# Runs a command with a display: the current one when DISPLAY is set, else a
# virtual X server of its own (Xvfb, with Mesa's software OpenGL), stopped
# again when the command ends. Each call gets its own server, so commands can
# run side by side.
#
#   tools/with-xvfb.sh COMMAND [ARGS...]
set -u

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension GLX \
    3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
number=$(head -n 1 "$work/display" 2>/dev/null)
if [ -z "$number" ]; then
    echo "with-xvfb: the virtual X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    kill "$server" 2>/dev/null
    rm -rf "$work"
    exit 1
fi

DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$work"
exit "$status"
