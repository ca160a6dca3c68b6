#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs the whole test suite.
# Every test runs on a virtual X server of its own, whether or not DISPLAY is
# set, and every run uses a throwaway settings location.
#
#   ./test.sh [ctest arguments...]
#   MARLWICK_SANITIZE=1 ./test.sh   # the same in build-sanitize/ with ASan and UBSan
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$root/build
configure=()
if [ "${MARLWICK_SANITIZE:-0}" = 1 ]; then
    build=$root/build-sanitize
    configure=(-DMARLWICK_SANITIZE=ON)
    # Leaks inside the toolkit's own start-up would fail every run, the
    # build-time icon rendering included; memory errors and undefined
    # behaviour still stop the program at once.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

"$root/tools/setup.sh" "$build" "${configure[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache XDG_DATA_HOME=$scratch/data
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
jobs=$(nproc)
((jobs > 8)) && jobs=8
cd "$build"
ctest --output-on-failure --timeout 900 -j "$jobs" "$@"
