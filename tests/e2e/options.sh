#!/usr/bin/env bash
# The options through legacy keys, as tmux sends them: Ctrl+D, Ctrl+T, Ctrl+P and Ctrl+S open
# their dialogs; Ctrl+S then 3 rewrites the settings record inside the running program's own
# file, and the next start offers 3; an invalid time shows the error with the red border. An
# 82 x 27 window leaves one border cell all round the picture.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

start_program 82 27 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
plain_row_22=$FRAME_BOTTOM
tm send-keys Space
wait_for_exact_row 22 "$plain_row_22" "the start-up notice to go"

expect_eq "the border is black" "bg=0" "$(style 0 0 | cut -d' ' -f2)"

# dialog KEY PROMPT PROMPT_COLUMN FIELD_COLUMN WIDTH FIELD: the prompt at its place, the field
# of WIDTH cells matching the pattern FIELD.
dialog() {
  local key=$1 prompt=$2 prompt_column=$3 field_column=$4 width=$5 field=$6
  tm send-keys "$key"
  if wait_for_row 22 "$prompt" "$key to open its dialog [$prompt]"; then
    expect_eq "$key: the prompt" "$prompt" "$(text 22 "$prompt_column" ${#prompt})"
    expect_match "$key: the field" "^$field\$" "$(text 22 "$field_column" "$width")"
    # Black on light grey, the cursor cell on the first character in blinking bright white.
    expect_eq "$key: the field's cursor" "fg=15 bg=0 bold=0 blink=1" \
      "$(picture_style 22 "$field_column")"
    if ((width > 1)); then
      expect_eq "$key: the field is being edited" "fg=0 bg=7" \
        "$(picture_style 22 $((field_column + 1)) | cut -d' ' -f1,2)"
    fi
  fi
}
cancel() {
  tm send-keys Escape
  wait_for_exact_row 22 "$plain_row_22" "Esc to close the dialog"
  wait_for_row 17 "<A>dd entry" "the menu letters to come back after Esc"
}

# The date field shows the date the DATE field shows: read before and after the dialog opens,
# so that either matches should midnight pass between.
date_before=$(mdy_of "$(long_date)") || fail "no date in the DATE field: [$(long_date)]"
dialog C-d "Enter date (MM-DD-YYYY):" 23 48 10 "($date_before|$(mdy_of "$(long_date)"))"
cancel
# The time field shows the time of day; only its form is compared, as a second may pass.
dialog C-t "Enter time in 24 hour format:" 21 51 8 '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
cancel
dialog C-p "Enter printer LPT: port (1-9):" 24 55 1 1
cancel

# Ctrl+S then 3: the record in VELLOBOX.EXE becomes DATA0931 while the program runs.
expect_eq "the record as built" "1" "$(grep -c -a DATA0911 "$RUN/VELLOBOX.EXE")"
dialog C-s "Enter modem COM: port (1-9):" 25 54 1 1
tm send-keys 3
record_written() { grep -q -a DATA0931 "$RUN/VELLOBOX.EXE"; }
wait_until "Ctrl+S 3 to write DATA0931 into VELLOBOX.EXE" record_written
wait_for_exact_row 22 "$plain_row_22" "the confirmation to go"
expect_eq "one record, no old one" "0" "$(grep -c -a DATA0911 "$RUN/VELLOBOX.EXE")"
[[ -x $RUN/VELLOBOX.EXE ]] || fail "VELLOBOX.EXE lost its execute bits"

# An invalid time: the error on the message row and the border red, then both go away.
error="Error detected: Invalid Time Entered..."
tm send-keys C-t
wait_for_row 22 "Enter time in 24 hour format:" "C-t to open the time dialog"
tm send-keys 250000 Enter
if wait_for_row 22 "$error" "25:00:00 to show [$error]"; then
  border_red() { [[ $(style 0 0) == *"bg=1 "* ]]; }
  wait_until "the border to turn red" border_red
  expect_eq "the border below the picture" "bg=1" "$(style 26 81 | cut -d' ' -f2)"
  expect_eq "the border left of the picture" "bg=1" "$(style 13 0 | cut -d' ' -f2)"
  expect_eq "the picture keeps its black" "bg=0" "$(picture_style 0 0 | cut -d' ' -f2)"
  # The first letter: the blank before it shows no foreground of its own.
  expect_eq "the error is red" "fg=1" "$(picture_style 22 $((40 - ${#error} / 2)) | cut -d' ' -f1)"
  border_black() { [[ $(style 0 0) == *"bg=0 "* ]]; }
  wait_until "the border to turn black again" border_black
  wait_for_exact_row 22 "$plain_row_22" "the error to go"
fi

# The next start offers serial port 3.
tm send-keys q
wait_for_row 22 "Exit to DOS?" "Q to ask [Exit to DOS?]"
tm send-keys Enter
wait_for_exit
expect_eq "exit status" "0" "$(program_status)"
start_program 82 27 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
dialog C-s "Enter modem COM: port (1-9):" 25 54 1 3
cancel

finish_test
