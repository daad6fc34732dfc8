#!/usr/bin/env bash
# Files through the real program byte for byte: the sample file with its cards turned round, so
# out of order, saved as its cards sorted, which is the sample as it is kept, and that file
# loaded and saved again unchanged; 999 cards of 200 bytes
# written in order saved back identical; a file of 1005 cards loaded as its first 1001, as many
# as the store holds, with the message that the rest was not read, and saved as exactly those.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

export TZ=UTC
SAMPLE=$(dirname "$0")/../../samples/SAMPLE.VLX
perl -0777 -ne 'print reverse /(.+?\r\n\r\n)/sg;' "$SAMPLE" > "$RUN/SAMPLE.VLX"
# The cards of the sample in the program's order: each whole text compared byte for byte with
# a to z taken as A to Z.
perl -0777 -ne '
  my @cards = /(.+?\r\n\r\n)/sg;
  sub key { my $k = shift; $k =~ tr/a-z/A-Z/; return $k; }
  print sort { key($a) cmp key($b) } @cards;' "$RUN/SAMPLE.VLX" > "$WORK/sample-sorted"
expect_eq "the sorted sample has every byte of the sample" "$(wc -c < "$RUN/SAMPLE.VLX")" \
  "$(wc -c < "$WORK/sample-sorted")"
cmp -s "$RUN/SAMPLE.VLX" "$WORK/sample-sorted" && fail "the sample is in order: it tests no sort"
cmp -s "$SAMPLE" "$WORK/sample-sorted" || fail "samples/SAMPLE.VLX is not kept in the program's order"

card_file "$RUN/BIG.VLX" 999 Card
# The same cards and six more that sort after them.
cp "$RUN/BIG.VLX" "$WORK/huge"
card_file "$WORK/more" 6 Zulu
cat "$WORK/more" >> "$WORK/huge"
mv "$WORK/huge" "$RUN/HUGE.VLX"
# What the store takes of it: the 999 cards and the first two of the six.
card_file "$WORK/two" 2 Zulu
cat "$RUN/BIG.VLX" "$WORK/two" > "$WORK/head"

start_program 80 25 "$RUN" ./VELLOBOX.EXE SAMPLE
wait_for_main_screen
wait_for_row 22 "Welcome to VELLOBOX." "the welcome after the start-up load"
expect_eq "the cards of the sample" "5" "$(status_value 18)"

step "the sample saved as FIRST.VLX"
save_new_file first
expect_eq "FIRST.VLX holds SIZE bytes" "$(status_value 17)" "$(wc -c < "$RUN/FIRST.VLX")"
cmp -s "$WORK/sample-sorted" "$RUN/FIRST.VLX" ||
  fail "FIRST.VLX is not the sample's cards in order: $(od -c "$RUN/FIRST.VLX" | head -20)"

step "FIRST.VLX loaded and saved as SECOND.VLX"
# Its stamp shows when it is loaded.
touch -d '2025-01-02 03:04:00' "$RUN/FIRST.VLX"
choose_in_file_box l "LOAD FILE" " FIRST.VLX"
wait_for_row 16 "January 2, 2025 @ 03:04 AM" "FIRST.VLX to load, showing its stamp"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after loading"
expect_eq "the cards of FIRST.VLX" "5" "$(status_value 18)"
save_new_file second
cmp -s "$RUN/FIRST.VLX" "$RUN/SECOND.VLX" || fail "SECOND.VLX differs from FIRST.VLX"

step "999 cards in order loaded and saved"
choose_in_file_box l "LOAD FILE" " BIG.VLX"
wait_for_row 18 "CARDS: 999" "BIG.VLX to load its 999 cards"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after loading"
expect_eq "SIZE of BIG.VLX" "$(wc -c < "$RUN/BIG.VLX")" "$(status_value 17)"
expect_eq "the first cards in the case they have" \
  "Card 0001, Surname Given|card 0002, Surname Given" "$(card_text 0)|$(card_text 1)"
save_new_file bigcopy
cmp -s "$RUN/BIG.VLX" "$RUN/BIGCOPY.VLX" || fail "BIGCOPY.VLX differs from BIG.VLX"

step "1005 cards loaded as 1001 and saved"
choose_in_file_box l "LOAD FILE" " HUGE.VLX"
wait_for_row 22 " Error detected: Card limit reached, rest of file not read... " \
  "the message that HUGE.VLX was not read to its end"
expect_eq "CARDS at the limit" "1001" "$(status_value 18)"
wait_for_exact_row 22 "$FRAME_BOTTOM" "the message to go"
expect_eq "SIZE of the first 1001 cards" "$(wc -c < "$WORK/head")" "$(status_value 17)"
save_new_file head
cmp -s "$WORK/head" "$RUN/HEAD.VLX" || fail "HEAD.VLX is not the first 1001 cards of HUGE.VLX"

quit_program
finish_test
