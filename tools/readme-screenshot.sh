#!/usr/bin/env bash
# Takes the README's screenshot: the editor on the sample world, with a
# simulated bot character walking near the loop, on a virtual display of its
# own and with settings of its own.
#
#   tools/readme-screenshot.sh [OUT.png]     (default: docs/screenshot.png)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
out=${1:-$root/docs/screenshot.png}
"$root/tools/setup.sh" "$build"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/marlwick-sampleworld" "$work/world" >/dev/null
export XDG_CONFIG_HOME=$work/config
# The safety copy of the sample goes with it, not into the user's data folder.
export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME/Kestrova"
printf '[Settings]\nmapDir=%s\nmapMultiplier=32\n' "$work/world/maps" \
    >"$XDG_CONFIG_HOME/Kestrova/Marlwick.conf"

# shellcheck source=tools/xvfb.sh
. "$root/tools/xvfb.sh"
xvfb_status=0
start_xvfb "$work" 1280x800x24 || xvfb_status=$?
pids+=("$xvfb_pid")
if [ "$xvfb_status" -ne 0 ]; then
    echo "readme-screenshot.sh: the virtual X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=$xvfb_display

port=$((20000 + RANDOM % 20000))
"$build/marlwick" --dbpath "$work/world/sample.db3" --mappos 16375,16000 \
    --winpos 0,0,1280,800 --port "$port" >"$work/editor.log" 2>&1 &
pids+=($!)
sleep 3
"$build/tools/marlwick-botsim" --port "$port" --name Scout --start 9000,14000,0 --seed 7 \
    --rate 10 --step-size 200 >"$work/botsim.log" 2>&1 &
pids+=($!)
sleep 4
"$build/tools/marlwick-screenshot" "$out"
