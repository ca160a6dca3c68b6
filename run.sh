#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts the editor; every
# argument goes to the editor. Without a display the editor runs on a virtual
# X server of its own, stopped when the editor ends.
#
#   ./run.sh [--dbpath FILE] [--mappos X,Y] [--maplevel N] [--winpos X,Y,W,H] [--port N] [--listen ADDR]
#   ./run.sh --demo [editor options...]   # the sample world, with settings of its own
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$root/build
"$root/tools/setup.sh" "$build"

editor=("$build/marlwick")
if [ "${1:-}" = "--demo" ]; then
    shift
    demo=$build/demo
    "$build/tools/marlwick-sampleworld" "$demo/world"
    # The demo keeps its settings apart, so a user's own stay untouched.
    export XDG_CONFIG_HOME=$demo/config
    conf=$XDG_CONFIG_HOME/Kestrova/Marlwick.conf
    if [ ! -f "$conf" ]; then
        mkdir -p "$(dirname "$conf")"
        printf '[Settings]\nmapDir=%s\nmapMultiplier=40\n' "$demo/world/maps" >"$conf"
    fi
    editor+=(--dbpath "$demo/world/sample.db3" --mappos 16375,16375 "$@")
else
    editor+=("$@")
fi

if [ -n "${DISPLAY:-}" ]; then
    exec "${editor[@]}"
fi

# shellcheck source=tools/xvfb.sh
. "$root/tools/xvfb.sh"
work=$(mktemp -d)
xvfb_pid=
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
if ! start_xvfb "$work" 1920x1080x24; then
    echo "run.sh: no display is set and the virtual X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
echo "No display is set: the editor runs on virtual display $xvfb_display (screenshot: DISPLAY=$xvfb_display $build/tools/marlwick-screenshot shot.png)"
DISPLAY=$xvfb_display "${editor[@]}"
