#!/usr/bin/env bash
# In kitty, which reports modifier keys alone through its keyboard protocol: holding Ctrl shows
# the options prompt and takes the menu letters away, releasing it puts the letters back and
# clears the message row; holding Alt in the card editor shows the line menu until it is
# released. After the program ends the keyboard flags are popped, so the shell gets plain keys
# again. Runs kitty under Xvfb with Mesa's software renderer, reads the screen through kitty's
# remote control and presses keys with xdotool. Each kitty and xdotool call has a time limit,
# and each wait says what it waited for and shows the last screen kitty gave.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=kitty_lib.sh
source "$(dirname "$0")/kitty_lib.sh"

for tool in kitty Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# kitty starts slowly with software rendering, slower still beside other builds: the test has
# taken 39 s on a loaded machine.
restart_watchdog 80

# xdo ARGUMENTS...: xdotool with a time limit; one that runs out says so.
xdo() {
  timeout -k 1 "$CALL_SECONDS" xdotool "$@"
  local status=$?
  ((status == 124 || status == 137)) && echo "xdotool $1 did not return within $CALL_SECONDS s" >&2
  return "$status"
}

start_xvfb

step "starting kitty"
kitty --config NONE -o allow_remote_control=yes --listen-on "unix:$KITTY_SOCKET" \
  -o remember_window_size=no -o initial_window_width=84c -o initial_window_height=27c \
  --directory "$RUN" sh -c './VELLOBOX.EXE; echo status=$?; exec cat' \
  > "$WORK/kitty.log" 2>&1 &
KITTY_PID=$!

# Starting kitty with software rendering takes a while on a busy machine.
WAIT_SECONDS=20
wait_for_text "<Ctrl> system time" "the main screen in kitty (its caption [<Ctrl> system time])" ||
  give_up kitty.log
WAIT_SECONDS=5

# Where the picture stands: the frame's bottom-left corner is row 22, column 5.
locate_picture() {
  local lines line i
  mapfile -t lines < <(window_text)
  for i in "${!lines[@]}"; do
    line=${lines[i]}
    if [[ $line == *"╚"* ]]; then
      ORIGIN_ROW=$((i - 22))
      line=${line%%╚*}
      ORIGIN_COLUMN=$((${#line} - 5))
      return
    fi
  done
}
locate_picture
kitty_row() {
  local line
  line=$(window_text | sed -n "$((ORIGIN_ROW + $1 + 1))p")
  printf '%-80s' "${line:ORIGIN_COLUMN:80}"
}
kitty_row_has() { [[ $(kitty_row "$1") == *"$2"* ]]; }
kitty_row_is() { [[ $(kitty_row "$1") == "$2" ]]; }

# The keys go to the window that has the focus: kitty's, once it has it.
find_window() {
  window=$(xdo search --pid "$KITTY_PID" 2> /dev/null | head -1)
  [[ -n $window ]] || window=$(xdo search --class kitty 2> /dev/null | head -1)
  [[ -n $window ]]
}
window=
wait_until "kitty's X window (xdotool search)" find_window || finish_test
focused() {
  [[ $(xdo getwindowfocus 2> /dev/null) == "$window" ]] && return 0
  xdo windowfocus "$window"
  return 1
}
wait_until "kitty's window $window to have the focus" focused || finish_test

# The start-up notice goes with the first key.
xdo key space
wait_until "the start-up notice to go" kitty_row_is 22 "$FRAME_BOTTOM"

prompt="<D>ate, <T>ime, <P>rinter or <S>erial port"
xdo keydown ctrl
if wait_until "holding Ctrl to show [$prompt]" kitty_row_has 22 "$prompt"; then
  line=$(kitty_row 17)
  expect_eq "Ctrl held: the menu letters are off" "<->dd entry     <->oad file " "${line:45:28}"
  line=$(kitty_row 16)
  expect_eq "Ctrl held: no caption" "$(repeat '─' 28)" "${line:45:28}"
fi
xdo keyup ctrl
wait_until "releasing Ctrl to clear the message row" kitty_row_is 22 "$FRAME_BOTTOM"
wait_until "releasing Ctrl to bring the menu letters back" \
  kitty_row_has 17 "<A>dd entry     <L>oad file "

# Holding Alt alone in the card editor shows the line menu; releasing it brings the title back.
xdo key a
title=" <Alt> line menu "
wait_until "A to open the card editor [$title]" kitty_row_has 16 "$title"
menu="<C>apture, <P>rint, <Del>ete line, <Ins>ert line"
xdo keydown alt
if wait_until "holding Alt to show [$menu]" kitty_row_has 22 "$menu"; then
  line=$(kitty_row 16)
  expect_eq "Alt held: no title" "$(repeat '─' 28)" "${line:45:28}"
fi
xdo keyup alt
wait_until "releasing Alt to bring the title back" kitty_row_has 16 "$title"
wait_until "releasing Alt to clear the message row" kitty_row_is 22 "$FRAME_BOTTOM"
xdo key Escape
wait_until "Esc to store the card" kitty_row_has 16 "<Ctrl> system time"

xdo key q
wait_until "Q to ask [Exit to DOS?]" kitty_row_has 22 "Exit to DOS?"
xdo key Return
wait_for_text "status=0" "the program to end with status 0"

# The shell's side gets plain text again: with the flags still pushed, typed letters would
# arrive as escape codes, and so would the release of the Enter that ended the program had it
# come before kitty took the pop.
xdo type --delay 20 "plain"
xdo key Return
typed_back() { [[ $(window_text | grep -c -x ' *plain *') -ge 2 ]]; }
wait_until "the typed [plain] to come back plain, twice (echo and cat)" typed_back

finish_test
