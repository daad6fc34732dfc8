# Shared pieces of the terminal tests, sourced by each of them with the path of the built
# VELLOBOX.EXE as first argument: a private directory holding a copy of the program, a tmux
# server of its own on its own socket, windows of exact sizes, and helpers that poll the screen
# with short sleeps until a text appears or a few seconds pass. Every test removes its server
# and its directory when it ends, however it ends.

set -u

BUILT_EXE=${1:?usage: $0 PATH/TO/VELLOBOX.EXE}
[[ -f $BUILT_EXE ]] || { echo "no program at $BUILT_EXE"; exit 1; }
command -v tmux > /dev/null || { echo "SKIP: tmux is not installed"; exit 77; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
# Drive letters beyond C: would change the file box.
for name in $(compgen -e | grep '^VELLOBOX_' || true); do unset "$name"; done

# /tmp and an eight-character name keep the DOS path free of aliases: C:\TMP\VBxxxxxx.
WORK=$(mktemp -d /tmp/vbXXXXXX)
RUN=$WORK/RUN
mkdir "$RUN"
cp "$BUILT_EXE" "$RUN/VELLOBOX.EXE"
# Each window gets a server of its own: starting a new one on the socket of a server that is
# still going away can fail.
SERVERS=0
SOCKET=vellobox-e2e-$$-0
TMUX_CONF=$WORK/tmux.conf
{
  echo 'set -g status off'
  echo 'set -g escape-time 10'
  echo 'set -g remain-on-exit on'
  echo 'set -g history-limit 100'
  if infocmp tmux-256color > /dev/null 2>&1; then
    echo 'set -g default-terminal tmux-256color'
  else
    echo 'set -g default-terminal screen'
  fi
} > "$TMUX_CONF"

# Where the picture's top-left cell stands in the window (82 x 27 puts it at 1, 1).
ORIGIN_ROW=0
ORIGIN_COLUMN=0
FAILURES=0

tm() { tmux -L "$SOCKET" -f "$TMUX_CONF" "$@"; }

cleanup() {
  local i
  for ((i = 0; i <= SERVERS; ++i)); do
    tmux -L "vellobox-e2e-$$-$i" kill-server > /dev/null 2>&1
  done
  rm -rf "$WORK"
}

new_server() {
  tm kill-server > /dev/null 2>&1
  SERVERS=$((SERVERS + 1))
  SOCKET=vellobox-e2e-$$-$SERVERS
}
trap cleanup EXIT

# ---------------------------------------------------------------------------------------------
# Starting

# start_program COLUMNS ROWS DIRECTORY COMMAND...: the program alone in the window. Its exit
# status goes to a file, which is surer than tmux's own record of a dead pane.
STATUS_FILE=$WORK/status
start_program() {
  local columns=$1 rows=$2 directory=$3
  shift 3
  rm -f "$STATUS_FILE"
  new_server
  tm new-session -d -x "$columns" -y "$rows" -c "$directory" \
    bash -c '"$@"; echo $? > "'"$STATUS_FILE"'.new"; mv "'"$STATUS_FILE"'.new" "'"$STATUS_FILE"'"' \
    program "$@"
  place_picture "$columns" "$rows"
}

# start_shell COLUMNS ROWS DIRECTORY: a plain shell with the prompt "$ ", to start the program
# from and to see what it leaves behind.
start_shell() {
  local columns=$1 rows=$2 directory=$3
  new_server
  tm new-session -d -x "$columns" -y "$rows" -c "$directory" \
    "env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
  place_picture "$columns" "$rows"
  wait_for_text '$' || fail "the shell did not start"
}

place_picture() {
  ORIGIN_ROW=$(( $2 > 25 ? ($2 - 25) / 2 : 0 ))
  ORIGIN_COLUMN=$(( $1 > 80 ? ($1 - 80) / 2 : 0 ))
}

# ---------------------------------------------------------------------------------------------
# Reading the window

# window_row N: row N of the window, trailing blanks kept.
window_row() { tm capture-pane -p -N -S "$1" -E "$1"; }
window_text() { tm capture-pane -p; }
# row N: the 80 cells of the picture's row N.
row() {
  local line
  line=$(window_row $((ORIGIN_ROW + $1)))
  printf '%-80s' "${line:ORIGIN_COLUMN:80}"
}
# text ROW COLUMN LENGTH: cells of the picture.
text() {
  local line
  line=$(row "$1")
  printf '%s' "${line:$2:$3}"
}

# style WINDOW_ROW WINDOW_COLUMN: the look of one window cell as "fg=N bg=N bold=B blink=B",
# colours as terminal colour numbers (0 black, 1 red, ... 7 white, 8-15 bright), "d" for the
# terminal's default. Read from capture-pane's escape sequences.
style() {
  local line fg=d bg=d bold=0 blink=0 column=0 i=0 ch params code
  line=$(tm capture-pane -p -e -N -S "$1" -E "$1")
  while ((i < ${#line})); do
    ch=${line:i:1}
    if [[ $ch == $'\e' ]]; then
      params=${line:i+2}
      params=${params%%m*}
      i=$((i + 3 + ${#params}))
      local -a codes
      IFS=';' read -ra codes <<< "${params:-0}"
      local k=0
      while ((k < ${#codes[@]})); do
        code=${codes[k]:-0}
        case $code in
          0) fg=d bg=d bold=0 blink=0 ;;
          1) bold=1 ;;
          22) bold=0 ;;
          5) blink=1 ;;
          25) blink=0 ;;
          3[0-7]) fg=$((code - 30)) ;;
          9[0-7]) fg=$((code - 90 + 8)) ;;
          39) fg=d ;;
          4[0-7]) bg=$((code - 40)) ;;
          10[0-7]) bg=$((code - 100 + 8)) ;;
          49) bg=d ;;
          38) fg=${codes[k + 2]}; k=$((k + 2)) ;;
          48) bg=${codes[k + 2]}; k=$((k + 2)) ;;
        esac
        k=$((k + 1))
      done
      continue
    fi
    if ((column == $2)); then
      echo "fg=$fg bg=$bg bold=$bold blink=$blink"
      return
    fi
    column=$((column + 1))
    i=$((i + 1))
  done
  echo "fg=$fg bg=$bg bold=$bold blink=$blink"
}
# picture_style ROW COLUMN: the look of a picture cell.
picture_style() { style $((ORIGIN_ROW + $1)) $((ORIGIN_COLUMN + $2)); }

