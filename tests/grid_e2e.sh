#!/bin/sh
# The numbers grid in a real terminal: a manual slip picked with clicks,
# saved as an archive and printed; then a Ridotto whose twelve numbers come
# from an archive loaded on the grid, printed. The slips go to the LPT1 file
# and are read back through the slip preview.
MARCATTO=$1
PREVIEW=$2
DEMO=$3
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
LPT=$E2E_WORK/stampante-lpt1.prn
: > "$LPT"

preview() {
  tail -c +$(($2 + 1)) "$LPT" > "$E2E_WORK/$1.prn"
  "$PREVIEW" "$E2E_WORK/$1.prn" "$E2E_WORK/$1" > "$E2E_WORK/$1.txt"
}
# The preview's page lines ("NAME-001.png: N caratteri"), without its reading of each slip.
page_lines() { grep -E '\.png: [0-9]+ caratteri$' "$E2E_WORK/$1.txt"; }
pages_are() { [ "$(page_lines "$1" | wc -l)" -eq "$2" ]; }
glyphs() { page_lines "$1" | sed -n "${2}p" | sed -E 's/.*: ([0-9]+) caratteri$/\1/'; }
# reads NAME TEXT: the preview's reading of the slips has TEXT as a whole line.
reads() { grep -qxF -- "$2" "$E2E_WORK/$1.txt"; }
# number_cell N [40]: the first digit of number N in the left panel (or the
# right one, 40 columns further).
number_cell() { echo "$((6 + 3 * (($1 - 1) % 10) + ${2:-0})) $((5 + ($1 - 1) / 10))"; }
click_number() { set -- $(number_cell "$@"); e2e_click "$1" "$2"; }
# cell_shows N TEXT [40]: the two cells of number N show TEXT (the screen
# turned back into one byte a cell, so columns count as on the console).
cell_shows() {
  set -- $(number_cell "$1" "${3:-0}") "$2"
  e2e_screen | iconv -f UTF-8 -t CP437 | sed -n "${2}p" | cut -c "$1-$(($1 + 1))" | grep -qx -- "$3"
}

e2e_start "MARCATTO_LPT1=$LPT $MARCATTO"
e2e_wait_for "Quale vuoi stampare"
e2e_keys 1
e2e_wait_for "Numeri Giocabili"
e2e_expect "the source words under the grid" e2e_screen_has "RITARDI  FREQUENZE  CICLOMETRIA  AMBATE  CABALA  -- PERSONALE"
for n in 3 17 5; do click_number "$n"; done
e2e_wait_for "Scelti ( 3 su 90)"
e2e_expect "17 gone from the left" cell_shows 17 "  "
e2e_expect "17 shown on the right" cell_shows 17 17 40
# Clicked on its new place, 5 goes back; clicked again on the left, it comes back.
click_number 5 40
e2e_wait_for "Scelti ( 2 su 90)"
click_number 5
e2e_wait_for "Scelti ( 3 su 90)"

e2e_click_word SALVA
e2e_wait_for "Dimmi nome archivio"
e2e_literal MIEI
e2e_keys Enter
e2e_wait_gone "Dimmi nome archivio"
e2e_expect "the archive holds the three entries" [ "$(cat "$E2E_WORK/COMMON/MIEI.PER")" = " 3, 5,17," ]
e2e_expect "the grid still open after the save" e2e_screen_has "Scelti ( 3 su 90)"

e2e_click_word FINE
e2e_wait_for "Sistema [Immediato] realizzato il [Oggi!]"
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_keys F5
e2e_wait_for "Quale vuoi stampare"
e2e_expect "the preview knows every code of the manual slip" preview manual 0
e2e_expect "one slip" pages_are manual 1
e2e_expect "the slip reads 3 5 17" reads manual "  Numeri (3): 3 5 17"
printed=$(wc -c < "$LPT")

# The Ridotto on twelve numbers: loaded from an archive of the demo, printed.
e2e_open_chooser 2
e2e_click_word RID12
e2e_wait_for "Numeri Giocabili"
e2e_expect "the grid opens with the last selection" e2e_screen_has "Scelti ( 3 su 90)"
e2e_click_word PERSONALE
e2e_wait_for "AIUTO SU: TIPO"
e2e_keys Escape
e2e_wait_for "Tipo => [Invio] = *"
e2e_keys Enter
e2e_wait_for "Numeri ricavati da: Elaborazioni personali)"
e2e_expect "the saved archive is listed" e2e_screen_has "MIEI"
e2e_click_word RIDOTTO
e2e_wait_for "Scelti (12 su 90)"
e2e_expect "the archive's 90 on the right" cell_shows 90 90 40
e2e_click_word FINE
e2e_wait_for "Sistema [RID12]"
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_keys F5
e2e_wait_for "Quale vuoi stampare"
e2e_expect "the preview knows every code of the Ridotto" preview ridotto "$printed"
e2e_expect "six slips" pages_are ridotto 6
# Every Ridotto slip plays six numbers: all pages carry as many glyphs.
same_glyphs() { [ "$(page_lines ridotto | sed -E 's/.*: ([0-9]+) caratteri$/\1/' | sort -u | wc -l)" -eq 1 ]; }
e2e_expect "each slip as many marks" same_glyphs
# The manual slip: the same stakes and wheels, its three numbers, and the
# four letters more of "Immediato" than of "RID12" in the caption.
e2e_expect "the manual slip carries its three numbers" [ "$(glyphs manual 1)" -eq $(( $(glyphs ridotto 1) - 6 + 3 + 4 )) ]

e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
