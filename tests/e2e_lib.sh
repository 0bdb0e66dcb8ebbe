# Helpers for the end-to-end tests: the program in a real pty under tmux.
# Sourced by the *_e2e.sh scripts; MARCATTO is the program's path.
set -eu

# The scripts run side by side: each has its own tmux server (a socket named
# for the script, its process and the run) and its own work folder, and
# never looks at another's.
E2E_NAME=$(basename "$0" .sh)
E2E_RUN=0
E2E_SOCKET="marcatto-$E2E_NAME-$$-0"
export LC_ALL=C.UTF-8
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/marcatto-$E2E_NAME.XXXXXX")
E2E_FAILURES=0
# tmux leaves its socket behind after kill-server: the sockets live in the
# work folder, which goes at the end, and with it every one of them.
mkdir "$E2E_WORK/tmux"
export TMUX_TMPDIR="$E2E_WORK/tmux"

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

# e2e_start "command": a fresh 80x25 pane in the work folder running the command
# through sh, which then prints the exit status and waits.
e2e_start() {
  e2e_tmux kill-server 2>/dev/null || true
  E2E_RUN=$((E2E_RUN + 1))
  E2E_SOCKET="marcatto-$E2E_NAME-$$-$E2E_RUN"
  e2e_tmux new-session -d -x 80 -y 25 -c "$E2E_WORK" \
    "sh -c 'printf \"shell prima\\n\"; $1; echo \"STATUS=\$?\"; exec sleep 600'" \; set-option status off
}

# e2e_start_pty_pair PTY_PAIR RECORDING: a pseudo-terminal whose far end
# pty_pair records into RECORDING; sets SLAVE to its device and E2E_PAIR to
# the recorder's pid, which is ended with the test.
e2e_start_pty_pair() {
  "$1" "$2" > "$E2E_WORK/slave.txt" &
  E2E_PAIR=$!
  trap 'kill "$E2E_PAIR" 2>/dev/null || true; e2e_cleanup' EXIT
  until [ -s "$E2E_WORK/slave.txt" ]; do
    kill -0 "$E2E_PAIR" || { echo "pty_pair did not start"; exit 1; }
    sleep 0.05
  done
  SLAVE=$(cat "$E2E_WORK/slave.txt")
}

e2e_screen() { e2e_tmux capture-pane -p; }
# e2e_screen_has "text", e2e_screen_lacks "text": the pane shows the text
# now, or does not.
e2e_screen_has() { e2e_screen | grep -qF -- "$1"; }
e2e_screen_lacks() { ! e2e_screen_has "$1"; }

# e2e_wait_for "text" [seconds]: until the pane shows the text.
e2e_wait_for() {
  deadline=$(( $(date +%s) + ${2:-10} ))
  while ! e2e_screen | grep -qF -- "$1"; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "--- timed out waiting for: $1"; e2e_screen; return 1
    fi
    sleep 0.05
  done
}

e2e_keys() { e2e_tmux send-keys "$@"; }
e2e_literal() { e2e_tmux send-keys -l "$1"; }
# e2e_click column row (1-based cells), left button, SGR mouse report.
e2e_click() {
  e2e_literal "$(printf '\033[<0;%d;%dM' "$1" "$2")"
  sleep 0.05
  e2e_literal "$(printf '\033[<0;%d;%dm' "$1" "$2")"
}

e2e_check() {  # e2e_check "what" command...
  what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; E2E_FAILURES=$((E2E_FAILURES + 1)); fi
}

e2e_pane_pid() { e2e_tmux display-message -p '#{pane_pid}'; }

e2e_finish() {
  if [ "$E2E_FAILURES" -ne 0 ]; then echo "$E2E_FAILURES check(s) failed"; exit 1; fi
}

# e2e_wait_gone "text" [seconds]: until the pane no longer shows the text.
e2e_wait_gone() {
  deadline=$(( $(date +%s) + ${2:-10} ))
  while e2e_screen | grep -qF -- "$1"; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "--- timed out waiting for this to go: $1"; e2e_screen; return 1
    fi
    sleep 0.05
  done
}

# e2e_find_word WORD: prints "column row" (1-based cells) of the first whole
# occurrence of WORD (letters, digits, _) on the screen as the pane shows it.
# Columns are counted in characters, so the frame's line drawing before the
# word does not shift them.
e2e_find_word() {
  e2e_screen | grep -n -w -m 1 -- "$1" | {
    IFS= read -r hit || return 1
    prefix=$(printf '%s\n' "${hit#*:}" | sed -E "s/(^|[^[:alnum:]_])$1([^[:alnum:]_]|\$).*/\\1/")
    echo "$(( $(printf '%s' "$prefix" | wc -m) + 1 )) ${hit%%:*}"
  }
}

# e2e_click_word WORD: a left click on the first letter of WORD where the
# screen shows it.
e2e_click_word() {
  if ! cell=$(e2e_find_word "$1"); then
    echo "--- $1 is not on the screen"; e2e_screen; return 1
  fi
  e2e_click "${cell% *}" "${cell#* }"
}

# e2e_expect "what" command...: as e2e_check, and a failure shows the screen.
e2e_expect() {
  what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; e2e_screen; E2E_FAILURES=$((E2E_FAILURES + 1)); fi
}

# e2e_open_chooser KEY: from the main menu, the system type KEY, and the
# file chooser with every file listed (the TIPO help closed with Escape,
# Enter on the empty pattern), ready for a pick.
e2e_open_chooser() {
  e2e_wait_for "Quale vuoi stampare"
  e2e_keys "$1"
  e2e_wait_for "AIUTO SU: TIPO"
  e2e_keys Escape
  e2e_wait_gone "AIUTO SU: TIPO"
  e2e_wait_for "Tipo => [Invio] = *"
  e2e_keys Enter
  e2e_wait_gone "Tipo => [Invio] = *"
  e2e_wait_for "Annulla"
}

# e2e_choose_system KEY NAME: the chooser of KEY and a click on NAME; ends
# on the print-control screen of that system.
e2e_choose_system() {
  e2e_open_chooser "$1"
  e2e_click_word "$2"
  e2e_wait_for "Sistema [$2]"
}

# On the print-control screen: Ambo 2000 and Roma added to Bari, as an
# operator types them.
e2e_play_ambo_2000_on_bari_and_roma() {
  e2e_keys M-a
  e2e_literal 2000
  e2e_wait_for "Ambo     2000"
  e2e_keys Enter
  e2e_wait_for "Totale bolletta  2000"
  e2e_keys R
  e2e_wait_for "R - Roma        Si"
}
