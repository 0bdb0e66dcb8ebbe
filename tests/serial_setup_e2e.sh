#!/bin/sh
# Calibrating the serial slip printer in a real terminal: from the
# print-control screen, F9 selects the NIVEX 2/3 and F2 opens its set-up
# screen; the lateral shift and the port are changed and saved with Alt_S
# (read back from the bytes of MARCATTO.PRN); Escape gives the page back and
# Alt_P sends the alignment record on the port just chosen, COM3, a
# pseudo-terminal whose far end pty_pair records, while COM2, the port it
# used to be, is a file that must stay empty. A second visit sends the
# record for the external unit, reloads and resets the settings; the page
# then shows the factory printer.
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

screen_has() { e2e_screen | grep -qF -- "$1"; }
screen_lacks() { ! screen_has "$1"; }
# settings_bytes OFFSET COUNT: those bytes of the settings file, in hex.
settings_bytes() { od -An -v -tx1 -j "$1" -N "$2" "$SETTINGS" | tr -d ' \n'; }
received_bytes() { od -An -v -tx1 "$RECEIVED" | tr -d ' \n'; }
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
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

# The alignment record as it must go down the line, in hex: start, command,
# kind, the two shifts, the header code twice, the caption up to its
# carriage return, 90 numbers 1-90, the reserved byte, multiple code 20,
# Tutte, total 5000 and the stakes 1000 2000 1000 800 200.
alignment_record() {  # SHIFT_X_HEX SHIFT_Y_HEX
  printf '1c2461%s%s%s%s5a' "$1" "$2" "$(hex '5127!5127!')" "$(hex 'Prova di stampa bolletta su Nivex 2/3')0d"
  n=1
  while [ "$n" -le 90 ]; do printf '%02x' "$n"; n=$((n + 1)); done
  printf '00140010''8813''e803d007e8032003c800'
}
RECORD_200_127=$(alignment_record c8 7f)
EXPECTED_FIRST=$RECORD_200_127
# The external unit: "K" before the record and two ESC after it.
EXPECTED_BOTH=${EXPECTED_FIRST}4b${RECORD_200_127}1b1b

# What the preview reads in the recording: COUNT alignment records, every
# one valid, with their fields, the numbers of the first and the shifts.
preview_reads() {
  "$PREVIEW" "$RECEIVED" > "$E2E_WORK/reading.txt" &&
    grep -qxF "Record letti: $1, non validi: 0" "$E2E_WORK/reading.txt" &&
    grep -qF "Record 1, byte 0-159: \"Prova di stampa bolletta su Nivex 2/3\"" "$E2E_WORK/reading.txt" &&
    [ "$(grep -cxF "  Centraggio: bolletta di prova, codice di multipla 20" "$E2E_WORK/reading.txt")" -eq "$1" ] &&
    grep -qxF "  Numeri (90): $(seq -s ' ' 1 90)" "$E2E_WORK/reading.txt" &&
    grep -qxF "  Ruote: Tutte" "$E2E_WORK/reading.txt" &&
    grep -qxF "  Puntate: Estratto 1000, Ambo 2000, Terno 1000, Quaterna 800, Cinquina 200; Totale 5000" \
      "$E2E_WORK/reading.txt" &&
    [ "$(grep -cxF "  Spostamenti: X 200, Y 127" "$E2E_WORK/reading.txt")" -eq "$1" ]
}

e2e_start "MARCATTO_COM2=$OLD_PORT MARCATTO_COM3=$SLAVE $MARCATTO"
e2e_choose_system 6 CAPO
e2e_keys F9
e2e_wait_for "F9 - Seleziona/Attiva -> NIVEX 2/3"
e2e_expect "F2 names the NIVEX" screen_has "F2 - Setup stampante NIVEX 2/3"

e2e_keys F2
e2e_wait_for "Attenzione: Non tutte le stampanti NIVEX sono abilitate alla stampa"
e2e_expect "the warning's last line" screen_has "avere la conferma della compatibilità. (Tel 051/000000)"
e2e_expect "the page is covered" screen_lacks "Totale bolletta"
for line in "Alt_X - Spostamento Laterale : 127 (&7f)" "Alt_Y - Spostamento Verticale: 127 (&7f)" \
  "Alt_U - Stampa su: COM2" "Alt_K - Unita' esterna No" "Alt_O - parametri Originali"; do
  e2e_expect "shows $line" screen_has "$line"
done

