#!/usr/bin/env bash
# A start directory of 20,000 entries, among them names that are long, hold blanks, bytes that
# are no UTF-8 or a newline: the program starts and shows its file box within a generous bound,
# the box stops at its limit of entries, and each odd name it lists leads where it should: such
# a directory is entered and shows the file inside it, such a file loads its own card.
command -v perl > /dev/null || { echo "SKIP: perl, which makes the entries, is not installed"; exit 77; }
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

# Each listing of the start directory reads 20,000 entries, which takes a good part of a second
# in the sanitizer build beside the other tests: the watchdog waits longer than the others'
# (and ctest longer, CMakeLists.txt).
restart_watchdog 90

# One program makes them all: 10,000 address files of valid DOS names, 9,991 files whose long
# names with blanks all need an alias of the same stem, five directories and four address files
# with odd names. The odd ones begin with 0, so that their aliases come first; two of the
# directories' aliases share a stem and differ only in their numbers.
step "making 20,000 entries"
cd "$RUN" || exit 1
perl -e '
  use strict;
  sub put { my ($name, $text) = @_; open(my $f, ">", $name) or die "$name: $!"; print $f $text;
            close $f or die "$name: $!"; }
  put(sprintf("C%07d.VLX", $_), "Card $_\r\n\r\n") for 1 .. 10000;
  put(sprintf("a long filler name %05d.txt", $_), "") for 1 .. 9991;
  my @dirs = ("0 dir with blanks", "0dir\nwith a newline", "0dir-\xff\xfe-not-utf8",
              "0" . ("long directory name " x 10), "0dir\\with\\backslashes");
  my @files = ("0 file with blanks.vlx", "0file\nwith a newline.vlx", "0file-\xff-not-utf8.vlx",
               "0" . ("long file name " x 14) . ".vlx");
  for my $k (0 .. $#dirs) {
    mkdir $dirs[$k] or die "$dirs[$k]: $!";
    put("$dirs[$k]/INSIDE.VLX", "Inside directory $k\r\n\r\n");
  }
  put($files[$_], "Odd file $_\r\n\r\n") for 0 .. $#files;
' || { fail "the entries could not be made"; finish_test; }
expect_eq "entries beside VELLOBOX.EXE" "20000" \
  "$(find . -mindepth 1 -maxdepth 1 ! -name VELLOBOX.EXE -printf x | wc -c)"

# What is slow here is slow for every listing; a second or two would be a fault, twenty is the
# bound beyond which the test gives up.
WAIT_SECONDS=20
# took_since START_MS WHAT: says how long the step took, for the log only.
took_since() {
  now_ms
  echo "$2 took $((NOW_MS - $1)) ms"
}

UPPER="[  DRIVE A:  ]|[  DRIVE B:  ]|[  DRIVE C:  ]|[  DRIVE D:  ]|<     ..     >"
# The aliases in DOS name order: "-" before the letters, "_" after them.
DIRS=("<0DIR-_~1    >" "<0DIRWI~1    >" "<0DIR_W~1    >" "<0DIR_W~2    >" "<0LONGD~1    >")
# Which of the directories made above each of them is: the number in its card. Of two names
# with one stem the first in host order takes the lower number: the newline before "\".
DIR_NUMBERS=(2 0 1 4 3)
FILES=(" 0FILE-~1.VLX" " 0FILEW~1.VLX" " 0FILE_~1.VLX" " 0LONGF~1.VLX")
FILE_NUMBERS=(2 0 1 3)

now_ms
started=$NOW_MS
start_program 80 25 "$RUN" ./VELLOBOX.EXE
wait_for_main_screen
wait_for_row 22 "Welcome to VELLOBOX." "the welcome"
took_since "$started" "start-up in a directory of 20,000 entries"
expect_eq "the file box: the drives, the parent and the first three odd directories" \
  "$UPPER|${DIRS[0]}|${DIRS[1]}|${DIRS[2]}" "$(file_entries)"

