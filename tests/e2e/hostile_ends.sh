#!/usr/bin/env bash
# The ends a hostile world brings, and no card lost at any of them: two sessions hung up together
# in one directory keep a rescue file each; every signal whose default ends the program restores
# the terminal, keeps the cards and ends by that signal; the line being typed at a hang-up is
# kept; a SIGTERM while a printout command holds the program up for 30 s keeps the card in the
# editor; a start directory whose ten rescue names are taken sends the rescue to the state
# directory, never over a file there, and the next start names it with its path; no memory left
# keeps the cards and says so; a file-size limit makes Save fail with its message; a full store
# of 1001 cards saved loads back whole; Save asks before it overwrites a file it cannot read. And
# no freeze: C on a card whose first line is a megabyte lists its numbers at once, and keys typed
# during an alert leave the program idle.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

# About twenty sessions, a few of them on 999 cards: longer than the usual watchdog allows in the
# sanitizer build beside the other tests (ctest waits longer too, CMakeLists.txt).
restart_watchdog 150

export XDG_STATE_HOME=$WORK/state
STATE_DIR=$WORK/state/vellobox
gone() { ! kill -0 "$1" 2> /dev/null; }
# cards_in FILE: the number of cards a file holds (its empty lines).
cards_in() { grep -c $'^\r$' "$1" 2> /dev/null || echo 0; }
rescues() { compgen -G "$RUN/VBRESC*.VLX" | wc -l; }
leftovers() { compgen -G "$RUN/.vellobox-*" | wc -l; }
# holds FILE TEXT: the file holds the text.
holds() { grep -qF -- "$2" "$1" 2> /dev/null; }
clear_rescues() { rm -f "$RUN"/VBRESC*.VLX; rm -rf "$STATE_DIR"; }
card_file "$RUN/BIG.VLX" 999 Card

# ---------------------------------------------------------------------------------------------
step "two sessions hung up together in one directory"
# Each on 999 cards and one of its own, so that both rescues are written at the same time.
for round in 1 2 3; do
  clear_rescues
  start_program 80 25 "$RUN" ./VELLOBOX.EXE BIG
  wait_for_row 22 "Welcome to VELLOBOX." "the first session's welcome" || break
  add_card "Ann of round $round" || break
  tm new-window -d -c "$RUN" bash -c './VELLOBOX.EXE BIG; sleep 60'
  tm select-window -t :1
  wait_for_row 22 "Welcome to VELLOBOX." "the second session's welcome" || break
  add_card "Bob of round $round" || break
  first=$(find_program_pid "$(tm display-message -p -t :0 '#{pane_pid}')")
  second=$(find_program_pid "$(tm display-message -p -t :1 '#{pane_pid}')")
  tm kill-server
  wait_until "the first session to end" gone "$first"
  wait_until "the second session to end" gone "$second"
  expect_eq "round $round: rescue files" "2" "$(rescues)"
  ann=$(grep -lF "Ann of round $round" "$RUN"/VBRESC*.VLX | head -1)
  bob=$(grep -lF "Bob of round $round" "$RUN"/VBRESC*.VLX | head -1)
  [[ -n $ann && -n $bob && $ann != "$bob" ]] ||
    fail "round $round: the two sessions' cards are not in two files ($ann, $bob)"
  for file in "$ann" "$bob"; do
    [[ -n $file ]] && expect_eq "round $round: cards in $file" 1000 "$(cards_in "$file")"
  done
  expect_eq "round $round: half-written files left" 0 "$(leftovers)"
done
clear_rescues

