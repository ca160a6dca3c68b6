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
mkdir -p "$XDG_CONFIG_HOME/Kestrova"
printf '[Settings]\nmapDir=%s\nmapMultiplier=32\n' "$work/world/maps" \
    >"$XDG_CONFIG_HOME/Kestrova/Marlwick.conf"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp +extension GLX \
    3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
export DISPLAY=":$(head -n 1 "$work/display")"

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
