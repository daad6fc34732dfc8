#!/usr/bin/env bash
# The main screen in an 80 x 25 window, started from a directory deep enough for the PATH field
# to be shortened: the frame, the boxes with their junctions, the labels, the menu with only A,
# L and Q enabled, the title and version lines, the status values and their colours, and a
# clock that runs.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

DEEP=$RUN/CARDFILE/FRIENDS
mkdir -p "$DEEP"
mv "$RUN/VELLOBOX.EXE" "$DEEP/"
start_program 80 25 "$DEEP" ./VELLOBOX.EXE
wait_for_main_screen
# The rows are compared as one picture: the clock and the date go on meanwhile.
freeze_window

B40=$(printf '%40s' '')
H40=$(repeat '─' 40)
H14=$(repeat '─' 14)
blank=$(printf '%80s' '')

# Rows that hold nothing, the title and version lines.
for r in 0 1 4 23 24; do expect_eq "row $r is empty" "$blank" "$(row $r)"; done
expect_eq "title line" '         "VELLOBOX(tm)"' "$(text 2 0 23)"
expect_eq "version line" '          v1.10' "$(text 3 0 15)"

# The two boxes: top edges, the card numbers and pointers, the file box entries (drives A: to D:
# and the parent directory), the junctions where the frame runs through them, bottom edges.
expect_eq "row 5: top edges" "       ┌───┬─┬${H40}┐┌─┬${H14}┐       " "$(row 5)"
expect_eq "row 6: first rows, pointers" \
  "       │  1│►│${B40}││►│[  DRIVE A:  ]│       " "$(row 6)"
entries=('[  DRIVE B:  ]' '[  DRIVE C:  ]' '[  DRIVE D:  ]' '<     ..     >' \
  '              ' '              ')
for r in 7 8 9 10 11; do
  line=$(row $r)
  # Columns 16-51 of rows 7-12 hold the empty-store panel.
  expect_eq "row $r: card number" "       │  $((r - 5))│ │  " "${line:0:16}"
  expect_eq "row $r: file box" "  ││ │${entries[r - 7]}│       " "${line:52:28}"
done
line=$(row 12)
expect_eq "row 12: frame top with junctions" "     ╔═╡  7│ │  " "${line:0:16}"
expect_eq "row 12: file box junctions" "  ╞╡ │              ╞═╗     " "${line:52:28}"
expect_eq "row 13: last rows inside the frame" \
  "     ║ │  8│ │${B40}││ │              │ ║     " "$(row 13)"
expect_eq "row 14: bottom edges" "     ║ └───┴─┴${H40}┘└─┴${H14}┘ ║     " "$(row 14)"

# The status panel and the menu. The date is the one the program shows; SAVED shows the date
# at the start, which is the day before only when the start was just before midnight.
today=$(long_date)
expect_match "DATE value" "$LONG_DATE_PATTERN" "$today"
saved=$today
if [[ $(text 16 14 30) != "$(printf '%-30s' "$today")" && $(text 20 14 11) == "12:0"?":"??" AM" ]]
then
  saved=$(date -u -d "$today -1 day" +'%B %-d, %Y')
fi
path=$(path_field "$DEEP")
caption="──── <Ctrl> system time ────"
expect_eq "PATH shortened with character 247" \
  "C:\\≈$(printf '%s' "$(dos_path "$DEEP")\\UNNAMED.VLX" | tail -c 26)" "${path% *}"
expect_eq "row 15: PATH and OPTIONS:" \
  "     ║  PATH: ${path}           OPTIONS:           ║     " "$(row 15)"
expect_eq "row 16: SAVED and the Ctrl caption" \
  "     ║ SAVED: $(printf '%-30s' "$saved") ${caption} ║     " "$(row 16)"
expect_eq "row 17: SIZE, Add and Load" \
  "     ║  SIZE:$(printf '%-30s' ' 0')  <A>dd entry     <L>oad file  ║     " "$(row 17)"
expect_eq "row 18: CARDS, no Call, no Merge" \
  "     ║ CARDS:$(printf '%-30s' ' 0')  <->all          <->erge file ║     " "$(row 18)"
# FREE: the free and the total byte count, each after a blank, " bytes", cut to 30.
free=$(text 19 13 30)
expect_match "FREE value" '^ [0-9]+ of [0-9]+' "$free"
read -r free_bytes _ total_bytes _ <<< "$free"
expect_eq "row 19: FREE, no Delete, no New" \
  "     ║  FREE:$(printf '%-30.30s' " $free_bytes of $total_bytes bytes")  <->elete entry  <->ew file   ║     " \
  "$(row 19)"
line=$(row 20)
time_value=${line:14:11}
expect_match "TIME value" '^(0[1-9]|1[0-2]):[0-5][0-9]:[0-5][0-9] [AP]M$' "$time_value"
expect_eq "row 20: TIME, no Edit, Quit" \
  "     ║  TIME: $(printf '%-30s' "$time_value") <->dit entry    <Q>uit       ║     " "$line"
expect_eq "row 21: DATE, no Find, no Save" \
  "     ║  DATE: $(printf '%-30s' "$today") <->ind entry    <->ave file  ║     " "$(row 21)"
line=$(row 22)
expect_eq "row 22: frame bottom, left" "     ╚═" "${line:0:7}"
expect_eq "row 22: frame bottom, right" "═╝     " "${line:73:7}"

# Colours: cyan frame, labels, menu text and disabled letters; red enabled letters, pointers,
# numbers, version line and the word Ctrl; brown values; all on black.
check_style() { expect_eq "colour at row $1, column $2 ($3)" "$4" "$(picture_style "$1" "$2")"; }
check_style 12 5 "frame" "fg=6 bg=0 bold=0 blink=0"
check_style 2 9 "title" "fg=6 bg=0 bold=0 blink=0"
check_style 3 10 "version line" "fg=1 bg=0 bold=0 blink=0"
check_style 15 8 "label" "fg=6 bg=0 bold=0 blink=0"
check_style 15 14 "PATH value" "fg=3 bg=0 bold=0 blink=0"
check_style 6 10 "card number" "fg=1 bg=0 bold=0 blink=0"
check_style 6 12 "card pointer" "fg=1 bg=0 bold=0 blink=0"
check_style 6 56 "file pointer" "fg=1 bg=0 bold=0 blink=0"
check_style 17 46 "letter A" "fg=1 bg=0 bold=0 blink=0"
check_style 17 62 "letter L" "fg=1 bg=0 bold=0 blink=0"
check_style 20 62 "letter Q" "fg=1 bg=0 bold=0 blink=0"
check_style 18 46 "disabled C" "fg=6 bg=0 bold=0 blink=0"
check_style 17 48 "menu text" "fg=6 bg=0 bold=0 blink=0"
check_style 16 45 "line above the menu" "fg=1 bg=0 bold=0 blink=0"
check_style 16 50 "caption bracket" "fg=6 bg=0 bold=0 blink=0"
check_style 16 51 "the word Ctrl" "fg=1 bg=0 bold=0 blink=0"

# The clock runs: TIME changes within a few seconds.
thaw_window
clock_moved() { [[ $(text 20 14 11) != "$time_value" ]]; }
wait_until "TIME to move on from $time_value" clock_moved

finish_test
