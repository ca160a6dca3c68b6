#!/usr/bin/env bash
# Shared set-up of the run and test commands: installs the Debian packages the
# build and the tests need (only those that are missing), configures the build
# folder and builds. Safe to run again; a second run only rebuilds what changed.
#
#   tools/setup.sh [BUILD_DIR [extra cmake arguments...]]
#
# With MARLWICK_QUIET_BUILD=1 the build shows only the steps that do work and
# a single line when there are none.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
shift || true

packages=(
    cmake make g++ clang libclang-rt-14-dev
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev
    qttools5-dev qttools5-dev-tools qttranslations5-l10n libsqlite3-dev
    xvfb xauth xdotool libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core util-linux
    desktop-file-utils appstream man-db
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif [ $# -gt 0 ]; then
    cmake -S "$root" -B "$build" "$@"
fi
if [ "${MARLWICK_QUIET_BUILD:-0}" = 1 ]; then
    # Only the steps that do work are shown; a build with none says so.
    worked=0
    status=0
    while IFS= read -r line; do
        case $line in
        "setup-status "*) status=${line#setup-status } ;;
        *"Built target "* | *"Automatic MOC and UIC for target "* | *"Performing build step for "* | \
            *"No install step for "* | *"Completed '"*) ;;
        *)
            printf '%s\n' "$line"
            worked=1
            ;;
        esac
    done < <(cmake --build "$build" -j"$(nproc)" 2>&1; echo "setup-status $?")
    if [ "$status" != 0 ]; then
        exit "$status"
    fi
    if ((!worked)); then
        echo "The build in $build is up to date."
    fi
else
    cmake --build "$build" -j"$(nproc)"
fi
