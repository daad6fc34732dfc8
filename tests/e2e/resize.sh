#!/usr/bin/env bash
# Resizing while the program runs: a window below 80 x 25 says what it needs while keys still
# reach the program,
# a larger one shows the picture centred in the black border, and back at 80 x 25 the whole
# picture is there again.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
tm send-keys Space
wait_for_exact_row 22 "$FRAME_BOTTOM" "the start-up notice to go"

# All rows but the clock's, and without the DATE value, which changes at midnight.
picture_rows() {
  local line r
  for r in $(seq 0 19); do row "$r"; echo; done
  line=$(row 21)
  echo "${line:0:14}${line:44}"
  for r in $(seq 22 24); do row "$r"; echo; done
}
picture=$(picture_rows)
frame_bottom=$(row 22)

resize() {
  tm resize-window -x "$1" -y "$2"
  place_picture "$1" "$2"
}

# Smaller: a notice of the size needed, centred, instead of a part of the picture.
resize 70 20
notice="VELLOBOX needs a window of 80 x 25; this one is 70 x 20."
wait_until "70 x 20 to show [$notice]" eval \
  '[[ $(window_row 10) == "$(printf "%*s" $(((70 - ${#notice}) / 2)) "")$notice"* ]]'
((FAILURES == 0)) || show_window
program_ended && fail "the program ended in a 70 x 20 window"
# Keys still reach the program: V shows the version line, seen once the window is large again.
tm send-keys v
resize 80 25
wait_for_row 22 "version 1.10" "V typed in the small window to show the version line"
tm send-keys Space
wait_for_exact_row 22 "$FRAME_BOTTOM" "the version line to go"

# Smaller still, then larger: centred, with black all round.
resize 30 8
sleep 0.3
resize 100 31
centred() { [[ $(window_row 25) == "$(printf '%10s' '')${frame_bottom}$(printf '%10s' '')" ]]; }
wait_until "100 x 31 to show the picture centred" centred
expect_eq "the border is black" "bg=0" "$(style 0 0 | cut -d' ' -f2)"
expect_eq "the border right of the picture" "bg=0" "$(style 15 95 | cut -d' ' -f2)"
expect_eq "the frame keeps its colour" "fg=6 bg=0" "$(picture_style 22 5 | cut -d' ' -f1,2)"

# Back to 80 x 25: the whole picture again.
resize 80 25
whole() { [[ $(picture_rows) == "$picture" ]]; }
wait_until "80 x 25 to show the whole picture again" whole ||
  diff <(echo "$picture") <(picture_rows)
program_ended && fail "the program ended while resized"

tm send-keys q
wait_for_row 22 "Exit to DOS?" "Q to ask [Exit to DOS?] after the resizes"
tm send-keys Enter
wait_for_exit
expect_eq "exit status" "0" "$(program_status)"

finish_test
