#!/usr/bin/env bash
# One session of the program for the engine tests, with a terminal type forced: the program in a
# tmux window of exactly 80 x 25 with that TERM in its environment, every byte it writes to its
# terminal copied by tmux (pipe-pane) into a file. At each screen the engines compare (after the
# start, a list scrolled past its eighth card, the card editor, an error and its alert, the
# date dialog of the options) the test writes tmux's capture of the pane with its colours, and a
# mark into the pane's terminal between the program's own writes: ESC _ "vellobox picture NAME"
# ESC \, which tmux takes for a pane title and the other engines' readers cut the bytes at. What
# the screens show is judged afterwards, engine by engine (engine_pictures.sh); this test fails
# only when the session cannot be driven.
#
#     engine_session.sh VELLOBOX.EXE TERM OUT_DIR PICTURE_COMPARE PICTURES_DIR
#
# OUT_DIR receives raw (the bytes with the marks) and tmux-NAME.sgr for each screen.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

TERM_UNDER_TEST=${2:?usage: $0 VELLOBOX.EXE TERM OUT_DIR PICTURE_COMPARE PICTURES_DIR}
OUT=${3:?}
COMPARE=${4:?}
PICTURES=${5:?}
infocmp "$TERM_UNDER_TEST" > /dev/null 2>&1 ||
  { echo "FAIL: no terminal description of $TERM_UNDER_TEST"; exit 1; }
# Five screens, each waited for and then left a while for the update to end, and the alert
# waited out: more than the usual limit on a loaded machine.
restart_watchdog 60

rm -rf "$OUT"
mkdir -p "$OUT"
# A directory deep enough for the PATH field to show only its fixed end: C:\≈...\CARDFILE\....
DIR=$RUN/SCREENS/CARDFILE
mkdir -p "$DIR"
mv "$RUN/VELLOBOX.EXE" "$DIR/"
card_file "$DIR/CARDS.VLX" 20 Friend
# Lines ended by LF alone: not an address file.
printf 'A list of names\nkept as Unix text\n' > "$DIR/BAD.VLX"

# The program starts only once tmux copies what the pane receives.
RAW=$WORK/raw
GO=$WORK/go
new_server
rm -f "$STATUS_FILE"
tm new-session -d -x 80 -y 25 -c "$DIR" bash -c \
  'until [[ -e $0 ]]; do sleep 0.02; done; TERM=$1 ./VELLOBOX.EXE; echo $? > "$2.new"; mv "$2.new" "$2"' \
  "$GO" "$TERM_UNDER_TEST" "$STATUS_FILE"
tm pipe-pane -O "cat > '$RAW'"
touch "$GO"
PANE_TTY=$(pane_tty)

# agrees NAME: tmux shows the committed picture NAME (clock fields aside).
agrees() {
  tm capture-pane -e -p -N > "$WORK/live.sgr" &&
    "$COMPARE" "$PICTURES/terminals.txt" "$TERM_UNDER_TEST" "$PICTURES/$1" "$WORK/live.sgr" \
      > /dev/null
}
# settle NAME SECONDS: gives the update that showed the screen's landmark at most SECONDS to end,
# by waiting until tmux shows the whole picture. A screen tmux shows wrong is taken as it is:
# the engine tests say how it differs.
settle() {
  local deadline
  step "letting the screen $1 settle"
  now_ms
  deadline=$((NOW_MS + $2 * 1000))
  until agrees "$1"; do
    now_ms
    ((NOW_MS < deadline)) || break
    sleep 0.05
  done
}
title_is() { [[ $(tm display-message -p '#{pane_title}') == "$1" ]]; }
# picture NAME LANDMARK_ROW LANDMARK: the mark NAME written between the program's bytes, and,
# once tmux has read it, tmux's capture of the screen. False when the landmark is gone by then
# (an alert that ended meanwhile).
picture() {
  local screen=$1 mark_text="vellobox picture $1"
  tm select-pane -T ""
  printf '\e_%s\e\\' "$mark_text" > "$PANE_TTY"
  wait_until "tmux to read the mark [$mark_text]" title_is "$mark_text" || return 1
  tm capture-pane -e -p -N > "$OUT/tmux-$screen.sgr"
  row_has "$2" "$3"
}

# The waits look for texts of single-byte characters, which show even where the screen is drawn
# wrong. A wait that gives up fails the test, but the session goes on, so that every screen is
# still recorded for the engine tests to tell how it differs.
wait_for_row 22 "Welcome to VELLOBOX" "the start-up notice"
settle start 2
picture start 22 "Welcome to VELLOBOX" || fail "the screen after the start changed"

# Load CARDS.VLX, then Down nine times: card 10 selected on the list's last row.
tm send-keys l
wait_for_row 5 "LOAD FILE" "L to write LOAD FILE over the file box"
select_file_entry " CARDS.VLX"
tm send-keys Enter
loaded() { [[ $(status_value 18) == 20 && $(row 5) != *"LOAD FILE"* ]]; }
wait_until "CARDS to show 20 and the file box title to go" loaded
tm send-keys Down Down Down Down Down Down Down Down Down
wait_for_row 13 " 10│►" "nine Downs to select card 10 on the list's last row"
settle list 2
picture list 13 " 10│►" || fail "the scrolled list changed"

# Card 10 in the editor, its first line on the box's top row.
editing=" 1│►│friend 0010"
tm send-keys Enter
wait_for_row 6 "$editing" "Enter to open the card editor on card 10"
settle editor 2
picture editor 6 "$editing" || fail "the card editor changed"
tm send-keys Escape
left_editor() { ! row_has 6 "$editing" && row_has 17 "<A>dd entry"; }
wait_until "Esc to close the card editor" left_editor

# The error lasts as long as its alert, some 3 s: should it end before tmux reads the mark, the
# load is tried again.
error='Error detected: Not valid "VELLOBOX" file...'
error_gone() { ! row_has 22 "$error"; }
for try in 1 2 3; do
  tm send-keys l
  wait_for_row 5 "LOAD FILE" "L to write LOAD FILE over the file box"
  select_file_entry " BAD.VLX"
  tm send-keys Enter
  if wait_for_row 22 "$error" "Enter on BAD.VLX to show [$error]"; then
    settle alert 1
    picture alert 22 "$error" && break
    echo "the alert ended before tmux read the mark (try $try)"
    ((try < 3)) || fail "the alert ended before tmux read the mark, three times"
  else
    picture alert 22 "$error"
    break
  fi
  wait_until "the error to go" error_gone
done
wait_until "the error to go after its alert" error_gone

tm send-keys C-d
wait_for_row 22 "Enter date (MM-DD-YYYY):" "Ctrl+D to open the date dialog"
settle options 2
picture options 22 "Enter date (MM-DD-YYYY):" || fail "the date dialog changed"
# Every mark in the copy, once tmux has let the copy go.
tm pipe-pane
marks_copied() { grep -aqF 'vellobox picture options' "$RAW" 2> /dev/null; }
wait_until "the copy of the bytes to hold the last mark" marks_copied
cp "$RAW" "$OUT/raw"

tm send-keys Escape
dialog_gone() { ! row_has 22 "Enter date"; }
wait_until "Esc to close the date dialog" dialog_gone
tm send-keys q
wait_for_row 22 "Exit to DOS?" "Q to ask [Exit to DOS?]"
tm send-keys Enter
wait_for_exit && expect_eq "exit status" "0" "$(program_status)"

for screen in start list editor alert options; do
  [[ -s $OUT/tmux-$screen.sgr ]] || fail "no capture of the screen $screen"
done
finish_test
