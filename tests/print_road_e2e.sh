#!/bin/sh
# The road of a print on the dot-matrix printer in a real terminal: a system
# chosen with the mouse, stakes and wheels set on the print-control screen,
# F5, and the slips in the LPT1 file checked through the slip preview, which
# reads each one back: its numbers, wheels and stakes. Then
# the pause before each slip: Escape at the first prompt prints nothing, a
# key prints that one slip.
MARCATTO=$1
PREVIEW=$2
DEMO=$3
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
LPT=$E2E_WORK/stampante-lpt1.prn
: > "$LPT"

# The Capogioco's combinations, in order, from its source, each as the card
# reads it: ascending.
grep -v '^#' "$DEMO/sources/CAPO.txt" | awk 'NF { $1 = $1; print }' |
  while read -r combination; do echo "$combination" | tr ' ' '\n' | sort -n | paste -sd' '; done \
  > "$E2E_WORK/combinations.txt"
COMBINATIONS=$(wc -l < "$E2E_WORK/combinations.txt")

# preview NAME FROM: the bytes printed from byte FROM on, drawn into
# NAME-001.png...; the preview's report (a line per page, the reading of
# every slip) in NAME.txt. Fails when the stream holds codes the printer
# does not know or a slip that is not valid.
preview() {
  tail -c +$(($2 + 1)) "$LPT" > "$E2E_WORK/$1.prn"
  "$PREVIEW" "$E2E_WORK/$1.prn" "$E2E_WORK/$1" > "$E2E_WORK/$1.txt"
}
pages_are() { [ "$(find "$E2E_WORK" -name "$1-*.png" | wc -l)" -eq "$2" ]; }
# Each slip reads back as its own combination, in the order of the system.
slips_follow_the_combinations() {
  sed -n 's/^  Numeri ([0-9]*): //p' "$E2E_WORK/$1.txt" | diff "$E2E_WORK/combinations.txt" -
}
# lines_are NAME TEXT COUNT: the reading has TEXT as a whole line COUNT times.
lines_are() { [ "$(grep -cxF -- "$2" "$E2E_WORK/$1.txt")" -eq "$3" ]; }
size_of() { wc -c < "$LPT"; }

e2e_start "MARCATTO_LPT1=$LPT $MARCATTO"
e2e_choose_system 6 CAPO
e2e_play_ambo_2000_on_bari_and_roma
e2e_expect "Bari still on" e2e_screen_has "B - Bari        Si"
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_expect "two wheels: twice the receipts" e2e_screen_has "Numero scontrini da convalidare [$((2 * COMBINATIONS))]"
e2e_keys F5
e2e_wait_for "Quale vuoi stampare"
e2e_expect "the preview knows every code" preview run 0
e2e_expect "one slip per combination" pages_are run "$COMBINATIONS"
e2e_expect "each slip its own numbers" slips_follow_the_combinations run
e2e_expect "each slip on Bari and Roma" lines_are run "  Ruote: Bari Roma" "$COMBINATIONS"
e2e_expect "each slip Ambo 2000" lines_are run \
  "  Puntate: Estratto 0, Ambo 2000, Terno 0, Quaterna 0, Cinquina 0; Totale 2000" "$COMBINATIONS"
printed=$(size_of)

# The menu reloads the saved settings, in which the pause is on.
e2e_choose_system 6 CAPO
e2e_expect "pause on again" e2e_screen_has "Pausa ogni bolletta: Si"
e2e_keys F5
e2e_wait_for "Per stampare la bolletta [1]"
e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"
e2e_expect "Escape at the first prompt prints nothing" [ "$(size_of)" -eq "$printed" ]

# A key at the prompt prints that slip and shows its progress line (a run
# into a file is over before a frame can show one); Escape at the next
# prompt stops before the second slip.
e2e_choose_system 6 CAPO
e2e_keys F5
e2e_wait_for "Per stampare la bolletta [1]"
e2e_keys Space
e2e_wait_for "Per stampare la bolletta [2]"
e2e_expect "progress line of the first slip" e2e_screen_has "Bolletta 1 in stampa ..."
e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"
e2e_expect "the paused slip's preview knows every code" preview paused "$printed"
e2e_expect "exactly one more slip" pages_are paused 1

e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
