#!/usr/bin/env bash
# The card editor as a user works with it in tmux: three cards added line by line and each
# sorted into place and selected, SIZE and CARDS following; a line captured with Alt+C and put
# in below another with Enter; a line removed with Alt+Del; Delete kept with N and done with
# Enter.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen

add_card "Mills, Ed"
add_card "Baker, Jo"
add_card "Jones, Ann" "1 High St" "Leeds"
wait_for_row 18 "CARDS: 3" "the third card to be counted"
expect_eq "the cards in their order" "Baker, Jo|Jones, Ann|Mills, Ed" \
  "$(card_text 0)|$(card_text 1)|$(card_text 2)"
expect_eq "the new card is selected" "1" "$(pointer_row)"
# 13 + 13 bytes of the one-line cards, 32 of the three lines.
expect_eq "SIZE" "58" "$(status_value 17)"

# Line 2 captured, put in below line 3; then line 3 removed.
tm send-keys e
wait_for_row 16 "$EDITOR_TITLE" "E to open the editor on the selected card"
expect_eq "line 1 on the top row" "Jones, Ann" "$(card_text 0)"
tm send-keys Down
wait_until "Down to reach line 2" eval '[[ $(pointer_row) == 2 ]]'
tm send-keys M-c
tm send-keys Down
wait_until "Down to reach line 3" eval '[[ $(pointer_row) == 3 ]]'
tm send-keys Enter
wait_for_row 10 "1 High St" "Enter to put the captured line in as line 4"
expect_eq "the lines after Enter" "1 High St|Leeds|1 High St|4" \
  "$(card_text 2)|$(card_text 3)|$(card_text 4)|$(pointer_row)"
tm send-keys Up
wait_until "Up to reach line 3" eval '[[ $(pointer_row) == 3 ]]'
tm send-keys M-DC
wait_for_row 9 "1 High St" "Alt+Del to remove line 3"
expect_eq "the lines after Alt+Del" "1 High St|1 High St|" \
  "$(card_text 2)|$(card_text 3)|$(card_text 4)"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to store the edited card"
expect_eq "SIZE after the edit" "62" "$(status_value 17)"

# Delete: N keeps the card, Enter deletes it and the cursor shows the card after it.
tm send-keys d
wait_for_row 22 "Delete this entry? (Y/N)" "D to ask"
tm send-keys n
wait_for_exact_row 22 "$FRAME_BOTTOM" "N to clear the question"
expect_eq "N keeps the card" "3" "$(status_value 18)"
tm send-keys d
wait_for_row 22 "Delete this entry? (Y/N)" "D to ask again"
tm send-keys Enter
wait_for_row 18 "CARDS: 2" "Enter to delete the card"
expect_eq "the cards left" "Baker, Jo|Mills, Ed|" "$(card_text 0)|$(card_text 1)|$(card_text 2)"
expect_eq "the cursor on the card that followed" "1" "$(pointer_row)"
expect_eq "SIZE after the delete" "26" "$(status_value 17)"

quit_program
finish_test
