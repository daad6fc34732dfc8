#!/usr/bin/env bash
# Save is killed with SIGKILL while it replaces a file, round after round, at random moments
# of the save: the file is then always either its old contents or the new ones whole, never a
# mixture or a part. The program's half-written files, which a kill leaves behind, are never
# listed in the file box. Both endings must occur, or the kills missed the save.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

# Every round starts the program on 999 cards, which takes most of a second in the sanitizer
# build, where the whole test runs for about a minute beside the other tests: its watchdog
# waits longer than the others' (and ctest longer, CMakeLists.txt).
restart_watchdog 120

ROUNDS=32
CALIBRATION_ROUNDS=3

# BIG.VLX, 999 cards of about 200 bytes in their order, is saved over TARGET.VLX, which holds
# 999 other cards: the new TARGET.VLX is BIG.VLX byte for byte.
card_file "$RUN/BIG.VLX" 999 Card
card_file "$WORK/old-target" 999 Other
cmp -s "$RUN/BIG.VLX" "$WORK/old-target" && fail "the old and the new contents are the same"
# A half-written file as a killed save leaves it, so that every listing has one to leave out.
head -c 70000 "$RUN/BIG.VLX" > "$RUN/.vellobox-e2e001"

UPPER="[  DRIVE A:  ]|[  DRIVE B:  ]|[  DRIVE C:  ]|[  DRIVE D:  ]|<     ..     >"
BOX_FOR_SAVING="$UPPER|*  NEW FILE  *| BIG.VLX| TARGET.VLX"

# Up to the overwrite question: the program started with BIG.VLX, S, End to the last entry of
# the file box, which must be TARGET.VLX with nothing else listed, and Enter.
ask_to_overwrite() {
  cp "$WORK/old-target" "$RUN/TARGET.VLX"
  start_program 80 25 "$RUN" ./VELLOBOX.EXE BIG
  wait_for_row 22 "Welcome to VELLOBOX." "the welcome after loading BIG.VLX" || return 1
  expect_eq "the cards of BIG.VLX" "999" "$(status_value 18)" || return 1
  tm send-keys s
  wait_until "S to write SAVE FILE over the file box" box_title_is "SAVE FILE" || return 1
  tm send-keys End
  wait_until "End to reach TARGET.VLX" file_pointer_on " TARGET.VLX" || return 1
  expect_eq "the file box lists no half-written file" "$BOX_FOR_SAVING" "$(file_entries)" ||
    return 1
  tm send-keys Enter
  wait_for_row 22 "Overwrite TARGET.VLX? (Y/N)" "Enter on TARGET.VLX to ask" || return 1
  PID=$(pane_program_pid) || { fail "no VELLOBOX.EXE process in the pane"; return 1; }
}

leftovers() { compgen -G "$RUN/.vellobox-*" | wc -l; }

# Calibration: how long after tmux has sent Y the new TARGET.VLX takes its place, on this
# machine now. The kills then fall at random from 50 us to three times that long after tmux has
# sent Y, spread evenly over the orders of magnitude: a save that runs faster or slower than
# it did here is still met by kills before and after its end.
WINDOW_US=0
for ((round = 1; round <= CALIBRATION_ROUNDS; ++round)); do
  ask_to_overwrite || finish_test
  ln -f "$RUN/TARGET.VLX" "$WORK/old-link"
  step "calibration $round: waiting for TARGET.VLX to be replaced"
  tm send-keys y
  sent_us=${EPOCHREALTIME/./}
  now_ms
  deadline=$((NOW_MS + WAIT_SECONDS * 1000))
  # A new file put in place shows at once; one written over the old is looked at less often.
  polls=0
  while [[ $RUN/TARGET.VLX -ef $WORK/old-link ]]; do
    ((++polls % 8 == 0)) && cmp -s "$RUN/BIG.VLX" "$RUN/TARGET.VLX" && break
    now_ms
    ((NOW_MS < deadline)) || { fail "Y did not save TARGET.VLX within $WAIT_SECONDS s"; break; }
    pause_micros 200
  done
  took=$((${EPOCHREALTIME/./} - sent_us))
  ((took > WINDOW_US)) && WINDOW_US=$took
  wait_until "the save to end" box_title_is ""
  cmp -s "$RUN/BIG.VLX" "$RUN/TARGET.VLX" || fail "the whole save did not give BIG.VLX's bytes"
  expect_eq "a whole save leaves no half-written file" "1" "$(leftovers)"
done
((FAILURES == 0)) || finish_test
SEED=$RANDOM
mapfile -t DELAYS < <(awk -v n="$ROUNDS" -v lo=50 -v hi=$((3 * WINDOW_US)) -v seed="$SEED" '
  BEGIN {
    srand(seed)
    for (i = 0; i < n; ++i) printf "%d\n", exp(log(lo) + rand() * log(hi / lo))
  }')
echo "the new TARGET.VLX took its place at most $WINDOW_US us after Y was sent;" \
  "the kills fall from 50 to $((3 * WINDOW_US)) us after it (seed $SEED)"

OLD=0
NEW=0
CUT_SHORT=0
for ((round = 1; round <= ROUNDS; ++round)); do
  ask_to_overwrite || break
  had=$(leftovers)
  delay=${DELAYS[round - 1]}
  step "round $round: Y, and the kill $delay us later"
  tm send-keys y
  pause_micros "$delay"
  kill -KILL "$PID"
  wait_for_exit || break
  expect_eq "round $round: the program ended by the kill" "137" "$(program_status)"
  if cmp -s "$WORK/old-target" "$RUN/TARGET.VLX"; then
    OLD=$((OLD + 1))
  elif cmp -s "$RUN/BIG.VLX" "$RUN/TARGET.VLX"; then
    NEW=$((NEW + 1))
  else
    fail "round $round, killed $delay us after Y: TARGET.VLX is neither old nor new:" \
      "$(wc -c < "$RUN/TARGET.VLX") bytes; $(cmp "$RUN/BIG.VLX" "$RUN/TARGET.VLX" 2>&1)"
    break
  fi
  (($(leftovers) > had)) && CUT_SHORT=$((CUT_SHORT + 1))
done
echo "over $((OLD + NEW)) kills: $OLD left the old TARGET.VLX, $NEW the new one;" \
  "$CUT_SHORT cut a save short and left its half-written file"
if ((FAILURES == 0)); then
  ((OLD > 0)) || fail "no kill came before the new file took its place"
  ((NEW > 0)) || fail "no kill came after the new file took its place"
fi
finish_test
