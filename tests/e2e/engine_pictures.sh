#!/usr/bin/env bash
# The screens of the sessions recorded by engine_session.sh, as one terminal engine of others
# shows them, compared with the committed pictures for every terminal type:
#   tmux      tmux's own captures of the pane (capture-pane -e), taken during the sessions;
#   libvterm  the bytes of each session fed to libvterm (vterm_picture, built where the Debian
#             package libvterm-dev is installed);
#   xtermjs   the bytes fed to the headless xterm.js (xterm_picture.js, with @xterm/headless of
#             major version 6 installed by npm into XTERM_MODULES on the first run).
# It tells for each terminal type and screen whether the pictures agree, and where they do not,
# and ends with the table of them all. It is skipped (77) only when its engine cannot be had.
#
#     engine_pictures.sh ENGINE PICTURES_DIR RECORDINGS_DIR PICTURE_COMPARE VTERM_READER
#                        XTERM_READER XTERM_MODULES TERM...

set -u
if (($# < 8)); then
  echo "usage: $0 ENGINE PICTURES_DIR RECORDINGS_DIR PICTURE_COMPARE VTERM_READER XTERM_READER" \
    "XTERM_MODULES TERM..."
  exit 2
fi
engine=$1 pictures=$2 recordings=$3 compare=$4 vterm_reader=$5 xterm_reader=$6 xterm_modules=$7
shift 7
terminals=("$@")
screens=(start list editor alert options)
export LC_ALL=C.UTF-8

XTERM_MAJOR=6
xterm_installed() {
  local manifest=$xterm_modules/node_modules/@xterm/headless/package.json
  [[ -f $manifest ]] && grep -q "\"version\": \"$XTERM_MAJOR\." "$manifest"
}
case $engine in
  tmux) ;;
  libvterm)
    [[ -n $vterm_reader && -x $vterm_reader ]] ||
      { echo "SKIP: libvterm is not installed (Debian package libvterm-dev)"; exit 77; }
    ;;
  xtermjs)
    command -v node > /dev/null || { echo "SKIP: node is not installed"; exit 77; }
    if ! xterm_installed; then
      command -v npm > /dev/null || { echo "SKIP: npm is not installed"; exit 77; }
      echo "installing @xterm/headless@$XTERM_MAJOR into $xterm_modules"
      mkdir -p "$xterm_modules"
      if ! timeout -k 5 180 npm install --prefix "$xterm_modules" --cache "$xterm_modules/.cache" \
        --no-save --no-audit --no-fund --loglevel error "@xterm/headless@$XTERM_MAJOR" \
        > "$xterm_modules/install.log" 2>&1 || ! xterm_installed; then
        cat "$xterm_modules/install.log"
        echo "SKIP: npm could not install @xterm/headless@$XTERM_MAJOR"
        exit 77
      fi
    fi
    ;;
  *)
    echo "no engine $engine (tmux, libvterm or xtermjs)"
    exit 2
    ;;
esac

failures=0
declare -A result
for terminal in "${terminals[@]}"; do
  dir=$recordings/$terminal
  if [[ ! -s $dir/raw ]]; then
    echo "FAIL: $terminal: no recording of its session in $dir"
    failures=$((failures + 1))
    for screen in "${screens[@]}"; do result[$terminal,$screen]="no session"; done
    continue
  fi
  if [[ $engine != tmux ]]; then
    rm -f "$dir/$engine"-*.sgr
    if [[ $engine == libvterm ]]; then
      reading=$(timeout -k 5 60 "$vterm_reader" "$dir/raw" "$dir" 2>&1)
    else
      reading=$(timeout -k 5 60 node "$xterm_reader" "$xterm_modules/node_modules" "$dir/raw" \
        "$dir" 2>&1)
    fi
    status=$?
    echo "$terminal: $reading"
    ((status == 0)) || { echo "FAIL: $terminal: the reader ended with status $status"; failures=$((failures + 1)); }
  fi
  for screen in "${screens[@]}"; do
    shown=$dir/$engine-$screen.sgr
    if [[ ! -s $shown ]]; then
      echo "FAIL: $terminal, $screen: $engine showed no picture (no mark in the session?)"
      failures=$((failures + 1))
      result[$terminal,$screen]="missing"
      continue
    fi
    comparison=$("$compare" "$pictures/terminals.txt" "$terminal" "$pictures/$screen" "$shown")
    verdict=${comparison##*$'\n'}
    if [[ $verdict == equal ]]; then
      echo "$engine, $terminal, $screen: equal"
      result[$terminal,$screen]="equal"
    else
      echo "FAIL: $engine, $terminal, $screen: $verdict"
      printf '%s\n' "$comparison" | sed '$d'
      failures=$((failures + 1))
      result[$terminal,$screen]=${verdict%% (*}
    fi
  done
done

echo
echo "$engine: the committed pictures against what it shows"
printf '%-16s' "TERM"
for screen in "${screens[@]}"; do printf '%-17s' "$screen"; done
echo
for terminal in "${terminals[@]}"; do
  printf '%-16s' "$terminal"
  for screen in "${screens[@]}"; do printf '%-17s' "${result[$terminal,$screen]}"; done
  echo
done
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
exit 0
