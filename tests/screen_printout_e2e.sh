#!/bin/sh
# Ctrl+N in the file chooser of a real terminal: Escape in the box prints
# nothing, a second Ctrl+N puts the list's inside on the LPT1 file, 18 lines
# of 77 bytes with no printer set-up around them.
MARCATTO=$1
DEMO=$2
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
PRN="$E2E_WORK/lpt1.prn"

printed_nothing() { [ ! -s "$PRN" ]; }

e2e_start "MARCATTO_LPT1=\"$PRN\" $MARCATTO"
e2e_open_chooser 6
e2e_wait_for "CAPO"
e2e_keys C-n
e2e_wait_for "STAMPA DELL'ELENCO"
e2e_keys Escape
e2e_wait_gone "STAMPA DELL'ELENCO"
e2e_expect "Escape in the box prints nothing" printed_nothing
e2e_keys C-n
e2e_wait_for "STAMPA DELL'ELENCO"
e2e_keys C-n
e2e_wait_gone "STAMPA DELL'ELENCO"
e2e_expect "the chooser goes on after the printout" e2e_screen_has "Annulla"

blanks() { printf "%$1s" ""; }
{
  blanks 77; printf '\n'
  printf '      CAPO'; blanks 67; printf '\n'
  printf '  Annulla'; blanks 68; printf '\n'
  i=0
  while [ $i -lt 15 ]; do blanks 77; printf '\n'; i=$((i + 1)); done
} >"$E2E_WORK/expected.prn"
deadline=$(( $(date +%s) + 5 ))
while [ "$(wc -c <"$PRN" 2>/dev/null || echo 0)" -lt 1404 ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.05; done
e2e_expect "the list's inside as printed bytes" cmp "$E2E_WORK/expected.prn" "$PRN"

e2e_click_word Annulla
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"

# Through a spooler command: the printout is one job, and the command has
# all of it once the job has ended.
SPOOLED="$E2E_WORK/spooled.prn"
printf '#!/bin/sh\ncat >>spooled.prn\n' >"$E2E_WORK/spool.sh"
chmod +x "$E2E_WORK/spool.sh"
e2e_start "MARCATTO_LPT1=\"|./spool.sh\" $MARCATTO"
e2e_open_chooser 6
e2e_wait_for "CAPO"
e2e_keys C-n
e2e_wait_for "STAMPA DELL'ELENCO"
e2e_keys C-n
e2e_wait_gone "STAMPA DELL'ELENCO"
deadline=$(( $(date +%s) + 5 ))
while [ "$(wc -c <"$SPOOLED" 2>/dev/null || echo 0)" -lt 1404 ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.05; done
e2e_expect "the spooler got the same bytes" cmp "$E2E_WORK/expected.prn" "$SPOOLED"
e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
