#!/usr/bin/env bash
# The two start-up refusals print their one line on the plain terminal, below what the shell
# showed before, and end with status 1: a window that is too narrow or too low (with a line of the
# size found), and a start from a directory that does not hold VELLOBOX.EXE. A terminal that
# cannot show the picture, and an output that is no terminal, are refused in one line.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# refusal NAME COLUMNS ROWS DIRECTORY COMMAND MESSAGE
refusal() {
  local name=$1 columns=$2 rows=$3 directory=$4 command=$5 message=$6
  start_shell "$columns" "$rows" "$directory"
  tm send-keys "echo before; $command; echo status=\$?" Enter
  local failures_before=$FAILURES
  if wait_for_line "status=[0-9]+" "$name: the program to end and the shell to print its status"
  then
    local screen
    screen=$(window_text)
    grep -qxF -- "$message" <<< "$screen" || fail "$name: no line [$message]"
    grep -qx "status=1" <<< "$screen" || fail "$name: the status is not 1"
    # The shell's lines are still there: no full-screen mode was entered.
    grep -qx "before" <<< "$screen" || fail "$name: the earlier output is gone"
    # The line stands in red (attribute 4).
    local r
    r=$(window_text | grep -nF -- "$message" | head -1 | cut -d: -f1)
    if [[ -n $r ]]; then
      local column=${message%%[! ]*}
      expect_eq "$name: the message's colour" "fg=1" \
        "$(style $((r - 1)) ${#column} | cut -d' ' -f1)"
    fi
    ((FAILURES == failures_before)) || show_window
  fi
}

too_narrow=" Application requires 80 column output."
refusal "79 x 25" 79 25 "$RUN" ./VELLOBOX.EXE "$too_narrow"
refusal "80 x 24" 80 24 "$RUN" ./VELLOBOX.EXE "$too_narrow"
# The line after it tells the size found and the size needed.
has_text " The terminal is 80 x 24; it must be at least 80 x 25." ||
  fail "80 x 24: no line with the size found and needed"

# A terminal without cursor addressing, and an output that is no terminal: one line on the
# standard error, status 1.
# plain_refusal NAME COMMAND LINE: the command in a shell, its status 1 and its line.
plain_refusal() {
  start_shell 80 25 "$RUN"
  tm send-keys "$2; echo status=\$?" Enter
  if wait_for_line "status=[0-9]+" "$1: the program to end and the shell to print its status"; then
    has_line "status=1" || fail "$1: the status is not 1"
    has_line "$3" || fail "$1: no line [$3]"
  fi
}
plain_refusal "TERM=dumb" "TERM=dumb ./VELLOBOX.EXE" \
  "The terminal cannot show the full screen \(is TERM set\?\)\."
plain_refusal "output to a file" "./VELLOBOX.EXE > out.txt" \
  "VELLOBOX needs a terminal: its standard output is not one\."

OTHER=$WORK/OTHER
mkdir "$OTHER"
refusal "another directory" 80 25 "$OTHER" ../RUN/VELLOBOX.EXE \
  " \"$(dos_path "$OTHER")\\VELLOBOX.EXE\" not found."

finish_test
