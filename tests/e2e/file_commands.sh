#!/usr/bin/env bash
# The file commands as a user works with them in tmux: the program started with a file's name
# shows that file's cards, PATH, SAVED, SIZE and CARDS; L moves into a directory of the file box
# and loads a file there; M merges the same file again and Y at the question removes the
# duplicates; S makes a new file through the new-file entry and writes exactly the cards in
# their order; S on that file asks before overwriting: N keeps it byte for byte, Y rewrites it.
# No save leaves a temporary file behind. Then F in each mode, on the list and in CARDS; S into
# a new file after moving into a directory, with no name offered; N, which empties the store.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

# FRIENDS.VLX stands unsorted beside the program, stamped 5:30 PM on March 5, 2024.
export TZ=UTC
card_block MILLS "Mills, Ed" "2 Low Rd"
card_block BAKER "Baker, Jo"
card_block JONES "Jones, Ann" "1 High St" "Leeds"
printf '%s' "$MILLS$BAKER$JONES" > "$RUN/FRIENDS.VLX"
touch -d '2024-03-05 17:30:00' "$RUN/FRIENDS.VLX"
cp "$RUN/FRIENDS.VLX" "$WORK/friends"

# DATA/OTHERS.VLX: a line of blanks inside a card, and first lines in both cases, which sort as
# if they were all upper case (baker before Cole).
DATA=$RUN/DATA
mkdir "$DATA"
card_block ZETA "zeta, Zed"
card_block ABLE "Able, Al" "   " "9 Oak Ave"
card_block COLE "Cole, Cy" "Hull"
card_block BAKERB "baker, bo"
printf '%s' "$ZETA$ABLE$COLE$BAKERB" > "$DATA/OTHERS.VLX"
OTHERS_SORTED="$ABLE$BAKERB$COLE$ZETA"
OTHERS_SIZE=${#OTHERS_SORTED}

# The drives and the parent directory head every list of the file box here.
UPPER="[  DRIVE A:  ]|[  DRIVE B:  ]|[  DRIVE C:  ]|[  DRIVE D:  ]|<     ..     >"

start_program 80 25 "$RUN" ./VELLOBOX.EXE FRIENDS
wait_for_main_screen
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after the start-up load"
wait_for_row 18 "CARDS: 3" "the three cards of FRIENDS.VLX to be counted"
expect_eq "the cards of FRIENDS.VLX in their order" "Baker, Jo|Jones, Ann|Mills, Ed|" \
  "$(card_text 0)|$(card_text 1)|$(card_text 2)|$(card_text 3)"
expect_eq "the card pointer on the first card" "0" "$(pointer_row)"
expect_eq "PATH names the file" "$(path_of "$RUN" FRIENDS.VLX)" "$(path_value)"
expect_eq "SAVED gives the file's stamp" "March 5, 2024 @ 05:30 PM" "$(text 16 14 24)"
expect_eq "SIZE is the file's length" "$((${#MILLS} + ${#BAKER} + ${#JONES}))" "$(status_value 17)"
expect_eq "the file box" \
  "$UPPER|<DATA        >| FRIENDS.VLX|" \
  "$(file_entries)"
expect_eq "the file box pointer on the loaded file" "6" "$(file_pointer_row)"

# L: into DATA, and OTHERS.VLX loaded from there.
step "L to load from DATA"
tm send-keys l
wait_until "L to write LOAD FILE over the file box" box_title_is "LOAD FILE"
wait_for_row 22 "Select drive, directory or file. (Press <Esc> to exit)" "the selector's help line"
select_file_entry "<DATA        >"
tm send-keys Enter
wait_until "Enter to list DATA" eval '[[ $(file_entry 5) == " OTHERS.VLX" ]]'
expect_eq "DATA listed" \
  "$UPPER| OTHERS.VLX||" \
  "$(file_entries)"
select_file_entry " OTHERS.VLX"
tm send-keys Enter
wait_for_row 18 "CARDS: 4" "OTHERS.VLX to load its four cards"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after loading"
expect_eq "the cards of OTHERS.VLX, sorted as upper case" "Able, Al|baker, bo|Cole, Cy|zeta, Zed|" \
  "$(card_text 0)|$(card_text 1)|$(card_text 2)|$(card_text 3)|$(card_text 4)"
expect_eq "SIZE of OTHERS.VLX" "$OTHERS_SIZE" "$(status_value 17)"
expect_eq "PATH names the file in DATA" "$(path_of "$DATA" OTHERS.VLX)" "$(path_value)"
box_title_is "" || fail "the title still over the file box after loading: [$(box_title)]"
expect_eq "the file box pointer on the loaded file" "5" "$(file_pointer_row)"

# M: the same file again doubles every card; Y removes the four duplicates.
step "M to merge OTHERS.VLX again"
tm send-keys m
wait_until "M to write MERGE FILE over the file box" box_title_is "MERGE FILE"
wait_until "the file box pointer on OTHERS.VLX" file_pointer_on " OTHERS.VLX"
tm send-keys Enter
question="Delete 4 duplicate records ? (Y/N)  "
# 36 characters, centred from column 22; the answer field, showing Y, is on the last blank.
wait_for_row 22 "${question:0:34}" "the question about the duplicates"
expect_eq "the duplicates question, its answer field on its last blank" \
  "═ Delete 4 duplicate records ? (Y/N) Y ═" "$(text 22 20 40)"
expect_eq "CARDS while asking: every card twice" "8" "$(status_value 18)"
expect_eq "SIZE while asking" "$((2 * OTHERS_SIZE))" "$(status_value 17)"
tm send-keys y
wait_for_row 18 "CARDS: 4" "Y to delete the duplicates"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after merging"
expect_eq "one of each card left" "Able, Al|baker, bo|Cole, Cy|zeta, Zed|" \
  "$(card_text 0)|$(card_text 1)|$(card_text 2)|$(card_text 3)|$(card_text 4)"
expect_eq "SIZE after the duplicates went" "$OTHERS_SIZE" "$(status_value 17)"
box_title_is "" || fail "the title still over the file box after merging: [$(box_title)]"

# S: a new file named through the new-file entry, written with exactly SIZE bytes.
step "S into a new file"
tm send-keys s
wait_until "S to write SAVE FILE over the file box" box_title_is "SAVE FILE"
expect_eq "the new-file entry listed for saving" \
  "$UPPER|*  NEW FILE  *| OTHERS.VLX|" \
  "$(file_entries)"
expect_eq "the save starts at the top of the list" "0" "$(file_pointer_row)"
select_file_entry "*  NEW FILE  *"
tm send-keys Enter
wait_for_row 22 "Enter new filename:" "Enter on the new-file entry to ask for a name"
expect_eq "the name prompt with .VLX beside the field" "Enter new filename: " "$(text 22 24 20)"
expect_eq ".VLX after the eight places of the name" ".VLX" "$(text 22 52 4)"
tm send-keys -l mycards
wait_until "the name typed" eval '[[ $(text 22 44 7) == mycards ]]'
tm send-keys Enter
wait_until "Enter to save into MYCARDS.VLX" eval '[[ -f $DATA/MYCARDS.VLX ]]'
wait_until "the title gone after saving" box_title_is ""
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after saving"
expect_eq "MYCARDS.VLX holds SIZE bytes" "$(status_value 17)" "$(wc -c < "$DATA/MYCARDS.VLX")"
printf '%s' "$OTHERS_SORTED" > "$WORK/expected"
cmp -s "$WORK/expected" "$DATA/MYCARDS.VLX" ||
  fail "MYCARDS.VLX is not the cards in their order: $(od -c "$DATA/MYCARDS.VLX" | head -20)"
expect_eq "PATH names the saved file" "$(path_of "$DATA" MYCARDS.VLX)" "$(path_value)"
expect_eq "the file box after saving, without the new-file entry" \
  "$UPPER| MYCARDS.VLX| OTHERS.VLX|" \
  "$(file_entries)"
expect_eq "the file box pointer on the saved file" "5" "$(file_pointer_row)"
expect_eq "no other file in DATA" "MYCARDS.VLX OTHERS.VLX" "$(ls -A "$DATA" | paste -sd " ")"

# One more card, then S on MYCARDS.VLX: N keeps the file, Y rewrites it.
add_card "Quinn, Pat" "Leeds"
card_block QUINN "Quinn, Pat" "Leeds"
wait_for_row 18 "CARDS: 5" "the new card to be counted"
cp "$DATA/MYCARDS.VLX" "$WORK/before"
overwrite() {
  tm send-keys s
  wait_until "S to write SAVE FILE over the file box" box_title_is "SAVE FILE" || return 1
  select_file_entry " MYCARDS.VLX" || return 1
  tm send-keys Enter
  # 30 characters, centred from column 25; the answer field, showing Y, is on the last blank.
  wait_for_row 22 "Overwrite MYCARDS.VLX?" "Enter on MYCARDS.VLX to ask before overwriting"
  expect_eq "the overwrite question, its answer field on its last blank" \
    "═ Overwrite MYCARDS.VLX? (Y/N) Y ═" "$(text 22 23 34)"
}
step "S on MYCARDS.VLX, answered N"
overwrite
tm send-keys n
wait_until "N to close the file box" box_title_is ""
wait_for_exact_row 22 "$FRAME_BOTTOM" "the question to go after N"
cmp -s "$WORK/before" "$DATA/MYCARDS.VLX" || fail "N changed MYCARDS.VLX"
expect_eq "the file box pointer on MYCARDS.VLX after N" "5" "$(file_pointer_row)"

step "S on MYCARDS.VLX, answered Y"
overwrite
tm send-keys y
printf '%s' "$ABLE$BAKERB$COLE$QUINN$ZETA" > "$WORK/expected"
wait_until "Y to rewrite MYCARDS.VLX" cmp -s "$WORK/expected" "$DATA/MYCARDS.VLX"
wait_until "the title gone after saving" box_title_is ""
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after saving"
expect_eq "MYCARDS.VLX holds SIZE bytes" "$(status_value 17)" "$(wc -c < "$DATA/MYCARDS.VLX")"
expect_eq "the card list after saving" "Able, Al|baker, bo|Cole, Cy|Quinn, Pat|zeta, Zed" \
  "$(card_text 0)|$(card_text 1)|$(card_text 2)|$(card_text 3)|$(card_text 4)"
expect_eq "no other file in DATA after overwriting" "MYCARDS.VLX OTHERS.VLX" \
  "$(ls -A "$DATA" | paste -sd " ")"
cmp -s "$WORK/friends" "$RUN/FRIENDS.VLX" || fail "FRIENDS.VLX changed"

quit_program

# ---------------------------------------------------------------------------------------------
# F in each mode on PEOPLE.VLX, twelve cards of which four hold "leeds" in some case; S into a
# new file after moving into DATA; then N.

PEOPLE_LINES=(
  "Adams, Amy|3 Elm Rd|York" "Brown, Bob|Leeds" "Clark, Cy|5 Oak St" "Davis, Di|Hull"
  "Evans, Ed|8 Ash Rd" "Fox, Flo|York" "Green, Gil|LEEDS LS1" "Hill, Hal|Bath"
  "Irwin, Ivy|Leeds Road, York" "Jones, Jo|Wells" "King, Kay (leeds office)" "Lee, Lu|Derby"
)
PEOPLE=()
for lines in "${PEOPLE_LINES[@]}"; do
  IFS='|' read -ra parts <<< "$lines"
  card_block card "${parts[@]}"
  PEOPLE+=("$card")
done
# size_of INDEX...: the bytes of those cards together.
size_of() { local i n=0; for i in "$@"; do n=$((n + ${#PEOPLE[i]})); done; echo "$n"; }
# titles_of INDEX...: their first lines between bars.
titles_of() {
  local i out=""
  for i in "$@"; do out+="${PEOPLE_LINES[i]%%|*}|"; done
  echo "${out%|}"
}
# shown_titles N: the first N rows of the card list between bars.
shown_titles() {
  local r out=""
  for ((r = 0; r < $1; ++r)); do out+="$(card_text "$r")|"; done
  echo "${out%|}"
}
# The file holds them last to first, stamped 8:04 AM on November 30, 2023.
for ((i = ${#PEOPLE[@]} - 1; i >= 0; --i)); do printf '%s' "${PEOPLE[i]}"; done > "$RUN/PEOPLE.VLX"
touch -d '2023-11-30 08:04:00' "$RUN/PEOPLE.VLX"
cp "$RUN/PEOPLE.VLX" "$WORK/people"
ALL=(0 1 2 3 4 5 6 7 8 9 10 11)
LEEDS=(1 6 8 10)
NOT_LEEDS=(0 2 3 4 5 7 9 11)

# find_cards TEXT MODE: F, the search text in place of the one offered, Enter, the mode letter.
find_cards() {
  tm send-keys f
  wait_for_row 22 "Enter String: \"" "F to ask for the search text" || return 1
  tm send-keys DC DC DC DC DC DC DC DC DC DC DC DC DC DC DC DC DC DC DC DC
  tm send-keys -l -- "$1"
  wait_until "the search text [$1] typed" text_is 22 37 "$1" || return 1
  tm send-keys Enter
  wait_for_row 22 "<A>mount, <E>xtract, <F>irst, <N>ext, or <X>clude: N" \
    "Enter to ask for the mode" || return 1
  tm send-keys "$2"
}
# text_is ROW COLUMN TEXT: the cells from there read TEXT.
text_is() { [[ $(text "$1" "$2" ${#3}) == "$3" ]]; }
# list_at TOP ROW: the card list shows card TOP + 1 on its first row and the pointer on ROW.
list_at() { [[ $(text 6 8 3) == "$(printf '%3d' $(($1 + 1)))" && $(pointer_row) == "$2" ]]; }

start_program 80 25 "$RUN" ./VELLOBOX.EXE PEOPLE
wait_for_main_screen
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after the start-up load"
wait_for_row 18 "CARDS: 12" "the twelve cards of PEOPLE.VLX to be counted"
expect_eq "the first eight cards in their order" "$(titles_of 0 1 2 3 4 5 6 7)" "$(shown_titles 8)"
expect_eq "SAVED gives the stamp of PEOPLE.VLX" "November 30, 2023 @ 08:04 AM" "$(text 16 14 28)"
expect_eq "SIZE of PEOPLE.VLX" "$(size_of "${ALL[@]}")" "$(status_value 17)"

step "F, Amount"
find_cards leeds a
wait_for_row 22 " 4 matches found. (press any key) " "Amount to report the matches"
expect_eq "Amount keeps every card" "12" "$(status_value 18)"
tm send-keys Space
wait_for_exact_row 22 "$FRAME_BOTTOM" "a key to close the report"
expect_eq "the cursor on the first card after Amount" "0" "$(pointer_row)"
tm send-keys f
wait_for_row 22 "Enter String: \"" "F to ask for the search text again"
expect_eq "the last search text offered, upper case" "LEEDS" "$(text 22 37 5)"
tm send-keys Escape
wait_for_exact_row 22 "$FRAME_BOTTOM" "Esc to leave Find"
find_cards king a
wait_for_row 22 " 1 match found. (press any key) " "Amount to report one match"
tm send-keys Space
wait_for_exact_row 22 "$FRAME_BOTTOM" "a key to close the report"

step "F, First and Next"
find_cards leeds f
wait_for_exact_row 22 "$FRAME_BOTTOM" "First to end"
wait_until "First to put the cursor on Brown, Bob (card 2)" list_at 0 1
# Each Next finds the following match: cards 7, 9 and 11; the window stops at the last card.
for place in "0 6 Green, Gil" "4 4 Irwin, Ivy" "4 6 King, Kay (leeds office)" "0 0 Adams, Amy"; do
  read -r top row title <<< "$place"
  find_cards leeds n
  wait_for_exact_row 22 "$FRAME_BOTTOM" "Next to end"
  wait_until "Next to show card $((top + 1)) on top and the cursor on row $row" \
    list_at "$top" "$row"
  expect_eq "the card under the cursor after Next" "$title" "$(card_text "$row")"
done
expect_eq "First and Next keep every card" "12" "$(status_value 18)"

step "F, Exclude"
find_cards leeds x
wait_for_row 18 "CARDS: 8" "Exclude to remove the four matches"
wait_for_exact_row 22 "$FRAME_BOTTOM" "Exclude to end"
expect_eq "the cards left by Exclude" "$(titles_of "${NOT_LEEDS[@]}")" "$(shown_titles 8)"
expect_eq "SIZE after Exclude" "$(size_of "${NOT_LEEDS[@]}")" "$(status_value 17)"
expect_eq "the cursor on the first card after Exclude" "0" "$(pointer_row)"

step "L to load PEOPLE.VLX again"
tm send-keys l
wait_until "L to write LOAD FILE over the file box" box_title_is "LOAD FILE"
select_file_entry " PEOPLE.VLX"
tm send-keys Enter
wait_for_row 18 "CARDS: 12" "PEOPLE.VLX to load again"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after loading"

step "F, Extract"
find_cards leeds e
wait_for_row 18 "CARDS: 4" "Extract to keep the four matches"
wait_for_exact_row 22 "$FRAME_BOTTOM" "Extract to end"
expect_eq "the cards kept by Extract" "$(titles_of "${LEEDS[@]}")||||" "$(shown_titles 8)"
expect_eq "SIZE after Extract" "$(size_of "${LEEDS[@]}")" "$(status_value 17)"
cmp -s "$WORK/people" "$RUN/PEOPLE.VLX" || fail "Find changed PEOPLE.VLX"

# The cards kept saved into a new file in DATA, reached from the file box.
step "S into a new file in DATA"
choose_in_file_box s "SAVE FILE" "<DATA        >"
wait_until "Enter to list DATA for saving" eval '[[ $(file_entry 5) == "*  NEW FILE  *" ]]'
select_file_entry "*  NEW FILE  *"
tm send-keys Enter
wait_for_row 22 "Enter new filename:" "Enter on the new-file entry to ask for a name"
# No name has been given in this run of the selector, though PATH shows UNNAMED.VLX meanwhile.
expect_eq "no name offered after moving into DATA" "█       .VLX" "$(text 22 44 12)"
tm send-keys -l leeds
tm send-keys Enter
wait_until "Enter to save into LEEDS.VLX and close the file box" box_title_is ""
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after saving"
for i in "${LEEDS[@]}"; do printf '%s' "${PEOPLE[i]}"; done > "$WORK/expected"
cmp -s "$WORK/expected" "$DATA/LEEDS.VLX" || fail "DATA/LEEDS.VLX is not the cards kept"
expect_eq "PATH names the file saved in DATA" "$(path_of "$DATA" LEEDS.VLX)" "$(path_value)"
BOX_BEFORE_NEW="$(file_entries)|$(file_pointer_row)"
expect_eq "the file box on the saved file" "$UPPER| LEEDS.VLX| MYCARDS.VLX| OTHERS.VLX|5" \
  "$BOX_BEFORE_NEW"

step "N"
tm send-keys n
# 29 characters, centred from column 25; the answer field, showing Y, is on the last blank.
wait_for_row 22 "Erase file in memory?" "N to ask"
expect_eq "the question of New, its answer field on its last blank" \
  "═ Erase file in memory? (Y/N) Y ═" "$(text 22 23 33)"
tm send-keys n
wait_for_exact_row 22 "$FRAME_BOTTOM" "N at the question to keep the cards"
expect_eq "N at the question keeps the cards" "4" "$(status_value 18)"
tm send-keys n
wait_for_row 22 "Erase file in memory?" "N to ask again"
tm send-keys Enter
wait_for_row 18 "CARDS: 0" "Enter to erase the cards"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the question to go after New"
wait_for_row 8 "There are no cards in memory." "the empty-store panel"
expect_eq "PATH after New" "$(path_of "$DATA" UNNAMED.VLX)" "$(path_value)"
expect_eq "SIZE after New" "0" "$(status_value 17)"
# SAVED shows today's date, as the DATE field does, and no time.
freeze_window
expect_eq "SAVED after New: today's date alone" "$(printf '%-30s' "$(long_date)")" \
  "$(text 16 14 30)"
thaw_window
expect_eq "the file box unchanged by New" "$BOX_BEFORE_NEW" "$(file_entries)|$(file_pointer_row)"
cmp -s "$WORK/people" "$RUN/PEOPLE.VLX" || fail "New changed PEOPLE.VLX"
cmp -s "$WORK/expected" "$DATA/LEEDS.VLX" || fail "New changed DATA/LEEDS.VLX"

quit_program
finish_test
