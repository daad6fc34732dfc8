#!/usr/bin/env bash
# The Debian package as a user gets it, installed and removed by dpkg in a root of its own: its
# files (the program unstripped, with its settings records, and the exchange program; the
# vellobox command; the manual page; the copyright and changelog), no error from lintian, and `vellobox` run by a user who is not root: the user's own copy made on
# first use, a file named by a relative host path loaded, and, after the installed program
# changed, the copy replaced with the user's settings carried over.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cards_lib.sh
source "$(dirname "$0")/cards_lib.sh"

BUILD=$(cd "$(dirname "$BUILT_EXE")" && pwd)
for tool in cpack dpkg dpkg-deb dpkg-query cksum; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
another_user || { echo "SKIP: setpriv is not installed"; exit 77; }

step "making the package"
(cd "$BUILD" && timeout 60 cpack -G DEB -B "$WORK/deb" > "$WORK/cpack.log" 2>&1) ||
  { cat "$WORK/cpack.log"; fail "cpack could not make the package"; finish_test; }
deb=$(ls "$WORK"/deb/vellobox_*.deb 2> /dev/null | head -1)
[[ -f $deb ]] || { fail "no vellobox_*.deb made"; finish_test; }
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/vellobox ./usr/lib/vellobox/VELLOBOX.EXE ./usr/lib/vellobox/vellobox-exchange \
  ./usr/share/man/man1/vellobox.1.gz ./usr/share/doc/vellobox/copyright \
  ./usr/share/doc/vellobox/changelog.gz; do
  grep -qxF "$path" <<< "$contents" || fail "the package lacks $path"
done
expect_match "the package's dependencies" "libc6.*libtinfo6" "$(dpkg-deb -f "$deb" Depends)"
# Debian's own checker finds no error in the package (test.sh installs it).
if command -v lintian > /dev/null; then
  step "lintian"
  checked=$(timeout 30 lintian --fail-on error "$deb" 2>&1)
  expect_eq "lintian's verdict" "0" "$?"
  grep '^E: ' <<< "$checked"
else
  echo "lintian is not installed: the package is not checked with it"
fi

# Installed by dpkg into a root of its own, with the dependencies those of this system.
for package in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{print $1}'); do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed' ||
    fail "the dependency $package is not installed here"
done
ROOT=$WORK/root
mkdir -p "$ROOT"/var/lib/dpkg/{info,updates,triggers}
touch "$ROOT/var/lib/dpkg/status"
dpkg_root() { timeout 60 dpkg --root="$ROOT" --force-depends --force-not-root --log=/dev/null "$@"; }
dpkg_root -i "$deb" > "$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; fail "dpkg -i failed"; }
expect_match "dpkg's record of the package" "^ii +vellobox +1.10" \
  "$(dpkg --root="$ROOT" -l vellobox 2> /dev/null | tail -1)"
program=$ROOT/usr/lib/vellobox/VELLOBOX.EXE
grep -qa "DATA0911" "$program" || fail "the installed program lost its settings records"

# The user's home and a directory of cards, both the user's own.
HOME_DIR=$WORK/home
CARDS=$WORK/cards
mkdir -p "$HOME_DIR" "$CARDS"
card_file "$CARDS/FRIENDS.VLX" 12 Friend
chmod 755 "$WORK"
if ((${#as_user[@]})); then chown -R nobody:nogroup "$HOME_DIR" "$CARDS"; fi
run_vellobox() {
  start_program 80 25 "$CARDS" env -i HOME="$HOME_DIR" TERM="$TERM" LANG=C.UTF-8 \
    PATH=/usr/bin:/bin "${as_user[@]}" "$ROOT/usr/bin/vellobox" "$@"
}
copy=$HOME_DIR/.local/share/vellobox/VELLOBOX.EXE

step "the first run"
run_vellobox FRIENDS.VLX
wait_for_main_screen
expect_eq "the cards of FRIENDS.VLX, named by a relative path" "12" "$(status_value 18)"
quit_program
[[ -f $copy ]] || fail "no copy of the program in ~/.local/share/vellobox"
cmp -s "$program" "$copy" || fail "the user's copy differs from the installed program"
[[ $(stat -c %U "$copy") == "$( ((${#as_user[@]})) && echo nobody || id -un)" ]] ||
  fail "the copy does not belong to the user"

step "an update of the installed program"
# The user's settings: serial port 3, printer port 7 (as the options write them).
perl -pi -e 's/DATA0911/DATA0937/' "$copy"
# A newer installed program: different bytes, its settings the defaults.
printf 'newer' >> "$program"
run_vellobox
wait_for_main_screen
quit_program
grep -qa "DATA0937" "$copy" || fail "the user's settings were not carried over"
[[ $(tail -c 5 "$copy") == newer ]] || fail "the copy was not replaced by the newer program"
[[ -d $HOME_DIR/.local/share/vellobox/.update ]] && fail "the update left its directory behind"

step "options through vellobox"
expect_match "vellobox --version" "version 1.10" "$("$ROOT/usr/bin/vellobox" --version)"
"$ROOT/usr/bin/vellobox" --no-such-option 2> /dev/null
expect_eq "an unknown option's status" "2" "$?"

step "removing the package"
dpkg_root -r vellobox > "$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; fail "dpkg -r failed"; }
[[ -e $ROOT/usr/bin/vellobox || -e $ROOT/usr/lib/vellobox/VELLOBOX.EXE ]] &&
  fail "dpkg -r left the program behind"
[[ -f $copy ]] || fail "removing the package took the user's own copy"

finish_test
