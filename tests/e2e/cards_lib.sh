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
