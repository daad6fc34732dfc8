#!/usr/bin/env bash
# A settings change is killed with SIGKILL while it replaces VELLOBOX.EXE, round after round, at
# random moments: the program always starts again, its dialog offering the digit the file holds,
# and the file is always either the old one or the old one with the new digit, byte for byte,
# never a part or a mixture; its execute bits stay. The half-written copy a kill leaves behind
# is gone once the program has started again. Both endings must occur, or the kills missed the
# write.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# Every round starts the program and has it copy its whole executable, which is slow in the
# sanitizer build beside the other tests: the watchdog waits longer than the others' (and ctest
# longer, CMakeLists.txt).
restart_watchdog 90

ROUNDS=24
CALIBRATION_ROUNDS=3
EXE=$RUN/VELLOBOX.EXE

# record: the serial and printer digits that VELLOBOX.EXE holds, when it holds one record.
record() {
  local found
  found=$(grep -a -o 'DATA09[0-9][0-9]' "$EXE") || return 1
  [[ $found =~ ^DATA09([0-9][0-9])$ ]] && echo "${BASH_REMATCH[1]}"
}
leftovers() { compgen -G "$RUN/.vellobox-*" | wc -l; }

# Round N: the program started, which must remove what an earlier kill left; Ctrl+S on odd
# rounds, Ctrl+P on even ones, whose dialog must offer the digit the file holds; then the digit
# that follows it is typed. Sets BEFORE (the digits), WANTED (the digits after the change) and
# PID.
ask_to_change() {
  local round=$1 key at digit next
  cp "$EXE" "$WORK/before"
  BEFORE=$(record) || { fail "round $round: VELLOBOX.EXE holds no single serial record"; return 1; }
  start_program 80 25 "$RUN" ./VELLOBOX.EXE
  wait_for_main_screen || return 1
  expect_eq "round $round: no half-written copy once the program has started" "0" \
    "$(leftovers)" || return 1
  if ((round % 2)); then key=C-s at=54 digit=${BEFORE:0:1}; else key=C-p at=55 digit=${BEFORE:1:1}; fi
  tm send-keys "$key"
  wait_for_row 22 "port (1-9):" "round $round: $key to open its dialog" || return 1
  expect_eq "round $round: $key offers the digit VELLOBOX.EXE holds" "$digit" \
    "$(text 22 "$at" 1)" || return 1
  next=$((digit % 9 + 1))
  if ((round % 2)); then WANTED=$next${BEFORE:1:1}; else WANTED=${BEFORE:0:1}$next; fi
  PID=$(pane_program_pid) || { fail "no VELLOBOX.EXE process in the pane"; return 1; }
  NEXT_DIGIT=$next
}

# Calibration: how long after tmux has sent the digit the new VELLOBOX.EXE takes its place, on
# this machine now, at most: W. Every other kill then falls at random from 50 us to W after the
# digit was sent, spread evenly over the orders of magnitude, so that most meet the write while
# it runs; the others fall evenly from W to 4 W, mostly after it, so that both endings occur
# although the write may take longer or shorter than it did here.
WINDOW_US=0
for ((round = 1; round <= CALIBRATION_ROUNDS; ++round)); do
  ask_to_change "$round" || finish_test
  ln -f "$EXE" "$WORK/old-link"
  step "calibration $round: waiting for VELLOBOX.EXE to be replaced"
  tm send-keys "$NEXT_DIGIT"
  sent_us=${EPOCHREALTIME/./}
  now_ms
  deadline=$((NOW_MS + WAIT_SECONDS * 1000))
  while [[ $EXE -ef $WORK/old-link ]]; do
    now_ms
    ((NOW_MS < deadline)) || { fail "the digit did not replace VELLOBOX.EXE in $WAIT_SECONDS s"; break; }
    pause_micros 200
  done
  took=$((${EPOCHREALTIME/./} - sent_us))
  ((took > WINDOW_US)) && WINDOW_US=$took
  wait_for_exact_row 22 "$FRAME_BOTTOM" "the confirmation to go"
  expect_eq "calibration $round: the record after the change" "$WANTED" "$(record)"
  quit_program
done
((FAILURES == 0)) || finish_test
SEED=$RANDOM
mapfile -t DELAYS < <(awk -v n="$ROUNDS" -v lo=50 -v w="$WINDOW_US" -v seed="$SEED" '
  BEGIN {
    srand(seed)
    for (i = 0; i < n; ++i) {
      if (i % 2 == 0) printf "%d\n", exp(log(lo) + rand() * log(w / lo))
      else printf "%d\n", w + rand() * 3 * w
    }
  }')
echo "the new VELLOBOX.EXE took its place at most $WINDOW_US us after the digit was sent;" \
  "the kills fall from 50 to $((4 * WINDOW_US)) us after it (seed $SEED)"

OLD=0
NEW=0
CUT_SHORT=0
for ((round = 1; round <= ROUNDS; ++round)); do
  ask_to_change "$round" || break
  delay=${DELAYS[round - 1]}
  step "round $round: the digit $NEXT_DIGIT, and the kill $delay us later"
  tm send-keys "$NEXT_DIGIT"
  pause_micros "$delay"
  kill -KILL "$PID"
  wait_for_exit || break
  expect_eq "round $round: the program ended by the kill" "137" "$(program_status)"
  (($(leftovers) > 0)) && CUT_SHORT=$((CUT_SHORT + 1))
  [[ -x $EXE ]] || { fail "round $round: VELLOBOX.EXE lost its execute bits"; break; }
  # The bytes that differ from the file before the change: none, or the one digit.
  differing=$(cmp -l "$WORK/before" "$EXE" 2>&1 | wc -l)
  if ((differing == 0)); then
    OLD=$((OLD + 1))
  elif ((differing == 1)) && [[ $(record) == "$WANTED" ]] &&
    (($(wc -c < "$EXE") == $(wc -c < "$WORK/before"))); then
    NEW=$((NEW + 1))
  else
    fail "round $round, killed $delay us after the digit: VELLOBOX.EXE is neither old nor new:" \
      "$(wc -c < "$EXE") bytes, $differing differing; $(cmp "$WORK/before" "$EXE" 2>&1)"
    break
  fi
done
echo "over $((OLD + NEW)) kills: $OLD left the old VELLOBOX.EXE, $NEW the new one;" \
  "$CUT_SHORT cut a write short and left its half-written copy"
if ((FAILURES == 0)); then
  ((OLD > 0)) || fail "no kill came before the new file took its place"
  ((NEW > 0)) || fail "no kill came after the new file took its place"
fi

# The last state starts once more and ends normally.
if ((FAILURES == 0)); then
  BEFORE=$(record) || fail "VELLOBOX.EXE holds no single serial record at the end"
  start_program 80 25 "$RUN" ./VELLOBOX.EXE
  wait_for_main_screen
  expect_eq "no half-written copy after the last start" "0" "$(leftovers)"
  tm send-keys C-p
  wait_for_row 22 "Enter printer LPT: port (1-9):" "Ctrl+P to open its dialog"
  expect_eq "the printer digit VELLOBOX.EXE holds" "${BEFORE:1:1}" "$(text 22 55 1)"
  tm send-keys Escape
  wait_for_exact_row 22 "$FRAME_BOTTOM" "Esc to close the dialog"
  quit_program
fi
finish_test
