#!/bin/sh
# Calibrating the dot-matrix printer in a real terminal: from the
# print-control screen, F2 opens the set-up screen; a spacing of the active
# direction and the left margin are changed and saved with Alt_S (read back
# from the bytes of MARCATTO.PRN); Escape gives the page back, and Alt_P
# prints the alignment slip into the LPT1 file with every box marked.
MARCATTO=$1
PREVIEW=$2
DEMO=$3
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
LPT=$E2E_WORK/stampante-lpt1.prn
: > "$LPT"
SETTINGS=$E2E_WORK/MARCATTO.PRN

screen_has() { e2e_screen | grep -qF -- "$1"; }
screen_lacks() { ! screen_has "$1"; }
# settings_bytes OFFSET COUNT: those bytes of the settings file, in hex.
settings_bytes() { od -An -v -tx1 -j "$1" -N "$2" "$SETTINGS" | tr -d ' \n'; }
marks_printed() { od -An -v -tx1 "$LPT" | tr ' ' '\n' | grep -c '^df$'; }
lpt_starts_with() { [ "$(od -An -v -tx1 -N 14 "$LPT" | tr -d ' \n')" = "$1" ]; }
# The slip preview reads the file as a printer does: one card, 221 marks and
# the caption's 30 characters.
preview_reads_one_card() {
  "$PREVIEW" "$LPT" "$E2E_WORK/card" > "$E2E_WORK/card.txt" &&
    grep -qxF "$E2E_WORK/card-001.png: 251 caratteri" "$E2E_WORK/card.txt" &&
    grep -qF "tutte le 221 caselle segnate" "$E2E_WORK/card.txt"
}

e2e_start "MARCATTO_LPT1=$LPT $MARCATTO"
e2e_choose_system 6 CAPO
e2e_keys F2
e2e_wait_for "Alt_V - Verso di stampa: Orizzontale INVerso"
e2e_expect "the direction's own keys" screen_has "E - 10000-5000 (12): 12"

# Only the active direction's keys open a field: A belongs to Orizzontale.
e2e_keys A E
e2e_wait_for "E - 10000-5000 (12): 12"
e2e_literal 9
e2e_keys Enter
e2e_wait_for "E - 10000-5000 (12): 9"
e2e_expect "A did nothing" screen_has "A - Ruote-50000 (3): 3"
e2e_keys M-x
e2e_literal 3
e2e_keys Enter
e2e_wait_for "Alt_X - Spostamento laterale: 3"

e2e_keys M-s
e2e_wait_for "Configurazione attuale salvata"
e2e_keys Enter
e2e_wait_gone "Configurazione attuale salvata"
e2e_expect "110 bytes saved" [ "$(wc -c < "$SETTINGS")" -eq 110 ]
e2e_expect "lateralShift 3 at byte 52" [ "$(settings_bytes 52 2)" = "0300" ]
e2e_expect "spacing E 9 at byte 96" [ "$(settings_bytes 96 2)" = "0900" ]
e2e_expect "direction 4 at byte 56" [ "$(settings_bytes 56 1)" = "04" ]

e2e_keys Escape
e2e_wait_for "Totale bolletta  1000"
e2e_expect "the page is back" screen_has "Esc - Ferma tutto ed esce !!"
e2e_expect "the set-up screen is gone" screen_lacks "Verso di stampa"
e2e_keys M-p
e2e_wait_for "Sto spedendo la bolletta"
e2e_wait_gone "Sto spedendo la bolletta"
e2e_expect "221 marks" [ "$(marks_printed)" -eq 221 ]
e2e_expect "the margin of 3 opens the slip" lpt_starts_with "1b401b4d1b451b6c031b6a051b38"
e2e_expect "spacing E widens its row" grep -qaF "$(printf '\033 \011')" "$LPT"
e2e_expect "the preview reads one card" preview_reads_one_card

e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
