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

# shellcheck source=tools/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
work=$(mktemp -d)
if ! start_xvfb "$work" 1920x1080x24; then
    echo "with-xvfb: the virtual X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
    exit 1
fi

DISPLAY=$xvfb_display "$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$work"
exit "$status"