# goto_entry INDEX TEXT: with the file selector open, Home and Down to the entry of that index,
# which must read TEXT.
goto_entry() {
  local moves=() i
  tm send-keys Home
  wait_until "Home to bring the file box pointer to the top" \
    eval '[[ $(file_pointer_row) == 0 && $(file_entry 0) == "[  DRIVE A:  ]" ]]' || return 1
  for ((i = 0; i < $1; ++i)); do moves+=(Down); done
  ((${#moves[@]} == 0)) || tm send-keys "${moves[@]}"
  wait_until "the file box pointer on entry $1 [$2]" file_pointer_on "$2"
}

# The box stops at its limit: 999 entries, the last of them the 989th address file.
step "L and End in the file box"
tm send-keys l
wait_until "L to write LOAD FILE over the file box" box_title_is "LOAD FILE"
now_ms
started=$NOW_MS
tm send-keys End
wait_until "End to reach the last entry [ C0000985.VLX]" file_pointer_on " C0000985.VLX"
expect_eq "the last eight entries" \
  " C0000978.VLX| C0000979.VLX| C0000980.VLX| C0000981.VLX| C0000982.VLX| C0000983.VLX| C0000984.VLX| C0000985.VLX" \
  "$(file_entries)"
# Nothing lies beyond: Down and PgDn stay on the last entry, so Up reaches the one before it.
tm send-keys Down PgDn Up
wait_until "Down, PgDn and Up to end on [ C0000984.VLX]" file_pointer_on " C0000984.VLX"
expect_eq "the box did not scroll" " C0000978.VLX" "$(file_entry 0)"
took_since "$started" "End over the full file box"
tm send-keys Escape
wait_until "Esc to leave the file box" box_title_is ""

# Each odd directory is entered through its alias and shows the file inside; that file loads.
for k in 0 1 2 3 4; do
  step "L into ${DIRS[k]}"
  tm send-keys l
  wait_until "L to write LOAD FILE over the file box" box_title_is "LOAD FILE" || break
  goto_entry $((5 + k)) "${DIRS[k]}" || break
  now_ms
  started=$NOW_MS
  tm send-keys Enter
  wait_until "Enter to list ${DIRS[k]}" \
    eval '[[ $(file_entries) == "$UPPER| INSIDE.VLX||" ]]' || break
  took_since "$started" "entering ${DIRS[k]}"
  alias=${DIRS[k]:1:12}
  alias=${alias%% *}
  expect_eq "PATH in ${DIRS[k]}" "$(path_of "$RUN/$alias" UNNAMED.VLX)" "$(path_value)"
  select_file_entry " INSIDE.VLX" || break
  tm send-keys Enter
  wait_for_row 18 "CARDS: 1" "INSIDE.VLX of ${DIRS[k]} to load" || break
  expect_eq "the card inside ${DIRS[k]}" "Inside directory ${DIR_NUMBERS[k]}" "$(card_text 0)"
  expect_eq "PATH names the file loaded" "$(path_of "$RUN/$alias" INSIDE.VLX)" "$(path_value)"

  # Back up through the parent entry: the full list again, quickly.
  step "L and .. out of ${DIRS[k]}"
  tm send-keys l
  wait_until "L to write LOAD FILE over the file box" box_title_is "LOAD FILE" || break
  select_file_entry "<     ..     >" || break
  now_ms
  started=$NOW_MS
  tm send-keys Enter
  wait_until "Enter on .. to list the start directory again" \
    eval '[[ $(file_entries) == "$UPPER|${DIRS[0]}|${DIRS[1]}|${DIRS[2]}" ]]' || break
  took_since "$started" "listing the start directory again"
  tm send-keys Escape
  wait_until "Esc to leave the file box" box_title_is "" || break
done

# Each odd address file loads its own card.
first_card_is() { [[ $(card_text 0) == "$1" ]]; }
for k in 0 1 2 3; do
  step "L of ${FILES[k]}"
  tm send-keys l
  wait_until "L to write LOAD FILE over the file box" box_title_is "LOAD FILE" || break
  goto_entry $((10 + k)) "${FILES[k]}" || break
  tm send-keys Enter
  wait_until "Enter to load ${FILES[k]}" first_card_is "Odd file ${FILE_NUMBERS[k]}" || break
  wait_for_row 18 "CARDS: 1" "the one card of ${FILES[k]}" || break
  expect_eq "PATH names the odd file" "$(path_of "$RUN" "${FILES[k]:1}")" "$(path_value)"
  expect_eq "the file box pointer on the loaded file" "${FILES[k]}" \
    "$(file_entry "$(file_pointer_row)")"
done

quit_program
finish_test
