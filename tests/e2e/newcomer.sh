#!/usr/bin/env bash
# The vellobox command as a newcomer first tries it, from the source tree's command on the built
# programs: started in a directory of cards it shows that directory (PATH, the file box, Save)
# and leaves no program there; a name of a file not made yet starts empty under that name and
# says "New file"; a vCard file is imported into the cards in memory, unsaved, named after it;
# a directory becomes current; a setting goes into the user's copy of the program; --help
# describes the command and the manual lists no option it refuses.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

COMMAND=$(cd "$(dirname "$0")/../../packaging" && pwd)/vellobox
EXCHANGE=$(dirname "$BUILT_EXE")/vellobox-exchange
[[ -x $EXCHANGE ]] || { fail "no exchange program at $EXCHANGE"; finish_test; }
# The installed programs, as the package puts them side by side.
LIB=$WORK/lib
mkdir "$LIB"
cp "$BUILT_EXE" "$LIB/VELLOBOX.EXE"
cp "$EXCHANGE" "$LIB/vellobox-exchange"
HOME_DIR=$WORK/home
CARDS=$WORK/cards
mkdir -p "$HOME_DIR" "$CARDS/sub"
card_file "$CARDS/FRIENDS.VLX" 5 Friend
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Baker;Tom;;;\r\nTEL;TYPE=CELL:555-0199\r\nEND:VCARD\r\n%s' \
  'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Jones\r\nEMAIL:ann@mail.example\r\nEND:VCARD\r\n' |
  sed 's/\\r\\n/\r\n/g' > "$CARDS/contacts.vcf"
before=$(ls -A "$CARDS" | paste -sd " ")

# The command outside a terminal, with nothing of this machine's environment.
bare_vellobox() {
  env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin VELLOBOX_PROGRAM="$LIB/VELLOBOX.EXE" "$COMMAND" "$@"
}
run_vellobox() {
  start_program 80 25 "$CARDS" env -i HOME="$HOME_DIR" TERM="$TERM" LANG=C.UTF-8 \
    PATH=/usr/bin:/bin VELLOBOX_PROGRAM="$LIB/VELLOBOX.EXE" "$COMMAND" "$@"
}

step "vellobox in a directory of cards"
run_vellobox
wait_for_main_screen
expect_eq "PATH" "$(path_of "$CARDS" UNNAMED.VLX)" "$(path_value)"
window_text | grep -qF "│ FRIENDS.VLX  " || fail "the file box does not list FRIENDS.VLX"
tm send-keys s
wait_for_row 5 "SAVE FILE" "S to open the Save box"
window_text | grep -qF "│ FRIENDS.VLX  " || fail "the Save box is not in the user's directory"
tm send-keys Escape
wait_until "Esc to leave the Save box" box_title_is ""
# A setting goes into the user's copy, not into anything of the user's directory.
tm send-keys C-s
wait_for_row 22 "Enter modem COM: port (1-9):" "Ctrl+S to open the serial port dialog"
tm send-keys 3
port_asked() { row_has 22 "Enter modem COM: port"; }
no_port_asked() { ! port_asked; }
wait_until "3 to store the serial port" no_port_asked
quit_program
grep -qa "DATA093" "$HOME_DIR/.local/share/vellobox/VELLOBOX.EXE" ||
  fail "the serial port was not stored in the user's copy"

step "vellobox new.vlx"
run_vellobox new.vlx
wait_for_main_screen
wait_for_row 22 " New file " "the message of a new file"
expect_eq "PATH of the new file" "$(path_of "$CARDS" NEW.VLX)" "$(path_value)"
expect_eq "the cards of a new file" "0" "$(status_value 18)"
quit_program

step "vellobox contacts.vcf"
run_vellobox contacts.vcf
wait_for_main_screen
wait_for_row 22 " 2 cards imported, not saved yet " "the import's message"
expect_eq "PATH of the imported cards" "$(path_of "$CARDS" CONTACTS.VLX)" "$(path_value)"
expect_eq "the cards imported" "2" "$(status_value 18)"
window_text | grep -qF "Baker, Tom  555-0199 [cell]" || fail "the imported card is not listed"
quit_program

step "vellobox sub"
run_vellobox sub
wait_for_main_screen
expect_eq "PATH in the directory named" "$(path_of "$CARDS/sub" UNNAMED.VLX)" "$(path_value)"
quit_program

expect_eq "the user's directory afterwards" "$before" "$(ls -A "$CARDS" | paste -sd " ")"
[[ -f $HOME_DIR/.local/share/vellobox/VELLOBOX.EXE ]] || fail "no copy of the program was made"

step "vellobox --help"
help=$(bare_vellobox --help)
expect_match "the help's first line" "^Usage: vellobox \[FILE \| DIRECTORY\]" "$(head -1 <<< "$help")"
grep -q "directory that holds VELLOBOX.EXE" <<< "$help" &&
  fail "the help tells the user to start from the program's directory"

# Every option the manual lists is one the command takes.
manual=$(dirname "$BUILT_EXE")/packaging/vellobox.1
[[ -f $manual ]] || fail "no manual page at $manual"
options=$(grep -oE '^\.B[IR]? \\-(\\-)?[a-z-]+' "$manual" | sed 's/^[^ ]* //; s/\\//g' | sort -u)
[[ -n $options ]] || fail "no option found in the manual"
for option in $options; do
  said=$(bare_vellobox "$option" < /dev/null 2>&1)
  grep -q "unknown option" <<< "$said" && fail "the manual lists $option, which vellobox refuses"
done

finish_test