program_ended() { [[ -f $STATUS_FILE ]]; }
program_status() { cat "$STATUS_FILE" 2> /dev/null; }

# ---------------------------------------------------------------------------------------------
# Waiting

# wait_until COMMAND...: polls the command until it succeeds; fails after WAIT_SECONDS.
WAIT_SECONDS=5
wait_until() {
  local tries=$((WAIT_SECONDS * 20))
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
has_text() { window_text | grep -qF -- "$1"; }
wait_for_text() { wait_until has_text "$1"; }
# has_line PATTERN: a whole line of the window matches the extended regular expression.
has_line() { window_text | grep -qxE -- "$1"; }
wait_for_line() { wait_until has_line "$1"; }
row_has() { [[ $(row "$1") == *"$2"* ]]; }
wait_for_row() { wait_until row_has "$1" "$2"; }
row_is() { [[ $(row "$1") == "$2" ]]; }
wait_for_exact_row() { wait_until row_is "$1" "$2"; }
# The main screen is up once the frame is closed and the clock shows.
main_screen_up() { row_has 22 '╝' && [[ $(text 20 14 11) =~ [AP]M ]]; }
wait_for_main_screen() { wait_until main_screen_up || fail "the main screen did not appear"; }
wait_for_exit() { wait_until program_ended || fail "the program did not end"; }

# ---------------------------------------------------------------------------------------------
# Checking

fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
  return 1
}
# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  if [[ $2 != "$3" ]]; then
    fail "$1"
    echo "  expected: [$2]"
    echo "  actual:   [$3]"
    return 1
  fi
}
expect_match() {
  if ! [[ $3 =~ $2 ]]; then
    fail "$1"
    echo "  expected to match: [$2]"
    echo "  actual:            [$3]"
    return 1
  fi
}
show_window() {
  echo "--- window ---"
  window_text
  echo "--------------"
}
finish_test() {
  if ((FAILURES > 0)); then
    show_window
    echo "$FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# ---------------------------------------------------------------------------------------------
# The picture as the program draws it

repeat() { local out="" n=$2; while ((n-- > 0)); do out+=$1; done; printf '%s' "$out"; }
DOUBLE_LINE=$(repeat '═' 68)
FRAME_BOTTOM="     ╚${DOUBLE_LINE}╝     "

# The DOS path of a host directory below /: C:\DIR\SUB, upper case.
dos_path() {
  local path=${1#/}
  path=${path//\//\\}
  printf 'C:\\%s' "${path^^}"
}
# The PATH field: the path with \UNNAMED.VLX, shortened past 30 characters to its first 3
# characters, character 247 and its last 26.
path_field() {
  local path
  path="$(dos_path "$1")\\UNNAMED.VLX"
  if ((${#path} > 30)); then path="${path:0:3}≈${path: -26}"; fi
  printf '%-30s' "$path"
}
# The long date, as the DATE field shows it: "December 22, 2026".
long_date() { date +'%B %-d, %Y'; }
