#!/bin/sh
# The file chooser in a real terminal: a Capogioco picked with the mouse from
# the SISTEMI list, the print-control screen of that system, the ways back.
MARCATTO=$1
DEMO=$2
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"


e2e_start "$MARCATTO"
e2e_open_chooser 6
e2e_expect "the list holds the Capogioco" e2e_screen_has "CAPO"
e2e_expect "and no system of another kind" e2e_screen_lacks "COND15"
# A click on a blank of the list picks nothing: the chooser goes on, and
# the next click, on the name, is the one that counts.
cell=$(e2e_find_word CAPO)
column=${cell% *} row=${cell#* }
e2e_click $((column + 30)) "$row"
e2e_click "$column" "$row"
e2e_wait_for "Sistema [CAPO]"
e2e_expect "system type shown" e2e_screen_has "Tipo [Capog. Man]"
e2e_expect "its six combinations counted" e2e_screen_has "Numero globale bollette da stampare [6]"
e2e_keys Escape
e2e_wait_for "Quale vuoi stampare"

# Annulla cancels the chooser: back to the menu, from which Escape ends.
e2e_open_chooser 6
e2e_click_word Annulla
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"

e2e_finish
