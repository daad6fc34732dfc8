#!/usr/bin/env bash
# What the program says while it works is on the screen while the work goes on, when the disk,
# the printer or the modem holds it up: strace slows the reads of one address file, the writes
# to the printer and the modem (files standing in for them) and the flushes of a save, and each
# message must show while its slowed step runs. "Loading: " and "Merging: " with CARDS
# counting up, "Saving: ", "Printing . . ." and "Calling: 555-123-4567 . . .".
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

command -v strace > /dev/null || { echo "SKIP: strace is not installed"; exit 77; }
strace -f -o /dev/null -e inject=getpid:delay_exit=1000 true 2> /dev/null ||
  { echo "SKIP: strace cannot trace here (ptrace refused)"; exit 77; }

# Each slowed call takes this long: far longer than the program's interval of sending, and than
# the time the test takes to look at the window.
DELAY_US=800000
WAIT_SECONDS=15

# 30 cards of about 200 bytes: two reads of 4096 bytes, so that CARDS stands between 0 and 30
# while the second read is held up.
card_file "$RUN/SLOW.VLX" 30 Slow
PRINTER=$WORK/printer
MODEM=$WORK/modem
: > "$PRINTER"
: > "$MODEM"
card_value() { status_value 18; }
# The leak check of the sanitizer build cannot run under a tracer.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
counting() { local n; n=$(card_value) && [[ $n =~ ^[0-9]+$ ]] && ((n > 0 && n < $1)); }

step "a load and a merge of a file whose reads are slow"
start_program 80 25 "$RUN" strace -f -o /dev/null -P "$RUN/SLOW.VLX" \
  -e inject=read:delay_exit=$DELAY_US \
  env VELLOBOX_LPT1="$PRINTER" VELLOBOX_COM1="$MODEM" ./VELLOBOX.EXE
wait_for_main_screen
choose_in_file_box l "LOAD FILE" " SLOW.VLX"
wait_for_row 22 'Loading: "SLOW.VLX"' "the Loading message while the file is read"
wait_until "CARDS counting up while the file is read" counting 30
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after the load"
expect_eq "the cards loaded" "30" "$(card_value)"
choose_in_file_box m "MERGE FILE" " SLOW.VLX"
wait_for_row 22 'Merging: "SLOW.VLX"' "the Merging message while the file is read"
merging() { local n; n=$(card_value) && [[ $n =~ ^[0-9]+$ ]] && ((n > 30 && n < 60)); }
wait_until "CARDS counting up from 30 while the file is merged" merging
wait_for_row 22 "Delete 30 duplicate records ? (Y/N)" "the question of the duplicates"
tm send-keys Enter
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after the merge"

step "printing to a printer whose writes are slow"
quit_program
start_program 80 25 "$RUN" strace -f -o /dev/null -P "$PRINTER" -P "$MODEM" \
  -e inject=write:delay_exit=$DELAY_US \
  env VELLOBOX_LPT1="$PRINTER" VELLOBOX_COM1="$MODEM" ./VELLOBOX.EXE
wait_for_main_screen
add_card "Smith (555) 123-4567" "12 Elm St"
tm send-keys e
wait_for_row 16 "$EDITOR_TITLE" "E to open the editor"
tm send-keys M-p
wait_for_row 22 "Printing . . ." "Printing while the printer takes the card"
wait_for_row 16 "$EDITOR_TITLE" "the editor back after printing"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to store the card"

step "calling through a modem whose writes are slow"
tm send-keys c
wait_for_row 22 "<Enter>=dial" "C to open the dialler"
tm send-keys Enter
wait_for_row 22 "Calling: 555-123-4567 . . ." "the Calling message while the modem takes the line"
wait_for_row 22 "<Enter>=hangup" "the call on"
tm send-keys Enter
wait_for_row 22 "<Enter>=dial" "the hang-up"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to leave the dialler"
quit_program

step "a save whose flushes to the disk are slow"
start_program 80 25 "$RUN" strace -f -o /dev/null -e trace=fsync \
  -e inject=fsync:delay_exit=$DELAY_US ./VELLOBOX.EXE
wait_for_main_screen
add_card "Baker, Jo" "12 Elm St"
choose_in_file_box s "SAVE FILE" "*  NEW FILE  *"
wait_for_row 22 "Enter new filename:" "Enter on the new-file entry to ask for a name"
tm send-keys -l -- "saved"
tm send-keys Enter
wait_for_row 22 "Saving: SAVED.VLX" "the Saving message while the file is flushed"
wait_until "the save to end" box_title_is ""
card_block SAVED_CARD "Baker, Jo" "12 Elm St"
printf '%s' "$SAVED_CARD" > "$WORK/expected"
cmp -s "$WORK/expected" "$RUN/SAVED.VLX" || fail "the saved file: $(od -c "$RUN/SAVED.VLX" | head)"
quit_program
finish_test
