# shellcheck shell=bash
# Card commands as the terminal tests type them, sourced after lib.sh.

EDITOR_TITLE=" <Alt> line menu "
MENU_CAPTION=" <Ctrl> system time "

# add_card LINE...: A, the lines with Enter between them, Esc; waits until the card is stored.
add_card() {
  local line first=1
  tm send-keys a
  wait_for_row 16 "$EDITOR_TITLE" "A to open the card editor" || return 1
  for line in "$@"; do
    ((first)) || tm send-keys Enter
    tm send-keys -l -- "$line"
    first=0
  done
  tm send-keys Escape
  wait_for_row 16 "$MENU_CAPTION" "Esc to store the card [$1]"
}

# card_text R: the text of card list row R (0-7) without its trailing blanks.
card_text() {
  local value
  value=$(text $((6 + $1)) 14 40)
  printf '%s' "${value%"${value##*[! ]}"}"
}
# pointer_row: the card list row (0-7) that shows the pointer, or nothing.
pointer_row() {
  local r
  for r in 0 1 2 3 4 5 6 7; do
    [[ $(text $((6 + r)) 12 1) == "►" ]] && { echo "$r"; return; }
  done
}
# status_value ROW: a status field without its blanks around.
status_value() {
  local value
  value=$(text "$1" 13 30)
  value=${value#"${value%%[! ]*}"}
  printf '%s' "${value%"${value##*[! ]}"}"
}

# ---------------------------------------------------------------------------------------------
# The file box and the files

# file_entry R: the text of file box row R (0-7) without its trailing blanks.
file_entry() {
  local value
  value=$(text $((6 + $1)) 58 14)
  printf '%s' "${value%"${value##*[! ]}"}"
}
# file_entries: the eight rows of the file box, each without its trailing blanks, between bars.
file_entries() {
  local r out=""
  for r in 0 1 2 3 4 5 6 7; do out+="$(file_entry "$r")|"; done
  printf '%s' "${out%|}"
}
# file_pointer_row: the file box row (0-7) that shows the pointer, or nothing.
file_pointer_row() {
  local r
  for r in 0 1 2 3 4 5 6 7; do
    [[ $(text $((6 + r)) 56 1) == "►" ]] && { echo "$r"; return; }
  done
}
file_pointer_on() { local r; r=$(file_pointer_row) && [[ -n $r && $(file_entry "$r") == "$1" ]]; }

# select_file_entry TEXT: with the file selector open, moves its pointer onto the entry TEXT (" "
# and the name for a file), found among the first or the last eight entries of the list.
select_file_entry() {
  local wanted=$1 r moves=()
  tm send-keys Home
  wait_until "Home to bring the file box pointer to the top" \
    eval '[[ $(file_pointer_row) == 0 && $(file_entry 0) == "[  DRIVE A:  ]" ]]' || return 1
  for r in 0 1 2 3 4 5 6 7; do
    if [[ $(file_entry "$r") == "$wanted" ]]; then
      for ((; r > 0; --r)); do moves+=(Down); done
      ((${#moves[@]} == 0)) || tm send-keys "${moves[@]}"
      wait_until "the file box pointer on [$wanted]" file_pointer_on "$wanted"
      return
    fi
  done
  tm send-keys End
  wait_until "End to bring the file box pointer to the last entry" \
    eval '[[ $(file_pointer_row) != 0 ]]' || return 1
  for r in 7 6 5 4 3 2 1 0; do
    if [[ $(file_entry "$r") == "$wanted" ]]; then
      local p
      p=$(file_pointer_row)
      for ((; p > r; --p)); do moves+=(Up); done
      ((${#moves[@]} == 0)) || tm send-keys "${moves[@]}"
      wait_until "the file box pointer on [$wanted]" file_pointer_on "$wanted"
      return
    fi
  done
  fail "the file box lists no [$wanted] among its first or last eight entries"
  show_window
  return 1
}

# box_title: the ten cells over the file box where the commands write their title.
box_title() { text 5 60 10; }
BOX_TOP=$(repeat '─' 10)
# box_title_is TITLE: the file box shows that title ("LOAD FILE"), or none for "".
box_title_is() { [[ $(box_title) == "$1${BOX_TOP:${#1}}" ]]; }

# choose_in_file_box KEY TITLE ENTRY: the command KEY (l, m or s), which writes TITLE over the
# file box, then ENTRY chosen with Enter.
choose_in_file_box() {
  tm send-keys "$1"
  wait_until "${1^^} to write $2 over the file box" box_title_is "$2" || return 1
  select_file_entry "$3" || return 1
  tm send-keys Enter
}
# save_new_file NAME: S, the new-file entry, NAME typed and Enter; waits until the save is over.
save_new_file() {
  choose_in_file_box s "SAVE FILE" "*  NEW FILE  *" || return 1
  wait_for_row 22 "Enter new filename:" "Enter on the new-file entry to ask for a name" || return 1
  tm send-keys -l -- "$1"
  tm send-keys Enter
  wait_until "Enter to save into ${1^^}.VLX and close the file box" box_title_is "" || return 1
  wait_for_exact_row 22 "$FRAME_BOTTOM" "the message row to clear after saving"
}

# path_of DIRECTORY NAME: the PATH field for the file NAME in a host directory, shortened past 30
# characters to its first 3 characters, character 247 and its last 26.
path_of() {
  local path
  path="$(dos_path "$1")\\$2"
  if ((${#path} > 30)); then path="${path:0:3}≈${path: -26}"; fi
  printf '%s' "$path"
}
# path_value: the PATH field without its trailing blanks.
path_value() {
  local value
  value=$(text 15 14 30)
  printf '%s' "${value%"${value##*[! ]}"}"
}

# card_block VARIABLE LINE...: sets VARIABLE to a card as the file and the store hold it, each
# line and then one empty line ended by CR LF.
card_block() {
  local -n block_text=$1
  local line
  shift
  block_text=""
  for line in "$@"; do block_text+="$line"$'\r\n'; done
  block_text+=$'\r\n'
}

# card_file PATH COUNT WORD: writes COUNT cards of about 200 bytes, four lines each, whose first
# lines are WORD and the card's number, in the order the program sorts them: the case of WORD
# changes from card to card, which the order ignores.
card_file() {
  awk -v count="$2" -v word="$3" 'BEGIN {
    for (i = 1; i <= count; ++i) {
      printf "%s %04d, Surname Given\r\n", (i % 2 ? word : tolower(word)), i
      printf "%d Long Street Name, Somewhere Town, Countyshire\r\n", i % 97 + 1
      printf "Tel (555) %03d-%04d at work, or at home after six\r\n", i % 1000, (i * 37) % 10000
      printf "Notes: met %d times; birthday in month %d; likes tea and long walks\r\n\r\n",
        i % 13, i % 12 + 1
    }
  }' > "$1"
}
