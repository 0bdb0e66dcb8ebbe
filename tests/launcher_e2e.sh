#!/bin/sh
# marcatto-terminale without an X server: stand-in terminals on the PATH
# record how they were started and run the command they were given, so the
# window's size, font and Alt setting, the working folder and its examples,
# and what runs inside are checked.
LAUNCHER=$1
. "$(dirname "$0")/e2e_lib.sh"

bin=$E2E_WORK/bin
tools=$E2E_WORK/tools
mkdir -p "$bin" "$tools" "$E2E_WORK/home"
# The PATH holds the stand-ins and the few tools the scripts use: no real
# terminal installed here can be found.
for tool in sh dirname basename ls mkdir cp chmod locale cat head; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
# A stand-in terminal: its arguments, one a line, then the command after -e
# (or --/-x, or kitty's first non-option) run in the folder it was started in.
cat > "$E2E_WORK/fake-terminal" <<'FAKE'
#!/bin/sh
log=$FAKE_LOG
printf '%s\n' "$(basename "$0")" > "$log"
printf '%s\n' "$@" >> "$log"
printf 'PWD=%s\n' "$PWD" >> "$log"
while [ $# -gt 0 ]; do
  case $1 in
    -e | -x | --) shift; break ;;
    sh) break ;;
    *) shift ;;
  esac
done
exec "$@"
FAKE
chmod +x "$E2E_WORK/fake-terminal"
# The program it starts: where it ran and with what.
mkdir -p "$E2E_WORK/prog"
cat > "$E2E_WORK/prog/marcatto" <<'PROG'
#!/bin/sh
printf 'marcatto in %s args %s\n' "$PWD" "$*" >> "$FAKE_LOG.run"
exit ${FAKE_STATUS:-0}
PROG
chmod +x "$E2E_WORK/prog/marcatto"
cp "$LAUNCHER" "$E2E_WORK/prog/marcatto-terminale"
mkdir -p "$E2E_WORK/share/marcatto/esempio/SISTEMI" "$E2E_WORK/share/marcatto/esempio/COMMON"
echo x > "$E2E_WORK/share/marcatto/esempio/SISTEMI/CAPO.GI"
echo y > "$E2E_WORK/share/marcatto/esempio/COMMON/TRIS.AMB"
chmod -R a-w "$E2E_WORK/share/marcatto/esempio"

# launch TERMINALS... -- ARGS: the launcher with only these stand-ins installed.
launch() {
  rm -f "$bin"/*
  while [ "$1" != -- ]; do ln -s "$E2E_WORK/fake-terminal" "$bin/$1"; shift; done
  shift
  rm -f "$E2E_WORK/log" "$E2E_WORK/log.run"
  env -i PATH="$bin:$tools" HOME="$E2E_WORK/home" DISPLAY=:99 LANG=C FAKE_LOG="$E2E_WORK/log" \
    FAKE_STATUS="${FAKE_STATUS:-0}" "$E2E_WORK/prog/marcatto-terminale" "$@" < /dev/null > "$E2E_WORK/out" 2>&1 || true
  touch "$E2E_WORK/log" "$E2E_WORK/log.run"
}
logged() { grep -qxF -- "$1" "$E2E_WORK/log"; }
ran() { grep -qF -- "$1" "$E2E_WORK/log.run"; }

launch xterm urxvt kitty -- 7
e2e_check "xterm first" sh -c "head -n 1 '$E2E_WORK/log' | grep -qx xterm"
e2e_check "80 x 25" logged 80x25
e2e_check "a readable font" logged Monospace
e2e_check "Alt as ESC letter" logged 'XTerm*metaSendsEscape: true'
e2e_check "in ~/lotto" logged "PWD=$E2E_WORK/home/lotto"
e2e_check "marcatto runs there with its arguments" ran "marcatto in $E2E_WORK/home/lotto args 7"
e2e_check "examples put in the new folder" test -s "$E2E_WORK/home/lotto/SISTEMI/CAPO.GI"
e2e_check "archives too" test -s "$E2E_WORK/home/lotto/COMMON/TRIS.AMB"
e2e_check "the copies can be changed" test -w "$E2E_WORK/home/lotto/SISTEMI/CAPO.GI"

# A folder already in use is left as it is.
rm "$E2E_WORK/home/lotto/SISTEMI/CAPO.GI"
launch xterm --
e2e_check "a folder in use gets no examples" test ! -e "$E2E_WORK/home/lotto/SISTEMI/CAPO.GI"

# Without xterm, the next usual terminal, sized its own way.
launch alacritty kitty --
e2e_check "kitty before alacritty" sh -c "head -n 1 '$E2E_WORK/log' | grep -qx kitty"
e2e_check "kitty 80 columns" logged initial_window_width=80c
e2e_check "kitty 25 rows" logged initial_window_height=25c
e2e_check "kitty runs marcatto" ran "marcatto in $E2E_WORK/home/lotto"
launch alacritty --
e2e_check "alacritty 25 lines" logged window.dimensions.lines=25
e2e_check "alacritty runs marcatto" ran "marcatto in $E2E_WORK/home/lotto"

# Told which folder and which terminal.
launch xterm urxvt -- --cartella "$E2E_WORK/negozio" --terminale urxvt
e2e_check "the terminal told" sh -c "head -n 1 '$E2E_WORK/log' | grep -qx urxvt"
e2e_check "the folder told" ran "marcatto in $E2E_WORK/negozio"

# A failure stays on screen until Enter (standard input here is empty).
FAKE_STATUS=1 launch xterm --
e2e_check "a failure is shown" grep -q 'uscito con stato 1' "$E2E_WORK/out"

launch --
e2e_check "no terminal: says what to install" grep -q 'apt install xterm' "$E2E_WORK/out"
e2e_check "--version" sh -c "'$E2E_WORK/prog/marcatto-terminale' --version | grep -q 2.08"
e2e_finish
