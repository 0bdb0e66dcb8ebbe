#!/bin/sh
# The road of a print on the serial slip printer in a real terminal: the
# Capogioco chosen with the mouse, stakes and wheels set, F9 for the NIVEX
# 2/3, F5; COM2 is a pseudo-terminal whose far end pty_pair records. Checks
# one record per combination with its numbers, wheels and stakes, and the
# line settings the program left on the port.
MARCATTO=$1
PTY_PAIR=$2
DEMO=$3
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
RECEIVED=$E2E_WORK/stampante-com2.bin

e2e_start_pty_pair "$PTY_PAIR" "$RECEIVED"

line_is() { tr ' ' '\n' < "$E2E_WORK/stty.txt" | tr -d ';' | grep -qx -- "$1"; }

# The records as text, one line per record: caption (a carriage return
# shown as <CR>), numbers, wheel mask, stake total and the five stakes; a
# malformed record ends the list with what is wrong and where. The argument
# is the caption's length in bytes.
records() {
  od -An -v -tu1 "$RECEIVED" | tr -s ' ' '\n' | grep -v '^$' | awk -v caption_length="$1" '
    { b[++n] = $1 }
    function le16(i) { return b[i] + 256 * b[i + 1] }
    END {
      for (p = 1; p <= n; ) {
        if (b[p] != 28 || b[p + 1] != 36 || b[p + 2] != 97) { printf "no 1C 24 61 at byte %d\n", p - 1; exit }
        for (i = 0; i < 5; i++) if (b[p + 5 + i] != b[p + 10 + i]) { printf "header codes differ at byte %d\n", p - 1; exit }
        p += 15
        caption = ""
        for (i = 0; i < caption_length; i++) caption = caption (b[p + i] == 13 ? "<CR>" : sprintf("%c", b[p + i]))
        p += caption_length
        count = b[p++]
        numbers = ""
        for (i = 0; i < count; i++) numbers = numbers (i ? " " : "") b[p++]
        p += 2
        wheels = le16(p); total = le16(p + 2); p += 4
        stakes = ""
        for (i = 0; i < 5; i++) { stakes = stakes (i ? " " : "") le16(p); p += 2 }
        if (p > n + 1) { print "record cut short"; exit }
        printf "%s|%s|wheels %d|total %d|stakes %s\n", caption, numbers, wheels, total, stakes
      }
    }'
}
CAPTION='Marcatto! 2.08 di Ric. Lotto N.'
# Bari and Roma are bits 0 and 7; Ambo is the second stake.
grep -v '^#' "$DEMO/sources/CAPO.txt" | awk -v caption="$CAPTION" 'NF {
  $1 = $1; print caption "<CR>|" $0 "|wheels 129|total 2000|stakes 0 2000 0 0 0" }' > "$E2E_WORK/expected.txt"
records_are_the_combinations() {
  records $((${#CAPTION} + 1)) > "$E2E_WORK/records.txt"
  diff "$E2E_WORK/expected.txt" "$E2E_WORK/records.txt"
}

e2e_start "MARCATTO_COM2=$SLAVE $MARCATTO"
e2e_choose_system 6 CAPO
e2e_play_ambo_2000_on_bari_and_roma
e2e_keys F9
e2e_wait_for "Seleziona/Attiva -> NIVEX 2/3"
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_expect "caption on" e2e_screen_has "Stampo nome e numero seriale: Si"
e2e_keys F5
e2e_wait_for "Quale vuoi stampare"

stty -F "$SLAVE" -a > "$E2E_WORK/stty.txt"
e2e_expect "line at 9600 baud" grep -q "speed 9600 baud" "$E2E_WORK/stty.txt"
for flag in cs8 cstopb -parenb -opost; do
  e2e_expect "line $flag" line_is "$flag"
done
e2e_keys Escape
e2e_wait_for "STATUS=0"
kill "$E2E_PAIR"
wait "$E2E_PAIR" || true
e2e_expect "one record per combination, as the system holds them" records_are_the_combinations

e2e_finish
