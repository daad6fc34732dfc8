#!/usr/bin/env bash
# Ends and stops from outside. SIGTERM, SIGHUP and SIGINT sent to the program, and a fatal
# signal, leave the terminal's modes as they were before the start and the cursor shown, and the
# program ends by that signal. Started with the signals ignored (trap ''), the program stays in
# raw mode with its picture. Stopped and continued, it takes the terminal up again and draws its
# picture anew. With its terminal gone, it ends as a hang-up; keys come from the terminal
# whatever its standard input is.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# A whole run of the program: the modes before and after, and its status, kept in files, so that
# no shell between the program and the test puts the modes back itself. The window's process
# stays afterwards: tmux may change the cursor of a window whose process has gone.
BEFORE=$WORK/before
AFTER=$WORK/after
ENDED=$WORK/ended
# In the sanitizer build, AddressSanitizer would take a SIGSEGV sent from outside as its own
# and end with a report instead of the signal.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"
wrapped() {
  printf 'export ASAN_OPTIONS=%q; ulimit -c 0; %s stty -g > %q; ./VELLOBOX.EXE; s=$?;' \
    "$ASAN_OPTIONS" "$1" "$BEFORE"
  printf ' stty -g > %q; echo $s > %q.new; mv %q.new %q; exec sleep 60' \
    "$AFTER" "$ENDED" "$ENDED" "$ENDED"
}
have_ended() { [[ -s $ENDED ]]; }

# end_by SIGNAL NUMBER: the program started, sent the signal at the main screen, and checked.
end_by() {
  local name=$1 number=$2 tty
  rm -f "$BEFORE" "$AFTER" "$ENDED"
  start_program 80 25 "$RUN" bash -c "$(wrapped '')"
  wait_for_main_screen || return 1
  wait_for_program_pid || return 1
  tty=$(pane_tty)
  tty_raw "$tty" || fail "$name: the program does not run in raw mode"
  cursor_shown && fail "$name: the cursor shows while the program runs"
  kill -s "$name" "$PROGRAM_PID"
  wait_until "$name: the program to end" have_ended || return 1
  expect_eq "$name: the exit status" "$((128 + number))" "$(< "$ENDED")"
  expect_eq "$name: the terminal's modes after the end" "$(< "$BEFORE")" "$(< "$AFTER")"
  cursor_shown || fail "$name: the cursor is hidden after the end"
  main_screen_up || fail "$name: the last picture is gone"
}
end_by TERM 15
end_by HUP 1
end_by INT 2
end_by SEGV 11

# Started with the signals ignored: SIGTERM changes nothing, and Q still ends the program.
step "SIGTERM to a program started with it ignored"
rm -f "$BEFORE" "$AFTER" "$ENDED"
start_program 80 25 "$RUN" bash -c "$(wrapped "trap '' INT HUP TERM;")"
if wait_for_main_screen && wait_for_program_pid; then
  tty=$(pane_tty)
  kill -s TERM "$PROGRAM_PID"
  kill -s HUP "$PROGRAM_PID"
  kill -s INT "$PROGRAM_PID"
  # Nothing is to happen: a pause, then a look.
  sleep 0.5
  process_gone "$PROGRAM_PID" && fail "ignored signals ended the program"
  tty_raw "$tty" || fail "after ignored signals the terminal is no longer in raw mode"
  main_screen_up || fail "after ignored signals the picture is gone"
  tm send-keys q
  wait_for_row 22 "Exit to DOS?" "Q to ask [Exit to DOS?]"
  tm send-keys Enter
  wait_until "the program to end after Enter" have_ended
  expect_eq "the exit status after Q" "0" "$(< "$ENDED")"
fi

# Stopped from outside and continued from the shell: SIGSTOP, which the program never sees, and
# SIGTSTP, whose handler puts the terminal back before the stop. The shell's job control puts
# its own modes on the terminal meanwhile; the window is cleared before the job goes on.
main_screen_gone() { ! main_screen_up; }
stopped_line() { has_line '\[1\]\+ +Stopped.*VELLOBOX\.EXE.*'; }
stop_and_continue() {
  local name=$1 tty
  start_shell 80 25 "$RUN"
  tty=$(pane_tty)
  tm send-keys "./VELLOBOX.EXE; echo status=\$?" Enter
  wait_for_main_screen || return 1
  wait_for_program_pid || return 1
  kill -s "$name" "$PROGRAM_PID"
  wait_until "$name: the shell to tell the job stopped" stopped_line || return 1
  tm send-keys "clear" Enter
  wait_until "$name: the window cleared" main_screen_gone || return 1
  tm send-keys "fg" Enter
  wait_until "$name: raw mode again after fg" tty_raw "$tty" || return 1
  wait_for_main_screen || return 1
  tm send-keys q
  wait_for_row 22 "Exit to DOS?" "$name: Q after the stop to ask [Exit to DOS?]" || return 1
  tm send-keys Enter
  wait_until "$name: the program to end after Enter" process_gone "$PROGRAM_PID" || return 1
  # The stop ended the command list: the status is asked for on its own.
  tm send-keys "echo status=\$?" Enter
  wait_for_line "status=0" "$name: the program's status 0" || return 1
}
stop_and_continue STOP
stop_and_continue TSTP

# Keys come from the terminal whatever the standard input is: a pipe whose writer has gone, or
# /dev/null, changes nothing.
for input in "true |" "< /dev/null"; do
  step "the program started with its standard input: $input"
  if [[ $input == "true |" ]]; then
    start_program 80 25 "$RUN" bash -c 'true | ./VELLOBOX.EXE'
  else
    start_program 80 25 "$RUN" bash -c './VELLOBOX.EXE < /dev/null'
  fi
  wait_for_main_screen && quit_program
done

# The terminal goes without a SIGHUP reaching the program, which runs in a session of its own:
# its window is closed, and the program ends.
step "the program in a session of its own, its window closed"
start_program 80 25 "$RUN" setsid ./VELLOBOX.EXE
if wait_for_main_screen && wait_for_program_pid; then
  tm kill-pane
  wait_until "the program to end once its terminal is gone" process_gone "$PROGRAM_PID"
fi

finish_test
