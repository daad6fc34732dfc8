#!/usr/bin/env bash
# The exchange read by programs of others: the cards of every fixture kind (and the sample
# file), exported as vCards, are all listed by khard, each under a UID of its own that a second
# export gives again; the CSV export is read by python3's csv module, a row for each card with
# the columns a web address book exports; and the cards come back byte for byte through vCard
# and through CSV, the commands run as users run them.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

for tool in khard python3; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
FIXTURES=$(cd "$(dirname "$0")/../exchange/fixtures" && pwd)
SAMPLE=$(cd "$(dirname "$0")/../../samples" && pwd)/SAMPLE.VLX
# The screen program hands the commands to the exchange program beside it.
cp "$(dirname "$BUILT_EXE")/vellobox-exchange" "$RUN/"
exe=$RUN/VELLOBOX.EXE
export HOME=$WORK XDG_CONFIG_HOME=$WORK/config
mkdir -p "$XDG_CONFIG_HOME/khard" "$WORK/book"
cat > "$XDG_CONFIG_HOME/khard/khard.conf" << CONF
[addressbooks]
[[cards]]
path = $WORK/book

[general]
default_action = list
editor = /bin/false
merge_editor = /bin/false

[contact table]
display = formatted_name
show_uids = yes
CONF

# split_vcards FILE DIRECTORY: one file for each vCard, as a vCard directory keeps them.
split_vcards() {
  python3 - "$1" "$2" << 'PY'
import re, sys
data = open(sys.argv[1], newline='').read()
for i, card in enumerate(re.findall(r'BEGIN:VCARD\r\n.*?END:VCARD\r\n', data, re.S)):
    open('%s/%03d.vcf' % (sys.argv[2], i), 'w', newline='').write(card)
PY
}
# card_count FILE.VLX: the cards of an address file (each ends in an empty line).
card_count() { grep -c $'^\r$' "$1"; }

listed_all=0
cards_all=0
for source in "$FIXTURES"/* "$SAMPLE"; do
  name=$(basename "$source")
  step "$name"
  vlx=$WORK/${name%.*}.VLX
  case $source in
    *.csv) "$exe" --import csv "$source" --output "$vlx" 2> /dev/null ;;
    *.vcf) "$exe" --import vcard "$source" --output "$vlx" 2> /dev/null ;;
    *) cp "$source" "$vlx" ;;
  esac
  [[ -s $vlx ]] || { fail "$name: nothing imported"; continue; }
  cards=$(card_count "$vlx")
  "$exe" --export vcard "$vlx" > "$WORK/out.vcf" || fail "$name: the vCard export failed"
  rm -f "$WORK"/book/*.vcf
  split_vcards "$WORK/out.vcf" "$WORK/book"
  listing=$(timeout 60 khard list 2> "$WORK/khard.err")
  listed=$(grep -cE '^[0-9]+ ' <<< "$listing")
  echo "  $name: khard lists $listed of $cards cards"
  expect_eq "$name: the cards khard lists" "$cards" "$listed"
  [[ -s $WORK/khard.err ]] && fail "$name: khard said: $(head -3 "$WORK/khard.err")"
  uids=$(grep '^UID:' "$WORK/out.vcf")
  expect_eq "$name: the UIDs, one for each card" "$cards" "$(sort -u <<< "$uids" | grep -c .)"
  expect_eq "$name: the UIDs of a second export" "$uids" \
    "$("$exe" --export vcard "$vlx" | grep '^UID:')"
  listed_all=$((listed_all + listed))
  cards_all=$((cards_all + cards))

  # The CSV export as an independent reader takes it: a row for each card, every row as long
  # as the header, the web address book's columns.
  "$exe" --export csv "$vlx" > "$WORK/out.csv" || fail "$name: the CSV export failed"
  rows=$(python3 - "$WORK/out.csv" << 'PY'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
header = rows[0]
assert header[:4] == ['Name', 'Given Name', 'Additional Name', 'Family Name'], header
assert all(len(row) == len(header) for row in rows), 'a row of another length'
assert not any(cell[:1] in '=+-@' for row in rows[1:] for cell in row if cell), 'a formula'
print(len(rows) - 1)
PY
  )
  expect_eq "$name: the rows python3's csv module reads" "$cards" "$rows"

  # Back again, byte for byte.
  "$exe" --import vcard "$WORK/out.vcf" > "$WORK/back.VLX" 2> /dev/null
  cmp -s "$vlx" "$WORK/back.VLX" || fail "$name: VLX to vCard to VLX changed the cards"
  "$exe" --import csv "$WORK/out.csv" > "$WORK/back.VLX" 2> /dev/null
  cmp -s "$vlx" "$WORK/back.VLX" || fail "$name: VLX to CSV to VLX changed the cards"
done
echo "khard lists $listed_all of $cards_all cards"

finish_test
