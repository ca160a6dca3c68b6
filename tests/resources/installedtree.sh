#!/usr/bin/env bash
# Installs the build into a scratch prefix, as a package would ship it, and
# checks the tree with Debian's own tools: the desktop entry with
# desktop-file-validate, the AppStream metainfo with appstreamcli, the man
# page with man's warnings; and where the programs land.
#
#   tests/resources/installedtree.sh BUILD_DIR
set -euo pipefail

build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=$stage/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for file in bin/marlwick bin/marlwick-botsim \
    libexec/marlwick/marlwick-sampleworld libexec/marlwick/marlwick-screenshot \
    share/applications/org.kestrova.Marlwick.desktop \
    share/metainfo/org.kestrova.Marlwick.metainfo.xml \
    share/icons/hicolor/scalable/apps/marlwick.svg \
    share/man/man1/marlwick.1 share/doc/marlwick/README.html; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# Developer tools stay out of the PATH.
for tool in marlwick-sampleworld marlwick-screenshot iconrender readmehtml; do
    [ ! -e "$prefix/bin/$tool" ] || fail "$tool is installed into bin/"
done

desktop=$prefix/share/applications/org.kestrova.Marlwick.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
for key in 'Name[ru]' 'Comment[ru]'; do
    awk -F= -v key="$key" '$1 == key && $2 != "" { found = 1 } END { exit !found }' "$desktop" ||
        fail "the desktop entry has no $key"
done
# "Open with" in a file manager hands the editor one SQLite file.
grep -qx 'Exec=marlwick %f' "$desktop" || fail "the desktop entry does not pass a file with %f"
grep -q '^MimeType=.*application/vnd\.sqlite3;' "$desktop" ||
    fail "the desktop entry does not declare the SQLite MIME type"
main=0
IFS=';' read -ra categories <<<"$(sed -n 's/^Categories=//p' "$desktop")"
for category in "${categories[@]}"; do
    case $category in
    AudioVideo | Audio | Video | Development | Education | Game | Graphics | Network | Office | \
        Science | Settings | System | Utility) main=$((main + 1)) ;;
    esac
done
[ "$main" = 1 ] || fail "the desktop entry has $main main categories"

appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed metainfo"

warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$prefix/share/man/man1/marlwick.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"

# The installed editor answers --version without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/marlwick" --version 2>/dev/null)
case $version in
"marlwick "[0-9]*) ;;
*) fail "the installed editor's --version printed: $version" ;;
esac
echo "installed tree in order"
