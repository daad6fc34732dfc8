#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the unit and headless tests,
# the terminal tests in tmux and kitty, then all of them again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/need-packages" cmake ninja-build g++ libncurses-dev libgtest-dev tmux \
  kitty xvfb xdotool libgl1 libgl1-mesa-dri fonts-dejavu-core
jobs=$(nproc)
for variant in build-test build-sanitize; do
  options=(-DVELLOBOX_WERROR=ON)
  [ "$variant" = build-sanitize ] && options+=(-DVELLOBOX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  echo "== $variant"
  cmake -S "$top" -B "$top/$variant" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$top/$variant" -j "$jobs"
  (cd "$top/$variant" && ctest --output-on-failure -j "$jobs" --timeout 300)
done
