#!/usr/bin/env bash
# Floods of input: 1 MB of random bytes typed at the main screen, and a 100 KB paste into the
# card editor. The program does not crash, its peak memory stays bounded, it is idle again once
# it has taken every key, and a key still works afterwards: Q and the answer end it.
#
# The bytes come from a seed, another each run unless VELLOBOX_FLOOD_SEED gives it; the test
# prints it. When the test fails, the bytes it typed are kept beside the built program, in
# e2e-floods-kept/seed-N/.
FLOOD_SEED=${VELLOBOX_FLOOD_SEED:-$((SRANDOM % 2147483647 + 1))}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
[[ $FLOOD_SEED =~ ^[0-9]+$ ]] || { echo "VELLOBOX_FLOOD_SEED must be a number"; exit 1; }
echo "the floods' seed: $FLOOD_SEED (VELLOBOX_FLOOD_SEED=$FLOOD_SEED repeats them)"
KEPT_DIR=$(cd "$(dirname "$BUILT_EXE")" && pwd)/e2e-floods-kept/seed-$FLOOD_SEED
keep_bytes_of_failure() {
  ((FAILURES > 0)) || return 0
  mkdir -p "$KEPT_DIR" && cp -f "$WORK/random" "$WORK/paste" "$KEPT_DIR"/ 2> /dev/null
  echo "the bytes of this run are kept in $KEPT_DIR"
}
CLEANUP_HOOKS+=(keep_bytes_of_failure)

# seeded_bytes SEED COUNT [LEAVE_OUT...]: COUNT bytes of the seed's stream, the byte values to
# leave out skipped. The same seed gives the same bytes (with the same awk). Also left out: the
# second byte of the UTF-8 forms of U+0090, U+00D0 and U+00F0, which are Alt+P as xterm's
# eighth bit sends it: in the card editor each would print the card, and the printer a flood
# has set to a port without one answers with an alert of 2.5 s; some fifty of them in 1 MB
# would hold the program up for minutes.
seeded_bytes() {
  local seed=$1 count=$2
  shift 2
  LC_ALL=C awk -v seed="$seed" -v count="$count" -v leave="$*" 'BEGIN {
    split(leave, values, " ")
    for (i in values) skipped[values[i]] = 1
    srand(seed)
    for (n = 0; n < count;) {
      b = int(rand() * 256)
      if (b in skipped) continue
      if ((previous == 194 && b == 144) || (previous == 195 && (b == 144 || b == 176))) continue
      printf "%c", b
      previous = b
      ++n
    }
  }'
}

# Taking a flood key by key takes a while, longer in the sanitizer build: more time than the
# other tests (and ctest's limit in CMakeLists.txt is longer too).
restart_watchdog 120

# The flood must not leave the test's directory: printouts and the modem go to files there.
devices=()
for n in 1 2 3; do devices+=("VELLOBOX_LPT$n=$WORK/lpt$n"); done
for n in 1 2 3 4; do devices+=("VELLOBOX_COM$n=$WORK/com$n"); done
devices+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8")
start_program 80 25 "$RUN" env "${devices[@]}" ./VELLOBOX.EXE
wait_for_main_screen || finish_test
wait_for_program_pid || finish_test
PID=$PROGRAM_PID
TTY=$(pane_tty)
START_KB=$(peak_kb "$PID")

# Peak memory: the program's own at the start and 4 MB more; a flood adds some 50 to 200 kB.
# The sanitizer build keeps freed memory from reuse for a while (its quarantine, made small
# here), so that much of what the flood allocates counts there: a larger allowance.
LIMIT_KB=$((START_KB + 4 * 1024))
if grep -q libasan "$BUILT_EXE"; then LIMIT_KB=$((START_KB + 64 * 1024)); fi
check_memory() {
  local peak
  peak=$(peak_kb "$PID") || { fail "$1: the program is gone"; return 1; }
  echo "$1: peak memory $peak kB (at the start $START_KB kB, limit $LIMIT_KB kB)"
  ((peak <= LIMIT_KB)) || fail "$1: the peak memory $peak kB is over $LIMIT_KB kB"
}

# type_file FILE [OPTIONS]: the file's bytes written into the terminal as typed, and a wait
# until the program has read them all and is idle again. What the program has read from every
# file (rchar) tells only that it read at least as much: a setting changed by the flood makes
# it read all of VELLOBOX.EXE. So the wait also looks for the terminal to hold no byte for the
# program any more (FIONREAD on the window's tty), and tmux none for the terminal.
read_at_least() { (($(bytes_read "$PID") >= $1)); }
terminal_input_left() {
  perl -e 'use Fcntl; sysopen(my $t, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 2;
    my $n = pack("i", 0); ioctl($t, 0x541B, $n) or exit 3; print unpack("i", $n)' "$TTY"
}
all_taken() { read_at_least "$1" && [[ $(terminal_input_left) == 0 ]]; }
type_file() {
  local size before started
  size=$(stat -c %s "$1")
  before=$(bytes_read "$PID") || { fail "the program is gone"; return 1; }
  now_ms
  started=$NOW_MS
  tm load-buffer -b flood "$1" || { fail "tmux took no buffer from $1"; return 1; }
  tm paste-buffer -d -b flood "${@:2}" || { fail "tmux did not write $1 into the window"; return 1; }
  WAIT_SECONDS=60 wait_until "the program to read the $size bytes of $1 from the terminal" \
    all_taken $((before + size)) || return 1
  idle_after "$PID" 5 60 || return 1
  now_ms
  echo "$1: $size bytes read and the program idle again $(((NOW_MS - started) / 1000)) s after" \
    "they were sent"
}

# Esc until the question "Exit to DOS?" shows: Esc leaves every dialog and editor, and at the
# main screen asks it. At most 20 of them, each given a moment.
asking_to_quit() { row_has 22 "Exit to DOS?"; }
escape_to_question() {
  local i
  step "Esc until [Exit to DOS?]"
  for ((i = 0; i < 20; ++i)); do
    tm send-keys Escape
    WAIT_SECONDS=1 wait_until "Esc $((i + 1)) to lead to [Exit to DOS?]" asking_to_quit \
      > /dev/null 2>&1 && return 0
    FAILURES=$((FAILURES - 1))
  done
  fail "20 Esc did not lead to [Exit to DOS?]"
  return 1
}

# 1 MB of random bytes. The keys that could end the program (Q, Esc) or write files elsewhere
# through the file box (L, M, S) are taken out; everything else is left as it comes.
step "making the random bytes"
# q Q l L m M s S and Esc
seeded_bytes "$FLOOD_SEED" 1048576 113 81 108 76 109 77 115 83 27 > "$WORK/random"
type_file "$WORK/random" -r || finish_test
check_memory "after 1 MB of random bytes"
escape_to_question || finish_test
tm send-keys Escape
wait_for_exact_row 22 "$FRAME_BOTTOM" "Esc to leave the question" || finish_test

# 100 KB of text pasted into a new card: lines of letters and digits.
step "making the paste"
seeded_bytes $((FLOOD_SEED + 1)) 76000 | base64 -w 76 | head -c 102400 > "$WORK/paste"
tm send-keys a
wait_for_row 16 " <Alt> line menu " "A to open the card editor" || finish_test
type_file "$WORK/paste" -p || finish_test
check_memory "after the paste"

escape_to_question || finish_test
tm send-keys y Enter
wait_for_exit
expect_eq "the exit status after Q and Y" "0" "$(program_status)"
finish_test
