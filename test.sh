#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the unit and headless tests,
# the terminal tests in tmux and kitty, then all of them again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Both passes always run, whatever the first one gave; the summary
# at the end tells each one's result, and the exit status is non-zero if either failed.
set -uo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/need-packages" cmake ninja-build g++ libncurses-dev libgtest-dev tmux \
  kitty xvfb xdotool libgl1 libgl1-mesa-dri fonts-dejavu-core groff-base || exit 1
jobs=$(nproc)

# run_pass NAME CMAKE_OPTIONS...: configures, builds and tests one build directory; fails at
# the first step that fails, after saying which.
run_pass() {
  local variant=$1
  shift
  echo "== $variant"
  cmake -S "$top" -B "$top/$variant" -G Ninja "$@" > /dev/null ||
    { echo "== $variant: configuring failed"; return 1; }
  cmake --build "$top/$variant" -j "$jobs" || { echo "== $variant: building failed"; return 1; }
  (cd "$top/$variant" && ctest --output-on-failure -j "$jobs" --timeout 300) ||
    { echo "== $variant: tests failed"; return 1; }
}

summary=()
failed=0
pass() {
  if run_pass "$@"; then
    summary+=("$1: passed")
  else
    summary+=("$1: FAILED")
    failed=1
  fi
}
pass build-test -DVELLOBOX_WERROR=ON
pass build-sanitize -DVELLOBOX_WERROR=ON -DVELLOBOX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