# ---------------------------------------------------------------------------------------------
# The signals the program did not catch before. The real-time one is SIGRTMIN + 3.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigtrap=0:handle_abort=0"
export ASAN_OPTIONS
BEFORE=$WORK/before
AFTER=$WORK/after
ENDED=$WORK/ended
wrapped() {
  printf 'ulimit -c 0; stty -g > %q; %s ./VELLOBOX.EXE; s=$?;' "$BEFORE" "${1-}"
  printf ' stty -g > %q; echo $s > %q.new; mv %q.new %q; exec sleep 60' \
    "$AFTER" "$ENDED" "$ENDED" "$ENDED"
}
have_ended() { [[ -s $ENDED ]]; }
for signal in USR1 USR2 PIPE XCPU VTALRM PROF SYS TRAP PWR STKFLT ALRM RTMIN+3 QUIT; do
  step "SIG$signal with a new card"
  rm -f "$BEFORE" "$AFTER" "$ENDED"
  clear_rescues
  start_program 80 25 "$RUN" bash -c "$(wrapped)"
  wait_for_main_screen || break
  add_card "Kept at SIG$signal" || break
  wait_for_program_pid || break
  number=$(kill -l "$signal")
  kill -s "$signal" "$PROGRAM_PID"
  wait_until "SIG$signal: the program to end" have_ended || break
  expect_eq "SIG$signal: the exit status" "$((128 + number))" "$(< "$ENDED")"
  expect_eq "SIG$signal: the terminal's modes after the end" "$(< "$BEFORE")" "$(< "$AFTER")"
  cursor_shown || fail "SIG$signal: the cursor is hidden after the end"
  holds "$RUN/VBRESCUE.VLX" "Kept at SIG$signal" || fail "SIG$signal: the card was not kept"
done
clear_rescues

# ---------------------------------------------------------------------------------------------
step "a hang-up while a line is typed"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
tm send-keys a
wait_for_row 16 "$EDITOR_TITLE" "A to open the card editor"
tm send-keys -l "Typed in full"
tm send-keys Enter
tm send-keys -l "Typed in part"
wait_for_row 8 "Typed in part" "the second line on the screen"
pid=$(pane_program_pid)
tm kill-server
wait_until "the program to end after the hang-up" gone "$pid"
printf 'Typed in full\r\nTyped in part\r\n\r\n' > "$WORK/expected"
cmp -s "$WORK/expected" "$RUN/VBRESCUE.VLX" || fail "the card with the line being typed was not kept"
clear_rescues

# ---------------------------------------------------------------------------------------------
step "SIGTERM while a printout command holds the program up"
rm -f "$BEFORE" "$AFTER" "$ENDED"
start_program 80 25 "$RUN" bash -c "$(wrapped "VELLOBOX_LPT1='|sleep 30'")"
wait_for_main_screen
tm send-keys a
wait_for_row 16 "$EDITOR_TITLE" "A to open the card editor"
tm send-keys -l "Printed slowly"
tm send-keys M-p
wait_for_row 22 "Printing . . ." "Alt+P to print"
wait_for_program_pid
sent_us=${EPOCHREALTIME/./}
kill -TERM "$PROGRAM_PID"
wait_until "the program to end within the overdue wait" have_ended
echo "the program ended $(((${EPOCHREALTIME/./} - sent_us) / 1000)) ms after SIGTERM"
expect_eq "the exit status after SIGTERM" "143" "$(< "$ENDED")"
expect_eq "the terminal's modes after the end" "$(< "$BEFORE")" "$(< "$AFTER")"
holds "$RUN/VBRESCUE.VLX" "Printed slowly" || fail "the card in the editor was not kept"
clear_rescues

# ---------------------------------------------------------------------------------------------
step "a start directory whose ten rescue names are taken"
# Rescue files of earlier sessions that nobody loaded back, in the program's record as an
# earlier version wrote it: the device, inode, size and stamp of each, then its path.
mkdir -p "$STATE_DIR"
for name in VBRESCUE VBRESCU1 VBRESCU2 VBRESCU3 VBRESCU4 VBRESCU5 VBRESCU6 VBRESCU7 VBRESCU8 \
  VBRESCU9; do
  printf 'Earlier %s\r\n\r\n' "$name" > "$RUN/$name.VLX"
  stat -c '%d %i %s %.9Y %n' "$RUN/$name.VLX" | sed 's/\([0-9]\)\.\([0-9]\)/\1 \2/'
