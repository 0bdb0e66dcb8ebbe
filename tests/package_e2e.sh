#!/bin/sh
# The Debian package as a shop gets it: made from the build, unpacked into a
# temporary root, and the programs run from there, finding their help texts
# in the unpacked share/marcatto with no build path in them.
BUILD=$1
. "$(dirname "$0")/e2e_lib.sh"

if ! (cd "$BUILD" && cpack -G DEB -B "$E2E_WORK/pkg" >"$E2E_WORK/cpack.log" 2>&1); then
  cat "$E2E_WORK/cpack.log"; exit 1
fi
deb=$(ls "$E2E_WORK"/pkg/marcatto_*.deb)
root=$E2E_WORK/root
dpkg-deb -x "$deb" "$root"
info=$(dpkg-deb -f "$deb" Depends Recommends)
echo "$info"

e2e_check "depends on what it links" sh -c "echo '$info' | grep -q 'libc6' && echo '$info' | grep -q 'libtinfo'"
e2e_check "recommends gpm" sh -c "echo '$info' | grep -q '^Recommends: .*gpm'"
for program in marcatto marcatto-sistema marcatto-preview marcatto-terminale; do
  e2e_check "$program installed" test -x "$root/usr/bin/$program"
  e2e_check "$program --version" sh -c "'$root/usr/bin/$program' --version | grep -q '2.08'"
  e2e_check "$program --help" sh -c "'$root/usr/bin/$program' --help | grep -q 'marcatto'"
  e2e_check "$program man page" test -s "$root/usr/share/man/man1/$program.1.gz"
  e2e_check "$program carries no build path" sh -c "! grep -q -F '$(cd "$BUILD" && pwd -P)' '$root/usr/bin/$program'"
done
e2e_check "help texts installed" test -s "$root/usr/share/marcatto/HELP/TIPO.HLG"
e2e_check "licence installed" test -s "$root/usr/share/doc/marcatto/copyright"
e2e_check "desktop entry starts the launcher" grep -qx 'Exec=marcatto-terminale' "$root/usr/share/applications/marcatto.desktop"
e2e_check "suggests a terminal" sh -c "dpkg-deb -f '$deb' Suggests | grep -q xterm"

# From an empty working folder the help of a system type opens: the
# installed texts are found.
mkdir "$E2E_WORK/negozio"
e2e_start "cd negozio && $root/usr/bin/marcatto"
e2e_wait_for "Quale vuoi stampare"
e2e_keys 3
e2e_check "the installed help texts are found" e2e_wait_for "AIUTO SU: TIPO"

# The launcher outside a graphical session: marcatto in this terminal, in
# ~/lotto, made and given the installed example systems.
mkdir "$E2E_WORK/casa"
e2e_start "HOME=$E2E_WORK/casa DISPLAY= WAYLAND_DISPLAY= $root/usr/bin/marcatto-terminale"
e2e_open_chooser 3
e2e_check "the examples are in ~/lotto" e2e_wait_for "COND90"
e2e_check "archives copied too" test -s "$E2E_WORK/casa/lotto/COMMON/TRIS.AMB"
e2e_finish
