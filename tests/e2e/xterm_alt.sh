#!/usr/bin/env bash
# In xterm with its defaults as a user has them, where Alt sets the eighth bit of the key's
# character: in the card editor Alt+C captures the line and Alt+P prints the card. Seen in the
# printout on LPT1 (a file) and in the file saved afterwards, which holds the captured line
# twice. After the end xterm's own Alt is back: Alt+C typed to the shell comes as the character
# with the eighth bit set, not as Esc and C. Runs xterm under Xvfb and presses keys with
# xdotool; xterm's screen cannot be read from outside, so every wait watches a file the program
# or the shell writes. Each xdotool call has a time limit, and each wait says what it waited for.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=kitty_lib.sh
source "$(dirname "$0")/kitty_lib.sh"

for tool in xterm Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# xterm starts faster than kitty, but the machine may be busy with other builds.
restart_watchdog 80

XTERM_PID=
stop_xterm() { stop "$XTERM_PID"; }
CLEANUP_HOOKS=(stop_xterm "${CLEANUP_HOOKS[@]}")

PRINTOUT=$WORK/printout
SAVED=$RUN/SAVED.VLX
AFTER=$WORK/after
# What there is to see of the session: the files it writes, shown when a wait gives up.
window_text() {
  local file
  for file in "$PRINTOUT" "$SAVED" "$AFTER" "$STATUS_FILE"; do
    echo "$file:"
    if [[ -f $file ]]; then od -c "$file" | head -20; else echo "(none)"; fi
  done
}

# xdo ARGUMENTS...: xdotool with a time limit; one that runs out says so.
xdo() {
  timeout -k 1 "$CALL_SECONDS" xdotool "$@"
  local status=$?
  ((status == 124 || status == 137)) && echo "xdotool $1 did not return within $CALL_SECONDS s" >&2
  return "$status"
}

start_xvfb

# The resources only choose a font that Xvfb has and its size; Alt is left as xterm has it.
step "starting xterm"
export PRINTOUT RUN STATUS_FILE AFTER
xterm -xrm 'XTerm*faceName: DejaVu Sans Mono' -xrm 'XTerm*faceSize: 10' -geometry 84x27 \
  -e sh -c 'cd "$RUN" && VELLOBOX_LPT1="$PRINTOUT" ./VELLOBOX.EXE
            echo $? > "$STATUS_FILE.new"; mv "$STATUS_FILE.new" "$STATUS_FILE"
            exec cat -v > "$AFTER"' \
  > "$WORK/xterm.log" 2>&1 &
XTERM_PID=$!

WAIT_SECONDS=20
wait_for_program_pid "$XTERM_PID" || give_up xterm.log
program_tty=$(readlink "/proc/$PROGRAM_PID/fd/1")
wait_until "the program to put $program_tty in raw mode" tty_raw "$program_tty" ||
  give_up xterm.log
WAIT_SECONDS=5

find_window() {
  window=$(xdo search --pid "$XTERM_PID" 2> /dev/null | head -1)
  [[ -n $window ]] || window=$(xdo search --class xterm 2> /dev/null | head -1)
  [[ -n $window ]]
}
window=
wait_until "xterm's X window (xdotool search)" find_window || finish_test
focused() {
  [[ $(xdo getwindowfocus 2> /dev/null) == "$window" ]] && return 0
  xdo windowfocus "$window"
  return 1
}
wait_until "xterm's window $window to have the focus" focused || finish_test

# The start-up notice goes with the first key; A opens the editor on a new card.
xdo key space a
xdo type --delay 20 "Ann"
# Alt+C captures the line, Enter puts the copy in below it, Alt+P prints the card.
xdo key alt+c
xdo key Return
xdo key alt+p
has_printout() { [[ -f $PRINTOUT && $(< "$PRINTOUT") == *$'      \r' ]]; }
if wait_until "Alt+P to print the card on LPT1 ($PRINTOUT)" has_printout; then
  expect_eq "the printout: the typed line, the captured copy, the blank end" \
    "$(printf '     Ann\r\n     Ann\r\n      \r\n' | od -c)" "$(od -c "$PRINTOUT")"
fi

# Esc stores the card; S, End onto the new-file entry (the last: the directory holds no address
# file), the name and Enter save it.
xdo key Escape
# An Esc with a key after it within 50 ms would be Alt with that key.
pause_micros 300000
xdo key s
xdo key End Return
xdo type --delay 20 "SAVED"
xdo key Return
has_saved() { [[ -f $SAVED && $(wc -c < "$SAVED") -ge 12 ]]; }
if wait_until "S to save the card into $SAVED" has_saved; then
  expect_eq "the saved card: the typed line and the captured one" \
    "$(printf 'Ann\r\nAnn\r\n\r\n' | od -c)" "$(od -c "$SAVED")"
fi

xdo key q
xdo key Return
wait_for_exit || finish_test
expect_eq "exit status" "0" "$(program_status)"

# The shell's cat now shows what xterm sends for Alt+C: its own form again, the character U+00E3
# (bytes C3 A3, shown as M-CM-#), not Esc and c (^[c) as the program had asked for.
xdo key alt+c Return
typed_back() { [[ -f $AFTER && $(< "$AFTER") == *[![:space:]]* ]]; }
if wait_until "Alt+C and Enter to reach the shell's cat" typed_back; then
  expect_eq "Alt+C after the end, as xterm sends it by default" "M-CM-#" "$(< "$AFTER")"
fi

finish_test
