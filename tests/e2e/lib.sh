# shellcheck shell=bash
# Shared pieces of the terminal tests, sourced by each of them with the path of the built
# VELLOBOX.EXE as first argument: a private directory holding a copy of the program, a tmux
# server of its own on its own socket, windows of exact sizes, and helpers that poll the screen
# with short sleeps until a text appears or a few seconds pass. Nothing waits without a bound:
# every tmux call has a time limit, every wait gives up after WAIT_SECONDS by the clock and then
# says what it was waiting for and shows the window, and a watchdog stops the whole test well
# before ctest would, telling the step it was in. Every test removes its server and its
# directory when it ends, however it ends.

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

# No single tmux call may hang the test: each gets CALL_SECONDS, and one that runs out says so.
CALL_SECONDS=5
tm() {
  timeout -k 1 "$CALL_SECONDS" tmux -L "$SOCKET" -f "$TMUX_CONF" "$@"
  local status=$?
  ((status == 124 || status == 137)) && echo "tmux $1 did not answer within $CALL_SECONDS s" >&2
  return "$status"
}

# Functions to run first when the test ends, such as stopping an X server.
CLEANUP_HOOKS=()
cleanup() {
  local i hook
  stop_watchdog
  for hook in "${CLEANUP_HOOKS[@]}"; do "$hook"; done
  for ((i = 0; i <= SERVERS; ++i)); do
    timeout -k 1 "$CALL_SECONDS" tmux -L "vellobox-e2e-$$-$i" kill-server > /dev/null 2>&1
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
# The step the test is in, and the watchdog

# step TEXT: what the test does now, for the watchdog to tell. The waits set it themselves.
STEP="starting"
STEP_FILE=$WORK/step
step() {
  STEP=$*
  printf '%s\n' "$STEP" > "$STEP_FILE"
}

# ctest stops a terminal test after 60 s and shows only what it printed. Well before that the
# watchdog asks the test to give up (SIGUSR1): the test then names its step and shows the
# window, which takes at most two calls of CALL_SECONDS. Should the test not answer, because a
# call without a bound blocks it, the watchdog tells the step itself, stops the test's children
# so that it can go on to its end, and at last kills it: all within 55 s.
WATCHDOG_SECONDS=35
WATCHDOG_GRACE=12
WATCHDOG_PID=
LAST_WINDOW_FILE=$WORK/last-window
watchdog() {
  local test_pid=$1 sleeper children
  trap - EXIT USR1
  trap 'kill "$sleeper" 2> /dev/null; exit 0' TERM
  # The sleeps keep no output open, so that ctest need not wait for them.
  sleep "$WATCHDOG_SECONDS" > /dev/null 2>&1 &
  sleeper=$!
  wait "$sleeper"
  kill -USR1 "$test_pid" 2> /dev/null || exit 0
  sleep "$WATCHDOG_GRACE" > /dev/null 2>&1 &
  sleeper=$!
  wait "$sleeper"
  kill -0 "$test_pid" 2> /dev/null || exit 0
  echo "FAIL: the test did not answer its watchdog; it was at: $(cat "$STEP_FILE" 2> /dev/null)"
  echo "Stopping what it runs, so that it can tell more."
  children=$(ps -o pid= --ppid "$test_pid" 2> /dev/null | grep -vx " *$BASHPID")
  # shellcheck disable=SC2086
  [[ -n $children ]] && kill $children 2> /dev/null
  sleep 5 > /dev/null 2>&1 &
  sleeper=$!
  wait "$sleeper"
  kill -KILL "$test_pid" 2> /dev/null
  exit 0
}
on_watchdog() {
  trap - USR1
  echo "FAIL: the test ran past its ${WATCHDOG_SECONDS} s; it was at: $STEP"
  FAILURES=$((FAILURES + 1))
  show_window
  exit 1
}
stop_watchdog() {
  [[ -n $WATCHDOG_PID ]] || return 0
  kill "$WATCHDOG_PID" 2> /dev/null
  wait "$WATCHDOG_PID" 2> /dev/null
  WATCHDOG_PID=
}
trap on_watchdog USR1
watchdog $$ &
WATCHDOG_PID=$!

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
  wait_for_text '$' "the shell's prompt [\$]"
}

place_picture() {
  ORIGIN_ROW=$(( $2 > 25 ? ($2 - 25) / 2 : 0 ))
  ORIGIN_COLUMN=$(( $1 > 80 ? ($1 - 80) / 2 : 0 ))
}

# ---------------------------------------------------------------------------------------------
# Reading the window

