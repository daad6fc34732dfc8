#!/usr/bin/env bash
# The two start-up refusals print their one line on the plain terminal, below what the shell
# showed before, and end with status 1: a window that is too narrow or too low, and a start from
# a directory that does not hold VELLOBOX.EXE.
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

OTHER=$WORK/OTHER
mkdir "$OTHER"
refusal "another directory" 80 25 "$OTHER" ../RUN/VELLOBOX.EXE \
  " \"$(dos_path "$OTHER")\\VELLOBOX.EXE\" not found."

finish_test