e2e_keys F1
e2e_wait_for "AIUTO SU: GO_PRINT"
e2e_keys Escape
e2e_wait_gone "AIUTO SU: GO_PRINT"
e2e_expect "the help gives the screen back" screen_has "Alt_P - Stampa bolletta x allineamento"

# The field proposes the current shift, 127; 200 replaces it.
e2e_keys M-x
e2e_wait_for "Alt_X - Spostamento laterale : 127"
e2e_literal 200
e2e_keys Enter
e2e_wait_for "Alt_X - Spostamento Laterale : 200 (&c8)"
# Escape in the field keeps the shift.
e2e_keys M-y
e2e_wait_for "Alt_Y - Spostamento Verticale: 127"
e2e_literal 9
e2e_keys Escape
e2e_wait_for "Alt_Y - Spostamento Verticale: 127 (&7f)"
e2e_keys M-u
e2e_wait_for "Alt_U - Stampa su: COM3"

e2e_keys M-s
e2e_wait_for "Configurazione attuale salvata"
e2e_keys Enter
e2e_wait_gone "Configurazione attuale salvata"
e2e_expect "110 bytes saved" [ "$(wc -c < "$SETTINGS")" -eq 110 ]
e2e_expect "the NIVEX at byte 66" [ "$(settings_bytes 66 2)" = "0100" ]
e2e_expect "shifts 200 and 127, COM3, no external unit at byte 102" \
  [ "$(settings_bytes 102 8)" = "c8007f0002000000" ]

e2e_keys Escape
e2e_wait_for "Totale bolletta  1000"
e2e_expect "the page is back" screen_has "F9 - Seleziona/Attiva -> NIVEX 2/3"
e2e_expect "the set-up screen is gone" screen_lacks "Stampa su: COM"
e2e_keys M-p
e2e_wait_for "di prova alla stampante!"
e2e_wait_gone "di prova alla stampante!"
e2e_expect "160 bytes on COM3" wait_received 160
e2e_expect "the alignment record, byte for byte" [ "$(received_bytes)" = "$EXPECTED_FIRST" ]
e2e_expect "nothing on the old port" [ ! -s "$OLD_PORT" ]

# Again on the set-up screen: the external unit, then Alt_R and Alt_O.
e2e_keys F2
e2e_wait_for "Alt_U - Stampa su: COM3"
e2e_keys M-k
e2e_wait_for "Alt_K - Unita' esterna Si"
e2e_keys M-p
e2e_wait_for "di prova alla stampante!"
e2e_wait_gone "di prova alla stampante!"
e2e_expect "the record for the external unit follows" wait_received 323
e2e_expect "K, the record and two ESC" [ "$(received_bytes)" = "$EXPECTED_BOTH" ]
e2e_expect "the preview reads both records" preview_reads 2
e2e_expect "the screen is back after the slip" screen_has "Alt_K - Unita' esterna Si"

e2e_keys M-x
e2e_wait_for "Alt_X - Spostamento laterale : 200"
e2e_literal 50
e2e_keys Enter
e2e_wait_for "Alt_X - Spostamento Laterale : 50 (&32)"
e2e_keys M-r
e2e_wait_for "Configurazione programma ripristinata"
e2e_keys Enter
e2e_wait_gone "Configurazione programma ripristinata"
e2e_expect "Alt_R reads the saved shift" screen_has "Alt_X - Spostamento Laterale : 200 (&c8)"
e2e_expect "and the saved external unit" screen_has "Alt_K - Unita' esterna No"
e2e_keys M-o
e2e_wait_for "Configurazione originale ripristinata"
e2e_keys Enter
e2e_wait_gone "Configurazione originale ripristinata"
e2e_expect "factory shift" screen_has "Alt_X - Spostamento Laterale : 127 (&7f)"
e2e_expect "factory port" screen_has "Alt_U - Stampa su: COM2"
e2e_expect "factory values saved" [ "$(settings_bytes 102 8)" = "7f007f0001000000" ]
e2e_expect "factory printer saved" [ "$(settings_bytes 66 2)" = "0000" ]

# The factory printer is the EPSON: the page says so, as F5 will use it.
e2e_keys Escape
e2e_wait_for "F9 - Seleziona/Attiva -> EPSON"
e2e_expect "F2 names the EPSON" screen_has "F2 - Setup stampante EPSON"
e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_expect "nothing more on the line" [ "$(wc -c < "$RECEIVED")" -eq 323 ]
e2e_finish
