#!/usr/bin/env bash
# A disk that is full for real: the program runs on a tmpfs with a few kilobytes free, in a
# user and mount namespace of the test's own (no root needed). A Save of more cards than fit
# and a settings change (Ctrl+S), which needs a whole new copy of VELLOBOX.EXE, both fail and
# each says so on the message row; the old files stay byte for byte and no temporary file is
# left. The setting holds for the rest of the run, and the next start has the old one.

# The test runs again inside its namespace, where it may mount; a machine that allows no such
# namespace, or no tmpfs in it, skips the test.
if [[ ${DISK_FULL_IN_NAMESPACE-} != 1 ]]; then
  command -v unshare > /dev/null || { echo "SKIP: unshare is not installed"; exit 77; }
  probe=$(mktemp -d /tmp/vbprobeXXXXXX) || exit 1
  # shellcheck disable=SC2016
  if ! why=$(timeout -k 1 10 unshare --user --map-root-user --mount \
    sh -c 'mount -t tmpfs -o size=16k tmpfs "$1" && umount "$1"' probe "$probe" 2>&1); then
    rmdir "$probe"
    echo "SKIP: no tmpfs can be mounted in a user and mount namespace here: ${why:-no reason given}"
    exit 77
  fi
  rmdir "$probe"
  DISK_FULL_IN_NAMESPACE=1 exec unshare --user --map-root-user --mount bash "$0" "$@"
fi

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"
# tmux's own directory for its sockets, as this namespace's root sees it, may belong to
# someone else outside it.
export TMUX_TMPDIR=$WORK

# FULL holds VELLOBOX.EXE, BIG.VLX (200 cards, about 40 KB) and TARGET.VLX (three cards), and
# has a few kilobytes free: less than BIG.VLX needs, far less than a copy of the program.
FULL=$WORK/FULL
mkdir "$FULL"
card_file "$WORK/BIG.VLX" 200 Card
card_block MILLS "Mills, Ed" "2 Low Rd"
card_block BAKER "Baker, Jo"
card_block JONES "Jones, Ann" "1 High St"
printf '%s' "$BAKER$JONES$MILLS" > "$WORK/TARGET.VLX"
pages() { echo $((($(wc -c < "$1") + 4095) / 4096 * 4096)); }
size=$(($(pages "$BUILT_EXE") + $(pages "$WORK/BIG.VLX") + $(pages "$WORK/TARGET.VLX") + 8192))
mount -t tmpfs -o "size=$size" tmpfs "$FULL" || { fail "no tmpfs of $size bytes"; finish_test; }
unmount_full() { umount -l "$FULL" 2> /dev/null; }
CLEANUP_HOOKS+=(unmount_full)
cp "$BUILT_EXE" "$FULL/VELLOBOX.EXE"
cp "$WORK/BIG.VLX" "$WORK/TARGET.VLX" "$FULL/"
free=$(stat -f -c '%a * %S' "$FULL")
free=$((free))
echo "the tmpfs has $free bytes free"
((free < $(wc -c < "$WORK/BIG.VLX"))) || fail "the tmpfs has room for BIG.VLX: $free bytes free"
((free > 0)) || fail "the tmpfs has no room left at all"
((FAILURES == 0)) || finish_test

files_are() { expect_eq "$1: the files on the full disk" "BIG.VLX TARGET.VLX VELLOBOX.EXE" \
  "$(ls -A "$FULL" | paste -sd " ")"; }

start_program 80 25 "$FULL" ./VELLOBOX.EXE BIG
wait_for_main_screen
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after loading BIG.VLX"
expect_eq "the cards of BIG.VLX" "200" "$(status_value 18)"

step "S over TARGET.VLX"
choose_in_file_box s "SAVE FILE" " TARGET.VLX"
wait_for_row 22 "Overwrite TARGET.VLX? (Y/N)" "Enter on TARGET.VLX to ask"
tm send-keys y
wait_for_row 22 "Error detected: Save Cancelled . . ." "Y to fail for want of space"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the error to go"
wait_until "the title to leave the file box" box_title_is ""
cmp -s "$WORK/TARGET.VLX" "$FULL/TARGET.VLX" || fail "the failed Save changed TARGET.VLX"
files_are "after the failed Save"
expect_eq "the cards kept in memory" "200" "$(status_value 18)"

step "Ctrl+S 3"
tm send-keys C-s
wait_for_row 22 "Enter modem COM: port (1-9):" "Ctrl+S to open the serial port dialog"
tm send-keys 3
wait_for_row 22 "Error detected: Setting not saved in VELLOBOX.EXE..." \
  "3 to fail to store the setting"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the error to go"
cmp -s "$BUILT_EXE" "$FULL/VELLOBOX.EXE" || fail "the failed setting changed VELLOBOX.EXE"
files_are "after the failed setting"

# The digit holds for this run, and the next start has the old one.
tm send-keys C-s
wait_for_row 22 "Enter modem COM: port (1-9):" "Ctrl+S to open the dialog again"
expect_eq "the serial port for this run" "3" "$(text 22 54 1)"
tm send-keys Escape
wait_for_exact_row 22 "$FRAME_BOTTOM" "Esc to close the dialog"
quit_program
start_program 80 25 "$FULL" ./VELLOBOX.EXE
wait_for_main_screen
tm send-keys C-s
wait_for_row 22 "Enter modem COM: port (1-9):" "Ctrl+S to open the dialog after the restart"
expect_eq "the serial port of the next run" "1" "$(text 22 54 1)"
tm send-keys Escape
wait_for_exact_row 22 "$FRAME_BOTTOM" "Esc to close the dialog"
quit_program
cmp -s "$BUILT_EXE" "$FULL/VELLOBOX.EXE" || fail "VELLOBOX.EXE changed by the end"
cmp -s "$WORK/TARGET.VLX" "$FULL/TARGET.VLX" || fail "TARGET.VLX changed by the end"
files_are "at the end"
finish_test
