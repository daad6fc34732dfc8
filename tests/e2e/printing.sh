#!/usr/bin/env bash
# Alt+P in the card editor prints the card on LPT1: to a file, exactly five blanks, the line's
# first 70 characters and CR LF for each line, the terminator line included; to a command that
# fails, the printer error with the red border, and the editor goes on with the card unchanged.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

LONG_LINE=$(repeat x 100)
PRINTOUT=$WORK/printout
start_program 80 25 "$RUN" env VELLOBOX_LPT1="$PRINTOUT" ./VELLOBOX.EXE
wait_for_main_screen
add_card "Baker, Jo" "$LONG_LINE"
tm send-keys e
wait_for_row 16 "$EDITOR_TITLE" "E to open the editor"
tm send-keys M-p
printed() { [[ -s $PRINTOUT ]] && [[ $(wc -c < "$PRINTOUT") -ge 101 ]]; }
wait_until "the printout in $PRINTOUT" printed
printf '     Baker, Jo\r\n     %s\r\n      \r\n' "$(repeat x 70)" > "$WORK/expected"
cmp -s "$WORK/expected" "$PRINTOUT" ||
  fail "the printout is not the printed form: $(od -c "$PRINTOUT" | head -20)"
wait_for_row 16 "$EDITOR_TITLE" "the editor to go on after printing"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to store the card"
expect_eq "SIZE unchanged by printing" "115" "$(status_value 17)"
tm send-keys q Enter
wait_for_exit

# A printer command that fails: the error, and the card as it was.
# 82 x 27 leaves a border cell round the picture, to see it turn red.
start_program 82 27 "$RUN" env VELLOBOX_LPT1='|false' ./VELLOBOX.EXE
wait_for_main_screen
add_card "Baker, Jo" "12 Elm St"
tm send-keys e
wait_for_row 16 "$EDITOR_TITLE" "E to open the editor"
tm send-keys M-p
error="Error detected: Printer not responding. . ."
if wait_for_row 22 "$error" "Alt+P to show [$error]"; then
  border_red() { [[ $(style 0 0) == *"bg=1 "* ]]; }
  wait_until "the border to turn red" border_red
fi
wait_for_exact_row 22 "$FRAME_BOTTOM" "the error to go"
wait_for_row 16 "$EDITOR_TITLE" "the editor to go on after the error"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to store the card"
expect_eq "the card unchanged" "Baker, Jo|24" "$(card_text 0)|$(status_value 17)"
tm send-keys q Enter
wait_for_exit
expect_eq "exit status" "0" "$(program_status)"
finish_test
