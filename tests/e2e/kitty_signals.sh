#!/usr/bin/env bash
# In kitty, whose keyboard protocol the program pushes its flags for: after an end by SIGTERM
# sent from outside, by a fatal signal, and after a stop the program did not see (SIGSTOP, the
# terminal's modes changed meanwhile as a shell's job control does) and its continuation, kitty
# answers the flags query with 0: every entry the program pushed has been popped again. Runs
# kitty under Xvfb with Mesa's software renderer and reads the screen through kitty's remote
# control; every call has a time limit.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=kitty_lib.sh
source "$(dirname "$0")/kitty_lib.sh"

for tool in kitty Xvfb; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# kitty starts slowly with software rendering.
restart_watchdog 80

start_xvfb

# The rounds, one after another in the same kitty window: the program, its status, and kitty's
# answer to the flags query read on a terminal in raw mode.
cat > "$WORK/rounds.sh" << 'ROUNDS'
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"
ulimit -c 0
for round in 1 2 3; do
  clear
  ./VELLOBOX.EXE
  status=$?
  stty raw -echo
  printf '\033[?u'
  IFS= read -r -s -d u -t 3 reply
  stty sane
  clear
  printf 'round %s: status=%s flags=%s\n' "$round" "$status" "${reply#*\?}"
  read -r -t 30 _ < "$(dirname "$0")/next"
done
exec cat
ROUNDS
mkfifo "$WORK/next"

step "starting kitty"
kitty --config NONE -o allow_remote_control=yes --listen-on "unix:$KITTY_SOCKET" \
  -o remember_window_size=no -o initial_window_width=84c -o initial_window_height=27c \
  --directory "$RUN" bash "$WORK/rounds.sh" > "$WORK/kitty.log" 2>&1 &
KITTY_PID=$!

caption_shown() { has_text "<Ctrl> system time"; }
# round N STATUS COMMAND...: at the main screen, the command ends the program; then the round
# must tell the status and the flags 0.
round() {
  local n=$1 expected=$2
  shift 2
  wait_until "round $n: the main screen in kitty" caption_shown || give_up kitty.log
  wait_for_program_pid "$KITTY_PID" || return 1
  # The flags are pushed after the first picture: give kitty the moment to take them.
  sleep 0.5
  "$@"
  wait_for_line "round $n: status=[0-9]+ flags=.*" "round $n to tell its status and flags" ||
    return 1
  expect_eq "round $n" "round $n: status=$expected flags=0" \
    "$(window_text | grep -E "^round $n: " | sed 's/ *$//')"
  echo > "$WORK/next"
}

send() { kill -s "$1" "$PROGRAM_PID"; }
WAIT_SECONDS=30
round 1 143 send TERM
WAIT_SECONDS=5
round 2 139 send SEGV

# Stopped, its terminal given the modes a shell would put on it, continued, then ended.
stop_continue_end() {
  local tty
  tty=$(readlink "/proc/$PROGRAM_PID/fd/0")
  kill -s STOP "$PROGRAM_PID"
  stopped() { [[ $(ps -o stat= -p "$PROGRAM_PID") == T* ]]; }
  wait_until "the program to stop" stopped || return 1
  stty sane < "$tty"
  kill -s CONT "$PROGRAM_PID"
  wait_until "raw mode again after SIGCONT" tty_raw "$tty" || return 1
  kill -s TERM "$PROGRAM_PID"
}
round 3 143 stop_continue_end

finish_test
