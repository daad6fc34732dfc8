#!/usr/bin/env bash
# In kitty, which reports modifier keys alone through its keyboard protocol: holding Ctrl shows
# the options prompt and takes the menu letters away, releasing it puts the letters back and
# clears the message row. After the program ends the keyboard flags are popped, so the shell
# gets plain keys again. Runs kitty under Xvfb with Mesa's software renderer, reads the screen
# through kitty's remote control and presses keys with xdotool.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

for tool in kitty Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

XVFB_PID=
KITTY_PID=
stop() {
  local pid=$1 tries=40
  [[ -n $pid ]] || return 0
  kill "$pid" 2> /dev/null
  while kill -0 "$pid" 2> /dev/null && ((tries-- > 0)); do sleep 0.05; done
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
}
stop_x() {
  stop "$KITTY_PID"
  stop "$XVFB_PID"
  cleanup
}
trap stop_x EXIT

# Xvfb picks a free display and tells its number.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp > "$WORK/display" 2> "$WORK/xvfb.log" &
XVFB_PID=$!
display_known() { [[ -s $WORK/display ]]; }
wait_until display_known || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
DISPLAY=":$(head -1 "$WORK/display")"
# kitty draws with OpenGL; under Xvfb Mesa's software renderer provides it.
export DISPLAY LIBGL_ALWAYS_SOFTWARE=1

KITTY_SOCKET=$WORK/kitty.sock
kitty --config NONE -o allow_remote_control=yes --listen-on "unix:$KITTY_SOCKET" \
  -o remember_window_size=no -o initial_window_width=84c -o initial_window_height=27c \
  --directory "$RUN" sh -c './VELLOBOX.EXE; echo status=$?; exec cat' \
  > "$WORK/kitty.log" 2>&1 &
KITTY_PID=$!

screen_text() { kitty @ --to "unix:$KITTY_SOCKET" get-text 2> /dev/null; }
show_window() {
  echo "--- kitty ---"
  screen_text
  echo "-------------"
}
screen_has() { screen_text | grep -qF -- "$1"; }
WAIT_SECONDS=15
wait_until screen_has "<Ctrl> system time" || {
  echo "the main screen did not appear in kitty"
  cat "$WORK/kitty.log"
  exit 1
}
WAIT_SECONDS=5

# Where the picture stands: the frame's bottom-left corner is row 22, column 5.
locate_picture() {
  local lines line i
  mapfile -t lines < <(screen_text)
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
  line=$(screen_text | sed -n "$((ORIGIN_ROW + $1 + 1))p")
  printf '%-80s' "${line:ORIGIN_COLUMN:80}"
}
kitty_row_has() { [[ $(kitty_row "$1") == *"$2"* ]]; }
kitty_row_is() { [[ $(kitty_row "$1") == "$2" ]]; }

window=$(xdotool search --pid "$KITTY_PID" 2> /dev/null | head -1)
[[ -n $window ]] || window=$(xdotool search --class kitty | head -1)
xdotool windowfocus --sync "$window" 2> /dev/null || xdotool windowfocus "$window"

# The start-up notice goes with the first key.
xdotool key space
wait_until kitty_row_is 22 "$FRAME_BOTTOM" || fail "the start-up notice stayed"

prompt="<D>ate, <T>ime, <P>rinter or <S>erial port"
xdotool keydown ctrl
if wait_until kitty_row_has 22 "$prompt"; then
  line=$(kitty_row 17)
  expect_eq "Ctrl held: the menu letters are off" "<->dd entry     <->oad file " "${line:45:28}"
  line=$(kitty_row 16)
  expect_eq "Ctrl held: no caption" "$(repeat '─' 28)" "${line:45:28}"
else
  fail "holding Ctrl did not show [$prompt]"
fi
xdotool keyup ctrl
wait_until kitty_row_is 22 "$FRAME_BOTTOM" || fail "releasing Ctrl did not clear the row"
wait_until kitty_row_has 17 "<A>dd entry     <L>oad file " ||
  fail "releasing Ctrl did not bring the menu letters back"

xdotool key q
wait_until kitty_row_has 22 "Exit to DOS?" || fail "Q did not ask"
xdotool key Return
wait_until screen_has "status=0" || fail "the program did not end with status 0"

# The shell's side gets plain text again: with the flags still pushed, typed letters would
# arrive as escape codes.
xdotool type --delay 20 "plain"
xdotool key Return
typed_back() { [[ $(screen_text | grep -c -x ' *plain *') -ge 2 ]]; }
wait_until typed_back || fail "typed text did not come back plain after the end"

finish_test
