#!/usr/bin/env bash
# V shows the version line until a key; Esc and Q ask "Exit to DOS? (Y/N)  "; N goes back, Enter
# ends the program with status 0, leaving its picture on the terminal with the shell prompt
# below the frame, on row 23.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# Started from the private directory itself, whose path is short enough to be shown whole.
mv "$RUN/VELLOBOX.EXE" "$WORK/"
start_shell 80 25 "$WORK"
tm send-keys "./VELLOBOX.EXE; echo status=\$?" Enter
wait_for_main_screen
expect_eq "PATH value" "$(printf '%-30s' "$(dos_path "$WORK")\\UNNAMED.VLX")" "$(text 15 14 30)"

plain_row_22=$FRAME_BOTTOM
# clear_message WHAT: waits for the message row to be plain again.
clear_message() { wait_for_exact_row 22 "$plain_row_22" "$1"; }

# Any key first clears the start-up notice.
tm send-keys Space
clear_message "the start-up notice to go"

version='"VELLOBOX(tm)" version 1.10  (Press <SPACE> to continue)'
tm send-keys v
if wait_for_row 22 "$version" "V to show the version line"; then
  expect_eq "the version line starts at column 12" "$version" "$(text 22 12 56)"
  expect_eq "the version line is red" "fg=1" "$(picture_style 22 12 | cut -d' ' -f1)"
fi
tm send-keys Space
clear_message "the version line to go after a key"

question='Exit to DOS? (Y/N)'
ask() {
  tm send-keys "$1"
  if wait_for_row 22 "$question" "$1 to ask [$question]"; then
    # The question starts at column 30 and its answer field, pre-filled with Y, is column 49.
    expect_eq "$1: the question" "$question" "$(text 22 30 18)"
    expect_eq "$1: the answer field" "Y" "$(text 22 49 1)"
    expect_eq "$1: the menu letters are off" "-" "$(text 17 46 1)"
  fi
}

ask Escape
tm send-keys n
clear_message "N to take the question away"
wait_for_row 17 "<A>dd entry" "the menu to come back after N"
has_line "status=[0-9]+" && fail "N ended the program"

ask q
# Rows 0-21 as they stand at the question, without the clock's row and the DATE value, which go
# on.
picture_rows() {
  local line r
  for r in $(seq 0 19); do row "$r"; echo; done
  line=$(row 21)
  echo "${line:0:14}${line:44}"
}
picture=$(picture_rows)
tm send-keys Enter
if wait_for_line "status=[0-9]+" "Enter to end the program and the shell to print its status"
then
  # The picture stays; the shell goes on below the frame, on row 23.
  expect_eq "the picture stays" "$picture" "$(picture_rows)"
  expect_eq "the message row is clear" "$plain_row_22" "$(row 22)"
  expect_eq "the shell goes on on row 23" "status=0" "$(row 23 | sed 's/ *$//')"
  wait_for_row 24 '$' "the shell's prompt on row 24"
fi

# The shell works normally again: the terminal modes are back.
tm send-keys "stty -a | tr ' ' '\n' | grep -x -e icanon -e echo -e isig | tr '\n' ' '; echo" Enter
wait_for_text "icanon echo" "stty to show icanon and echo: the terminal modes restored"

finish_test
