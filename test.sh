#!/usr/bin/env bash
# Checks the shell scripts with shellcheck, builds everything with warnings as errors and runs
# every test: the unit and headless tests, the terminal tests in tmux, kitty and xterm and
# through libvterm and xterm.js, then all of them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz harnesses (built with clang and libFuzzer) on their
# seeds, all at once as far as the processors allow, for 200 s of fuzzing shared among them.
# Every pass always runs, whatever the ones before gave; the summary at the end tells each
# one's result, and the exit status is non-zero if any failed.
set -uo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/need-packages" cmake ninja-build g++ libncurses-dev libgtest-dev tmux \
  kitty xterm xvfb xdotool libgl1 libgl1-mesa-dri fonts-dejavu-core groff-base strace \
  libvterm-dev shellcheck libphonenumber-dev libicu-dev lintian khard python3 || exit 1
# The xterm.js engine test installs its engine with npm; node and npm come from Debian where the
# machine has neither (a node of another source brings its own npm).
if ! command -v npm > /dev/null; then "$top/scripts/need-packages" nodejs npm || exit 1; fi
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

# run_shellcheck_pass: every script of the project, at the level of warnings, each test with
# the libraries it sources.
run_shellcheck_pass() {
  echo "== shellcheck"
  shellcheck --external-sources --source-path=SCRIPTDIR --severity=warning "$top"/tests/e2e/*.sh \
    "$top"/test.sh "$top"/run.sh "$top"/scripts/* "$top"/tests/fuzz/run-fuzzers \
    "$top"/packaging/vellobox "$top"/.ci/run
}

# run_fuzz_pass: builds the fuzz harnesses with clang into build-fuzz and runs them for their
# shares of the fuzzing time.
run_fuzz_pass() {
  local variant=build-fuzz
  echo "== $variant"
  "$top/scripts/need-packages" clang libclang-rt-14-dev ||
    { echo "== $variant: clang or libFuzzer missing"; return 1; }
  CC=clang CXX=clang++ cmake -S "$top" -B "$top/$variant" -G Ninja -DVELLOBOX_WERROR=ON \
    -DVELLOBOX_FUZZ=ON -DVELLOBOX_TESTS=OFF > /dev/null ||
    { echo "== $variant: configuring failed"; return 1; }
  cmake --build "$top/$variant" -j "$jobs" || { echo "== $variant: building failed"; return 1; }
  "$top/tests/fuzz/run-fuzzers" "$top/$variant" || { echo "== $variant: fuzzing failed"; return 1; }
}

summary=()
failed=0
if run_shellcheck_pass; then
  summary+=("shellcheck: passed")
else
  summary+=("shellcheck: FAILED")
  failed=1
fi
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
if run_fuzz_pass; then
  summary+=("build-fuzz: passed")
else
  summary+=("build-fuzz: FAILED")
  failed=1
fi

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
