#!/usr/bin/env bash
# Builds VELLOBOX.EXE and starts it, as a user would, from a directory that holds it together
# with a sample address file.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/need-packages" cmake ninja-build g++ libncurses-dev libphonenumber-dev
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOBOX_TESTS=OFF >/dev/null
cmake --build "$top/build" --target vellobox
cards="$top/build/cards"
mkdir -p "$cards"
cp "$top/build/VELLOBOX.EXE" "$cards/VELLOBOX.EXE"
[ -f "$cards/SAMPLE.VLX" ] || cp "$top/samples/SAMPLE.VLX" "$cards/SAMPLE.VLX"
cd "$cards"
exec ./VELLOBOX.EXE SAMPLE "$@"
