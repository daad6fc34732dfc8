#!/usr/bin/env bash
# A session that ends without Quit keeps the cards that differ from the last Load or Save in
# VBRESCUE.VLX in the start directory: after a hang-up (the terminal goes away) and after
# SIGTERM. The next start there says so, and the file loads back into the same cards. A Save
# before the hang-up, or a Quit, writes none; a start directory the user cannot write sends the
# file to the state directory; a full store is kept whole and the terminal is restored.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

# Six sessions, one of them on 999 cards: more than the usual watchdog allows in the sanitizer
# build beside the other tests (ctest waits longer too, CMakeLists.txt).
restart_watchdog 100

export XDG_STATE_HOME=$WORK/state
NOTICE="Cards of an interrupted session were kept in VBRESCUE.VLX."

gone() { ! kill -0 "$1" 2> /dev/null; }
# hang_up: the terminal goes away under the program (its tmux server is killed).
hang_up() {
  local pid
  pid=$(pane_program_pid) || { fail "no VELLOBOX.EXE process in the pane"; return 1; }
  tm kill-server
  wait_until "the program to end after the hang-up" gone "$pid"
}
# expect_file WHAT PATH CARD...: the file holds exactly those cards.
expect_file() {
  local what=$1 path=$2 block all=""
  shift 2
  for card in "$@"; do
    card_block block "$card"
    all+=$block
  done
  printf '%s' "$all" > "$WORK/expected"
  [[ -f $path ]] || { fail "$what: no $path"; return 1; }
  cmp -s "$WORK/expected" "$path" || fail "$what: $path holds $(wc -c < "$path") other bytes"
}

step "a hang-up with two new cards"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
add_card Bob
add_card Ann
hang_up
expect_file "after the hang-up" "$RUN/VBRESCUE.VLX" Ann Bob

step "the next start"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_row 22 "$NOTICE" "the start-up notice of the rescue file"
choose_in_file_box l "LOAD FILE" " VBRESCUE.VLX"
wait_until "the two cards loaded from VBRESCUE.VLX" eval '[[ $(status_value 18) == 2 ]]'
expect_eq "the first card loaded back" "Ann" "$(card_text 0)"
expect_eq "the second card loaded back" "Bob" "$(card_text 1)"
quit_program
rm -f "$RUN/VBRESCUE.VLX"

step "SIGTERM with a new card"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
add_card Cy
kill -TERM "$(pane_program_pid)"
wait_for_exit
expect_eq "the status after SIGTERM" "143" "$(program_status)"
expect_file "after SIGTERM" "$RUN/VBRESCUE.VLX" Cy
rm -f "$RUN/VBRESCUE.VLX"

step "a Save, then a hang-up"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
add_card Dee
save_new_file kept
hang_up
expect_file "the saved file" "$RUN/KEPT.VLX" Dee
[[ -e $RUN/VBRESCUE.VLX ]] && fail "a hang-up after a Save wrote a rescue file"

step "a Quit"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
add_card Eve
quit_program
[[ -e $RUN/VBRESCUE.VLX ]] && fail "a Quit wrote a rescue file"

step "a start directory the user cannot write"
if ! another_user; then
  echo "setpriv is not installed: the read-only start directory is not tried"
else
  LOCKED=$WORK/locked
  mkdir -p "$LOCKED" "$WORK/user-state"
  cp "$RUN/VELLOBOX.EXE" "$LOCKED/"
  chmod 755 "$WORK"
  if ((${#as_user[@]})); then chown nobody:nogroup "$WORK/user-state"; fi
  chmod 555 "$LOCKED"
  start_program 80 25 "$LOCKED" "${as_user[@]}" env XDG_STATE_HOME="$WORK/user-state" \
    ./VELLOBOX.EXE
  wait_for_main_screen
  add_card Fay
  hang_up
  expect_file "in the state directory" "$WORK/user-state/vellobox/VBRESCUE.VLX" Fay
  [[ -e $LOCKED/VBRESCUE.VLX ]] && fail "a rescue file in the read-only directory"
  chmod 755 "$LOCKED"
fi

step "a full store ended by SIGTERM"
card_file "$RUN/BIG.VLX" 999 Card
start_shell 80 25 "$RUN"
tm send-keys "stty -g > $WORK/modes-before; ./VELLOBOX.EXE BIG; stty -g > $WORK/modes-after" Enter
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after loading BIG.VLX"
add_card "Zz one"
add_card "Zz two"
expect_eq "a full store" "1001" "$(status_value 18)"
pid=$(pane_program_pid) || fail "no VELLOBOX.EXE process in the shell"
sent_us=${EPOCHREALTIME/./}
kill -TERM "$pid"
wait_until "the program to end after SIGTERM" gone "$pid"
took_ms=$(((${EPOCHREALTIME/./} - sent_us) / 1000))
echo "a full store was kept and the program ended $took_ms ms after SIGTERM"
wait_until "the shell to note the modes after the end" test -s "$WORK/modes-after"
expect_eq "the terminal's modes after SIGTERM" "$(cat "$WORK/modes-before")" \
  "$(cat "$WORK/modes-after")"
if [[ -f $RUN/VBRESCUE.VLX ]]; then
  expect_eq "cards in the rescue file" "1001" "$(grep -c $'^\r$' "$RUN/VBRESCUE.VLX")"
else
  fail "no rescue file of the full store"
fi

finish_test
