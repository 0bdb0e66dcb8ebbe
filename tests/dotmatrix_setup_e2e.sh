#!/bin/sh
# Calibrating the dot-matrix printer in a real terminal: from the
# print-control screen, F2 opens the set-up screen; a spacing and the left
# margin are typed and saved with Alt_S into MARCATTO.PRN in the working
# folder; Escape gives the page back, and Alt_P prints the alignment slip
# into the LPT1 file with every box marked. Where each field sits in the
# file and what the slip's bytes carry are the screen and settings tests'.
MARCATTO=$1
PREVIEW=$2
DEMO=$3
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
LPT=$E2E_WORK/stampante-lpt1.prn
: > "$LPT"
SETTINGS=$E2E_WORK/MARCATTO.PRN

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
e2e_keys E
e2e_wait_for "E - 10000-5000 (12): 12"
e2e_literal 9
e2e_keys Enter
e2e_expect "a spacing typed" e2e_wait_for "E - 10000-5000 (12): 9"
e2e_keys M-x
e2e_literal 3
e2e_keys Enter
e2e_expect "the margin typed" e2e_wait_for "Alt_X - Spostamento laterale: 3"

e2e_keys M-s
e2e_wait_for "Configurazione attuale salvata"
e2e_keys Enter
e2e_wait_gone "Configurazione attuale salvata"
e2e_expect "MARCATTO.PRN saved in the working folder" [ "$(wc -c < "$SETTINGS")" -eq 110 ]

e2e_keys Escape
e2e_expect "the page is back" e2e_wait_for "Totale bolletta  1000"
e2e_keys M-p
e2e_wait_for "Sto spedendo la bolletta"
e2e_wait_gone "Sto spedendo la bolletta"
e2e_expect "the preview reads one card" preview_reads_one_card

e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
