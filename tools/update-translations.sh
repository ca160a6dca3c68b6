#!/usr/bin/env bash
# Brings the translation sources up to date with the program's code: lupdate
# reads every tr() text of the program (and its designer form) and adds the
# new ones to each .ts file as unfinished, keeps the translations of the
# unchanged ones and marks the texts that are gone as vanished, so a changed
# source text never loses its translation unnoticed. Translate the unfinished
# entries afterwards (for example with linguist) and delete vanished ones.
#
#   tools/update-translations.sh [TS_FILE...]   # default: both files in resources/translations/
#
# LUPDATE names the lupdate program (default: lupdate on the PATH).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lupdate=${LUPDATE:-lupdate}
if [ $# -eq 0 ]; then
    set -- "$root"/resources/translations/Marlwick_*.ts
fi
cd "$root"
exec "$lupdate" -silent -locations none -extensions cpp,h,ui -I "$root" \
    app ui database world view models botlink -ts "$@"