done > "$STATE_DIR/rescues"
printf 'Not a rescue\r\n\r\n' > "$STATE_DIR/VBRESCUE.VLX"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
add_card "The eleventh"
pid=$(pane_program_pid)
tm kill-server
wait_until "the program to end after the hang-up" gone "$pid"
for name in VBRESCUE VBRESCU1 VBRESCU2 VBRESCU3 VBRESCU4 VBRESCU5 VBRESCU6 VBRESCU7 VBRESCU8 \
  VBRESCU9; do
  holds "$RUN/$name.VLX" "Earlier $name" || fail "$name.VLX was written over"
done
holds "$STATE_DIR/VBRESCUE.VLX" "Not a rescue" || fail "the state directory's file was written over"
holds "$STATE_DIR/VBRESCU1.VLX" "The eleventh" || fail "the eleventh rescue is not in the state directory"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_row 22 "Cards of an interrupted session were kept in C:" "the notice with the path"
expect_match "the notice names the state directory's file" 'C:.*VBRESCU1\.VLX\. ' "$(row 22)"
quit_program
clear_rescues

# ---------------------------------------------------------------------------------------------
step "no memory left during a merge"
if grep -qa __asan_init "$RUN/VELLOBOX.EXE"; then
  echo "the sanitizer build reserves address space of its own: the memory limit is not tried"
else
  { printf 'Huge\r\n'; head -c 100000000 /dev/zero | tr '\0' x; printf '\r\n\r\n'; } > "$RUN/HUGE.VLX"
  start_program 80 25 "$RUN" ./VELLOBOX.EXE
  wait_for_main_screen
  wait_for_program_pid
  peak=$(awk '/^VmPeak:/ { print $2 }' "/proc/$PROGRAM_PID/status")
  quit_program
  start_shell 80 25 "$RUN"
  tm send-keys "(ulimit -v $((peak + 60000)); ./VELLOBOX.EXE); echo status=\$?" Enter
  wait_for_main_screen
  add_card "Kept without memory"
  choose_in_file_box m "MERGE FILE" " HUGE.VLX"
  WAIT_SECONDS=20 wait_for_line "status=1" "the end with status 1"
  # The line is longer than the window: its start, and the file it names.
  wait_for_text "VELLOBOX ran out of memory; its cards are kept in" "the message of what was kept"
  wait_for_text "RUN/VBRESCUE.VLX" "the rescue file named in the message"
  holds "$RUN/VBRESCUE.VLX" "Kept without memory" || fail "the cards were not kept"
  rm -f "$RUN/HUGE.VLX"
fi
clear_rescues

# ---------------------------------------------------------------------------------------------
step "Save under a file-size limit"
start_shell 80 25 "$RUN"
tm send-keys "(ulimit -f 40; ./VELLOBOX.EXE BIG); echo status=\$?" Enter
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after loading BIG.VLX"
choose_in_file_box s "SAVE FILE" "*  NEW FILE  *"
wait_for_row 22 "Enter new filename:" "Enter on the new-file entry to ask for a name"
tm send-keys -l "limited"
tm send-keys Enter
wait_for_row 22 "Error detected: Save Cancelled . . ." "the save to fail with its message"
wait_until "the file box to close" box_title_is ""
expect_eq "half-written files left" 0 "$(leftovers)"
[[ -s $RUN/LIMITED.VLX ]] && fail "a part of the store was saved"
tm send-keys q
wait_for_row 22 "Exit to DOS?" "Q to ask [Exit to DOS?]"
tm send-keys Enter
wait_for_line "status=0" "the program to end with status 0"
rm -f "$RUN/LIMITED.VLX"

