#!/bin/sh
# Calibrating the serial slip printer in a real terminal: from the
# print-control screen, F9 selects the NIVEX 2/3 and F2 opens its set-up
# screen; the lateral shift typed and the port changed are saved with Alt_S
# into MARCATTO.PRN in the working folder; Escape gives the page back and
# Alt_P sends the alignment record on the port just chosen, COM3, a
# pseudo-terminal whose far end pty_pair records, while COM2, the port it
# used to be, is a file that must stay empty. The record's bytes, the
# external unit, Alt_R and Alt_O are the screen and pty tests'.
MARCATTO=$1
PREVIEW=$2
PTY_PAIR=$3
DEMO=$4
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
SETTINGS=$E2E_WORK/MARCATTO.PRN
RECEIVED=$E2E_WORK/stampante-com3.bin
OLD_PORT=$E2E_WORK/stampante-com2.bin
: > "$OLD_PORT"

e2e_start_pty_pair "$PTY_PAIR" "$RECEIVED"

# wait_received SIZE: until the recording holds SIZE bytes.
wait_received() {
  deadline=$(($(date +%s) + 10))
  while [ "$(wc -c < "$RECEIVED")" -lt "$1" ]; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "--- $(wc -c < "$RECEIVED") of $1 bytes received"; return 1
    fi
    sleep 0.05
  done
}
# What the preview reads in the recording: one alignment record, valid,
# with its fields, its numbers and the shifts.
preview_reads() {
  "$PREVIEW" "$RECEIVED" > "$E2E_WORK/reading.txt" &&
    grep -qxF "Record letti: 1, non validi: 0" "$E2E_WORK/reading.txt" &&
    grep -qF "Record 1, byte 0-159: \"Prova di stampa bolletta su Nivex 2/3\"" "$E2E_WORK/reading.txt" &&
    grep -qxF "  Centraggio: bolletta di prova, codice di multipla 20" "$E2E_WORK/reading.txt" &&
    grep -qxF "  Numeri (90): $(seq -s ' ' 1 90)" "$E2E_WORK/reading.txt" &&
    grep -qxF "  Ruote: Tutte" "$E2E_WORK/reading.txt" &&
    grep -qxF "  Puntate: Estratto 1000, Ambo 2000, Terno 1000, Quaterna 800, Cinquina 200; Totale 5000" \
      "$E2E_WORK/reading.txt" &&
    grep -qxF "  Spostamenti: X 200, Y 127" "$E2E_WORK/reading.txt"
}

e2e_start "MARCATTO_COM2=$OLD_PORT MARCATTO_COM3=$SLAVE $MARCATTO"
e2e_choose_system 6 CAPO
e2e_keys F9
e2e_expect "F9 selects the NIVEX" e2e_wait_for "F9 - Seleziona/Attiva -> NIVEX 2/3"
e2e_keys F2
e2e_expect "F2 opens its set-up screen" \
  e2e_wait_for "Attenzione: Non tutte le stampanti NIVEX sono abilitate alla stampa"

# The field proposes the current shift, 127; 200 replaces it.
e2e_keys M-x
e2e_wait_for "Alt_X - Spostamento laterale : 127"
e2e_literal 200
e2e_keys Enter
e2e_expect "the shift typed" e2e_wait_for "Alt_X - Spostamento Laterale : 200 (&c8)"
e2e_keys M-u
e2e_expect "the next port" e2e_wait_for "Alt_U - Stampa su: COM3"

e2e_keys M-s
e2e_wait_for "Configurazione attuale salvata"
e2e_keys Enter
e2e_wait_gone "Configurazione attuale salvata"
e2e_expect "MARCATTO.PRN saved in the working folder" [ "$(wc -c < "$SETTINGS")" -eq 110 ]

e2e_keys Escape
e2e_expect "the page is back" e2e_wait_for "Totale bolletta  1000"
e2e_keys M-p
e2e_wait_for "di prova alla stampante!"
e2e_wait_gone "di prova alla stampante!"
e2e_expect "160 bytes on COM3" wait_received 160
e2e_expect "the preview reads the alignment record" preview_reads
e2e_expect "nothing on the old port" [ ! -s "$OLD_PORT" ]

e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_expect "nothing more on the line" [ "$(wc -c < "$RECEIVED")" -eq 160 ]
e2e_finish
