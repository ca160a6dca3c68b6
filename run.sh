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

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension GLX \
    3>"$work/display" 2>"$work/xvfb.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
number=$(head -n 1 "$work/display" 2>/dev/null || true)
if [ -z "$number" ]; then
    echo "run.sh: no display is set and the virtual X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
echo "No display is set: the editor runs on virtual display :$number (screenshot: DISPLAY=:$number $build/tools/marlwick-screenshot shot.png)"
DISPLAY=":$number" "${editor[@]}"
