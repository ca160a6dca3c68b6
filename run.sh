#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts the editor; every
# argument goes to the editor. Without a display the editor runs on a virtual
# X server of its own, stopped when the editor ends.
#
#   ./run.sh [--dbpath FILE] [--mappos X,Y] [--maplevel N] [--winpos X,Y,W,H] [--port N] [--listen ADDR]
#   ./run.sh [editor options...] --demo [editor options...]   # the sample world, with settings of its own
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$root/build
# A build with nothing to do says so in one line.
MARLWICK_QUIET_BUILD=1 "$root/tools/setup.sh" "$build"

# --demo may stand anywhere; every other argument goes to the editor.
demo_wanted=0
arguments=()
for argument in "$@"; do
    if [ "$argument" = "--demo" ]; then
        demo_wanted=1
    else
        arguments+=("$argument")
    fi
done

editor=("$build/marlwick")
if ((demo_wanted)); then
    demo=$build/demo
    # The tool's own closing advice (choose the maps folder) is for using it
    # by hand; here the demo's settings already name the folder.
    "$build/tools/marlwick-sampleworld" "$demo/world" >/dev/null
    # The demo keeps its settings apart, so a user's own stay untouched.
    export XDG_CONFIG_HOME=$demo/config
    conf=$XDG_CONFIG_HOME/Kestrova/Marlwick.conf
    if [ ! -f "$conf" ]; then
        mkdir -p "$(dirname "$conf")"
        printf '[Settings]\nmapDir=%s\nmapMultiplier=40\n' "$demo/world/maps" >"$conf"
    fi
    echo "Demo: the sample world in $demo/world, with its maps folder already set in the demo's own settings"
    editor+=(--dbpath "$demo/world/sample.db3" --mappos 16375,16375 ${arguments[@]+"${arguments[@]}"})
else
    editor+=(${arguments[@]+"${arguments[@]}"})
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