# window_row N: row N of the window, trailing blanks kept; from the frozen copy while there is
# one.
FROZEN=()
window_row() {
  if ((${#FROZEN[@]} > 0)); then
    printf '%s\n' "${FROZEN[$1]-}"
  else
    tm capture-pane -p -N -S "$1" -E "$1"
  fi
}
window_text() {
  local text
  if ((${#FROZEN[@]} > 0)); then
    printf '%s\n' "${FROZEN[@]}"
    return
  fi
  text=$(tm capture-pane -p) || return 1
  printf '%s\n' "$text" > "$LAST_WINDOW_FILE"
  printf '%s\n' "$text"
}
# freeze_window: from now on the rows are read from one capture of the window, so that values
# read one after another belong together (the date and the clock go on meanwhile);
# thaw_window goes back to the live window.
freeze_window() { mapfile -t FROZEN < <(tm capture-pane -p -N); }
thaw_window() { FROZEN=(); }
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

# wait_until WHAT COMMAND...: polls the command until it succeeds. After WAIT_SECONDS by the
# clock, however long each try took, it gives up: it fails with what it was waiting for, shows
# the window and returns 1.
WAIT_SECONDS=5
now_ms() { NOW_MS=$((${EPOCHREALTIME/./} / 1000)); }
wait_until() {
  local what=$1 deadline
  shift
  step "waiting for $what"
  now_ms
  deadline=$((NOW_MS + WAIT_SECONDS * 1000))
  while :; do
    if "$@"; then
      step "after $what"
      return 0
    fi
    now_ms
    ((NOW_MS < deadline)) || break
    sleep 0.05
  done
  fail "waited $WAIT_SECONDS s for $what"
  show_window
  return 1
}
has_text() { window_text | grep -qF -- "$1"; }
# wait_for_text TEXT [WHAT]
wait_for_text() { wait_until "${2:-the text [$1]}" has_text "$1"; }
# has_line PATTERN: a whole line of the window matches the extended regular expression.
has_line() { window_text | grep -qxE -- "$1"; }
# wait_for_line PATTERN [WHAT]
wait_for_line() { wait_until "${2:-a line matching [$1]}" has_line "$1"; }
row_has() { [[ $(row "$1") == *"$2"* ]]; }
# wait_for_row ROW TEXT [WHAT]: the picture's row holds the text.
wait_for_row() { wait_until "${3:-row $1 to hold [$2]}" row_has "$1" "$2"; }
row_is() { [[ $(row "$1") == "$2" ]]; }
# wait_for_exact_row ROW TEXT [WHAT]: the picture's row reads the text and nothing else.
wait_for_exact_row() { wait_until "${3:-row $1 to read [$2]}" row_is "$1" "$2"; }
# The main screen is up once the frame is closed and the clock shows.
main_screen_up() { row_has 22 '╝' && [[ $(text 20 14 11) =~ [AP]M ]]; }
wait_for_main_screen() {
  wait_until "the main screen (the frame closed on row 22, the clock on row 20)" main_screen_up
}
wait_for_exit() { wait_until "the program to end" program_ended; }
# quit_program: Q, Enter at "Exit to DOS?", and the end with status 0.
quit_program() {
  tm send-keys q
  wait_for_row 22 "Exit to DOS?" "Q to ask [Exit to DOS?]" || return 1
  tm send-keys Enter
  wait_for_exit || return 1
  expect_eq "exit status" "0" "$(program_status)"
}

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
# The failures counted when the window was last shown: the end shows it again only after more.
SHOWN_AT_FAILURES=0
show_window() {
  local text
  SHOWN_AT_FAILURES=$FAILURES
  echo "--- window ---"
  if text=$(thaw_window && window_text); then
    printf '%s\n' "$text"
  else
    echo "(the window could not be read; the last one read:)"
    cat "$LAST_WINDOW_FILE" 2> /dev/null
  fi
  echo "--------------"
}
finish_test() {
  if ((FAILURES > 0)); then
    ((FAILURES == SHOWN_AT_FAILURES)) || show_window
    echo "$FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# ---------------------------------------------------------------------------------------------
# The picture as the program draws it

# The user a test runs the program as where root would be let through everything: nobody when
# the tests run as root (as_user then holds the setpriv command that becomes it), else the one
# running them (as_user empty). False when the tests run as root and setpriv is not installed.
# shellcheck disable=SC2034 # as_user is read by the tests that call it
another_user() {
  as_user=()
  (($(id -u) == 0)) || return 0
  command -v setpriv > /dev/null || return 1
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
}

repeat() { local out="" n=$2; while ((n-- > 0)); do out+=$1; done; printf '%s' "$out"; }
DOUBLE_LINE=$(repeat '═' 68)
# Read by the tests that source this file, like PROGRAM_PID below.
# shellcheck disable=SC2034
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
# The long date, as the DATE field shows it: "December 22, 2026", read from the program's own
# screen (row 21, columns 14-31), so that a test running across midnight agrees with the
# program.
LONG_DATE_PATTERN='^(January|February|March|April|May|June|July|August|September|October'
LONG_DATE_PATTERN+='|November|December) ([1-9]|[12][0-9]|3[01]), [0-9]{4}$'
long_date() {
  local value
  value=$(text 21 14 18)
  printf '%s' "${value%"${value##*[! ]}"}"
}
# mdy_of LONG_DATE: the date as the date dialog shows it, MM-DD-YYYY.
mdy_of() {
  local months=(January February March April May June July August September October November
    December)
  local i
  [[ $1 =~ ^([A-Za-z]+)\ ([0-9]{1,2}),\ ([0-9]{4})$ ]] || return 1
  for i in "${!months[@]}"; do
    if [[ ${months[i]} == "${BASH_REMATCH[1]}" ]]; then
      printf '%02d-%02d-%s' $((i + 1)) $((10#${BASH_REMATCH[2]})) "${BASH_REMATCH[3]}"
      return 0
    fi
  done
  return 1
}

# ---------------------------------------------------------------------------------------------
# Killing the program at a chosen moment

# pause_micros N: a pause of N microseconds without a process of its own: a read that times out
# on a FIFO nobody writes to.
PAUSE_FD=
pause_micros() {
  local seconds
  if [[ -z $PAUSE_FD ]]; then
    mkfifo "$WORK/pause"
    exec {PAUSE_FD}<> "$WORK/pause"
  fi
  printf -v seconds '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000))
  read -r -t "$seconds" -u "$PAUSE_FD"
}
# pane_program_pid: the process id of VELLOBOX.EXE, the only child of the pane's shell.
pane_program_pid() {
  local shell_pid pid
  shell_pid=$(tm display-message -p '#{pane_pid}') || return 1
  pid=$(ps -o pid= --ppid "$shell_pid" | tr -d ' ')
  [[ $pid =~ ^[0-9]+$ && $(ps -o comm= -p "$pid") == VELLOBOX.EXE ]] && echo "$pid"
}

# ---------------------------------------------------------------------------------------------
# The program's process and its terminal

# find_program_pid [ROOT]: the process id of the VELLOBOX.EXE that runs below the process ROOT,
# by default the window's first process, however many shells stand between them.
find_program_pid() {
  local root=${1-} pid ppid comm p
  [[ -n $root ]] || root=$(tm display-message -p '#{pane_pid}') || return 1
  local -A parent=() comm_of=()
  while read -r pid ppid comm; do
    parent[$pid]=$ppid
    comm_of[$pid]=$comm
  done < <(ps -eo pid=,ppid=,comm=)
  for pid in "${!comm_of[@]}"; do
    [[ ${comm_of[$pid]} == VELLOBOX.EXE ]] || continue
    p=$pid
    while [[ -n ${parent[$p]-} && $p != 1 && $p != 0 ]]; do
      p=${parent[$p]}
      if [[ $p == "$root" ]]; then
        echo "$pid"
        return 0
      fi
    done
  done
  return 1
}
# wait_for_program_pid [ROOT]: sets PROGRAM_PID once the program runs (in the window).
PROGRAM_PID=
# shellcheck disable=SC2034
program_found() { PROGRAM_PID=$(find_program_pid "$@"); }
wait_for_program_pid() { wait_until "a VELLOBOX.EXE process in the window" program_found "$@"; }
process_gone() { ! kill -0 "$1" 2> /dev/null; }
# The terminal of the window.
pane_tty() { tm display-message -p '#{pane_tty}'; }
# tty_raw TTY: the modes the program runs in: no line editing, no echo, no signals from keys.
tty_raw() {
  local modes
  modes=$(stty -a < "$1") || return 1
  [[ $modes == *-icanon* && $modes == *-echo\ * && $modes == *-isig* ]]
}
cursor_shown() { [[ $(tm display-message -p '#{cursor_flag}') == 1 ]]; }
# cpu_ticks PID: the processor time the process has used, in clock ticks.
cpu_ticks() {
  local stat fields
  stat=$(< "/proc/$1/stat") || return 1
  read -ra fields <<< "${stat##*) }"
  echo $((fields[11] + fields[12]))
}
# bytes_read PID: all the bytes the process has read so far, from every file (rchar).
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$1/io"; }
# peak_kb PID: the most memory the process has held (VmHWM), in kB.
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
# idle_after PID TICKS SECONDS: waits until the process uses at most TICKS clock ticks over a
# second, for at most SECONDS; says what it saw when it gives up.
idle_after() {
  local pid=$1 most=$2 seconds=$3 before after deadline
  step "waiting for the program to be idle again (at most $most ticks a second)"
  now_ms
  deadline=$((NOW_MS + seconds * 1000))
  before=$(cpu_ticks "$pid") || { fail "the program is gone"; return 1; }
  while :; do
    sleep 1
    after=$(cpu_ticks "$pid") || { fail "the program is gone"; return 1; }
    if ((after - before <= most)); then
      step "after the program went idle"
      return 0
    fi
    before=$after
    now_ms
    ((NOW_MS < deadline)) || break
  done
  fail "the program was still busy after $seconds s ($((after - before)) ticks in the last second)"
  return 1
}

# restart_watchdog SECONDS: the watchdog again with another limit, for a test that needs more
# time. The running one is stopped only once its sleep runs, that is once it has put its own
# traps in place: stopped before, it would run the test's cleanup on its way out.
restart_watchdog() {
  local deadline
  now_ms
  deadline=$((NOW_MS + 5000))
  until ps -o pid= --ppid "$WATCHDOG_PID" > /dev/null 2>&1; do
    now_ms
    ((NOW_MS < deadline)) || break
    sleep 0.01
  done
  stop_watchdog
  WATCHDOG_SECONDS=$1
  watchdog $$ &
  WATCHDOG_PID=$!
}