# ---------------------------------------------------------------------------------------------
step "a full store saved and loaded back"
start_program 80 25 "$RUN" ./VELLOBOX.EXE BIG
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after loading BIG.VLX"
add_card "Zz one"
add_card "Zz two"
expect_eq "a full store" "1001" "$(status_value 18)"
save_new_file full
choose_in_file_box l "LOAD FILE" " FULL.VLX"
wait_until "FULL.VLX loaded" eval '[[ $(path_value) == *FULL.VLX ]]'
wait_for_exact_row 22 "$FRAME_BOTTOM" "the load to end without a message"
expect_eq "the cards loaded back" "1001" "$(status_value 18)"
quit_program
expect_eq "cards in the saved file" 1001 "$(cards_in "$RUN/FULL.VLX")"
{ cat "$RUN/FULL.VLX"; printf 'One more\r\n\r\n'; } > "$RUN/MORE.VLX"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
choose_in_file_box l "LOAD FILE" " MORE.VLX"
wait_for_row 22 "Card limit reached, rest of file not read..." "the limit's message"
expect_eq "the cards of a file of 1002" "1001" "$(status_value 18)"
rm -f "$RUN/FULL.VLX" "$RUN/MORE.VLX"

# ---------------------------------------------------------------------------------------------
step "Save onto a file that cannot be read"
if ! another_user; then
  echo "setpriv is not installed: the unreadable file is not tried as another user"
else
  OWN=$WORK/own
  mkdir -p "$OWN"
  cp "$RUN/VELLOBOX.EXE" "$OWN/"
  printf 'Old card\r\n\r\n' > "$OWN/SECRET.VLX"
  chmod 755 "$WORK"
  if ((${#as_user[@]})); then chown -R nobody:nogroup "$OWN"; fi
  chmod 200 "$OWN/SECRET.VLX"
  start_program 80 25 "$OWN" "${as_user[@]}" ./VELLOBOX.EXE
  wait_for_main_screen
  add_card "New card"
  choose_in_file_box s "SAVE FILE" " SECRET.VLX"
  wait_for_row 22 "Overwrite SECRET.VLX? (Y/N)" "the overwrite question"
  tm send-keys n
  wait_until "N to close the file box" box_title_is ""
  chmod 600 "$OWN/SECRET.VLX"
  holds "$OWN/SECRET.VLX" "Old card" || fail "the unreadable file was replaced"
  chmod 200 "$OWN/SECRET.VLX"
  quit_program
fi

# ---------------------------------------------------------------------------------------------
step "C on a card whose first line is a megabyte"
{
  printf 'Long (555) 123-4567 '
  head -c 1048576 /dev/zero | tr '\0' a
  printf '\r\n\r\n'
} > "$RUN/LONG.VLX"
start_program 80 25 "$RUN" ./VELLOBOX.EXE LONG
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after loading LONG.VLX"
tm send-keys c
wait_for_row 22 "<Enter>=dial, <SPACE>=call codes, <Esc>=cancel" "C to list the numbers at once"
expect_eq "the numbers of the long line" "(555) 123-4567|123-4567" "$(card_text 2)|$(card_text 3)"
tm send-keys Escape
dialler_closed() { ! row_has 22 "<Enter>=dial"; }
wait_until "Esc to close the dialler" dialler_closed
quit_program
rm -f "$RUN/LONG.VLX"

# ---------------------------------------------------------------------------------------------
step "keys typed during an alert"
printf 'no line end here' > "$RUN/BAD.VLX"
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
wait_for_program_pid
choose_in_file_box l "LOAD FILE" " BAD.VLX"
wait_for_row 22 "Not valid" "the alert of a file that is not valid"
before=$(cpu_ticks "$PROGRAM_PID")
# A key waits for the alert to end; before, the alert spun a core as long as one waited.
tm send-keys Down
alert_over() { ! row_has 22 "Not valid"; }
wait_until "the alert to end" alert_over
after=$(cpu_ticks "$PROGRAM_PID")
echo "the alert with a key waiting took $((after - before)) ticks of processor time"
# A spinning alert takes every tick of its 3 s; a sleeping one next to none.
((after - before < 100)) || fail "the alert spun with a key waiting: $((after - before)) ticks"
quit_program

finish_test
