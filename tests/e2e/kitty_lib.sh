# shellcheck shell=bash
# kitty under Xvfb for the terminal tests, sourced after lib.sh: the X server and kitty stopped
# at the end however the test ends, the window's text read through kitty's remote control, and
# the start of Xvfb. Every call has a time limit.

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
}
CLEANUP_HOOKS+=(stop_x)

# The window's text through kitty's remote control, with a time limit. The last text read is
# kept, to be shown should kitty stop answering.
KITTY_SOCKET=$WORK/kitty.sock
window_text() {
  local text
  text=$(timeout -k 1 "$CALL_SECONDS" kitty @ --to "unix:$KITTY_SOCKET" get-text 2> /dev/null) ||
    return 1
  printf '%s\n' "$text" > "$LAST_WINDOW_FILE"
  printf '%s\n' "$text"
}
# give_up WHAT: the test cannot go on; WHAT's log says why.
give_up() {
  echo "--- $1 ---"
  cat "$WORK/$1" 2> /dev/null
  finish_test
}

# start_xvfb: an X server on a display it picks and tells, as DISPLAY. kitty draws with OpenGL;
# under Xvfb Mesa's software renderer provides it.
start_xvfb() {
  step "starting Xvfb"
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp > "$WORK/display" 2> "$WORK/xvfb.log" &
  XVFB_PID=$!
  display_known() { [[ -s $WORK/display ]]; }
  wait_until "Xvfb to tell its display number" display_known || give_up xvfb.log
  DISPLAY=":$(head -1 "$WORK/display")"
  export DISPLAY LIBGL_ALWAYS_SOFTWARE=1
}
