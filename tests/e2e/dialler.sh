#!/usr/bin/env bash
# The dialler against a pseudo-terminal standing in for the modem, whose far side the test
# reads: C lists the numbers of "Smith (555) 123-4567"; Enter dials the first, the next key
# hangs up, the second entry dials without the area code; the calling codes are written into
# VELLOBOX.EXE only when they change, and the next start reads them back; DEFAULT brings back the
# built-in codes; a port that does not exist gives the not-ready error and the dialler stays open.
# The second argument is the modem program (pty_modem).
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

MODEM=${2:?usage: $0 VELLOBOX.EXE PTY_MODEM}
"$MODEM" "$WORK/port" "$WORK/modem.log" 55 > "$WORK/modem.out" 2>&1 &
MODEM_PID=$!
stop_modem() { kill "$MODEM_PID" 2> /dev/null; wait "$MODEM_PID" 2> /dev/null; }
CLEANUP_HOOKS+=(stop_modem)
port_known() { [[ -s $WORK/port ]]; }
wait_until "the modem's port" port_known || { cat "$WORK/modem.out"; finish_test; }
PORT=$(head -1 "$WORK/port")

DIAL_HELP="<Enter>=dial, <SPACE>=call codes, <Esc>=cancel"
HANGUP_HELP="<Enter>=hangup, <SPACE>=exit codes, <Esc>=cancel"
# What the modem has received, with CR and LF shown as \r and \n.
modem_log() { sed -e 's/\r/\\r/g' "$WORK/modem.log" | awk 'BEGIN{ORS="\\n"} {print}'; }
# expect_modem WHAT LINES: waits until the modem has received exactly these lines so far.
expect_modem() {
  local want=$2
  received() { [[ $(modem_log) == "$want" ]]; }
  wait_until "$1" received || echo "  the modem received: [$(modem_log)]"
}
exe_record() { grep -a -o 'DATA10[ -~]\{40\}' "$RUN/VELLOBOX.EXE"; }
run_program() {
  start_program 80 25 "$RUN" env VELLOBOX_COM1="$PORT" \
    VELLOBOX_COM2=/dev/vellobox-no-such-port ./VELLOBOX.EXE
  wait_for_main_screen
}
open_dialler() {
  tm send-keys c
  wait_for_row 22 "$DIAL_HELP" "C to open the dialler" || return 1
  expect_eq "the card's numbers" "(555) 123-4567|123-4567|" \
    "$(card_text 2)|$(card_text 3)|$(card_text 4)"
}

run_program
add_card "Smith (555) 123-4567"
open_dialler
expect_eq "the card's first line above them" "Smith (555) 123-4567" "$(card_text 0)"
tm send-keys Enter
wait_for_row 22 "$HANGUP_HELP" "Enter to dial"
expect_modem "the first entry dialled" 'ATL3M1S11=75H1DT555-123-4567\r\n'
tm send-keys Enter
wait_for_row 22 "$DIAL_HELP" "Enter to hang up"
expect_modem "the hang-up" 'ATL3M1S11=75H1DT555-123-4567\r\nATH0\r\n'
expect_eq "the dialler stays open on its list" "123-4567" "$(card_text 3)"
tm send-keys Down
wait_until "Down to reach the second entry" eval '[[ $(pointer_row) == 3 ]]'
tm send-keys Enter
wait_for_row 22 "$HANGUP_HELP" "Enter to dial the second entry"
expect_modem "the second entry dialled" \
  'ATL3M1S11=75H1DT555-123-4567\r\nATH0\r\nATL3M1S11=75H1DT123-4567\r\n'
tm send-keys Escape
wait_for_row 22 "$DIAL_HELP" "Esc to hang up"
: > "$WORK/modem.log"

# Codes that do not change are not written; new ones are.
before=$(stat -c '%i %Y' "$RUN/VELLOBOX.EXE")
tm send-keys Space
wait_for_row 22 "Edit calling codes:" "Space to open the calling codes"
tm send-keys -l DEFAULT
tm send-keys Enter
wait_for_row 22 '"AT L3 M1 S11=75 H1 DT' "DEFAULT to bring back the built-in codes"
tm send-keys Enter
wait_for_row 22 "$HANGUP_HELP" "Enter to keep the codes and dial"
expect_eq "unchanged codes are not written" "$before" "$(stat -c '%i %Y' "$RUN/VELLOBOX.EXE")"
tm send-keys Enter
wait_for_row 22 "$DIAL_HELP" "Enter to hang up"
tm send-keys Space
wait_for_row 22 "Edit calling codes:" "Space to open the calling codes again"
tm send-keys -l "atx1 "
tm send-keys Enter
wait_for_row 22 "$HANGUP_HELP" "Enter to save the new codes and dial"
expect_eq "the new codes in VELLOBOX.EXE" "DATA10ATX1 AT L3 M1 S11=75 H1 DT              " \
  "$(exe_record)"
expect_modem "dialled with the new codes" \
  'ATL3M1S11=75H1DT123-4567\r\nATH0\r\nATX1ATL3M1S11=75H1DT123-4567\r\n'
tm send-keys Enter
wait_for_row 22 "$DIAL_HELP" "Enter to hang up"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to leave the dialler"
tm send-keys q Enter
wait_for_exit

# The next start reads the codes back; DEFAULT writes the built-in ones again.
run_program
add_card "Smith (555) 123-4567"
open_dialler
tm send-keys Space
wait_for_row 22 '"ATX1 AT L3 M1 S11=75 H1 DT' "the codes of the last run"
tm send-keys -l default
tm send-keys Enter
wait_for_row 22 '"AT L3 M1 S11=75 H1 DT ' "default to bring back the built-in codes"
tm send-keys Enter
wait_for_row 22 "$HANGUP_HELP" "Enter to save the built-in codes and dial"
expect_eq "the built-in codes in VELLOBOX.EXE" "DATA10AT L3 M1 S11=75 H1 DT                   " \
  "$(exe_record)"
tm send-keys Enter
wait_for_row 22 "$DIAL_HELP" "Enter to hang up"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to leave the dialler"

# COM2 does not exist: the error, and the dialler stays open for another try.
tm send-keys C-s
wait_for_row 22 "Enter modem COM: port (1-9):" "Ctrl+S to ask for the port"
tm send-keys 2
wait_for_exact_row 22 "$FRAME_BOTTOM" "the port to be set"
open_dialler
tm send-keys Enter
wait_for_row 22 "Error detected: COM2: not ready..." "Enter to fail on COM2"
wait_for_row 22 "$DIAL_HELP" "the dialler to offer another try"
expect_eq "the dialler stays open" "(555) 123-4567" "$(card_text 2)"
tm send-keys Escape
wait_for_row 16 "$MENU_CAPTION" "Esc to leave the dialler"
tm send-keys q Enter
wait_for_exit
expect_eq "exit status" "0" "$(program_status)"
finish_test
