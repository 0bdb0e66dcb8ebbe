#!/bin/sh
# The program in a real terminal: start-up, the exact menu, ways out, the
# terminal left as it was found.
MARCATTO=$1
. "$(dirname "$0")/e2e_lib.sh"

# row_is ROW FIRST LAST "text": columns FIRST-LAST of the screen row hold the text.
row_is() {
  [ "$(sed -n "${1}p" "$E2E_WORK/screen.txt" | sed -E "s/^.{$(($2 - 1))}(.{$(($3 - $2 + 1))}).*/\1/")" = "$4" ]
}

# Start, the exact menu, a click on F10_Uscita.
e2e_start "$MARCATTO"
e2e_wait_for "Quale vuoi stampare"
# The whole frame: the last of it to come is the key bar's end.
e2e_wait_for "F10_Uscita"
e2e_screen > "$E2E_WORK/screen.txt"
e2e_tmux capture-pane -p -e > "$E2E_WORK/colours.txt"
e2e_check "menu bar" row_is 1 1 78 " ≡  Ridotti   Condizionati  Integrali   condOtti   Libreria  Spoglio   Utility"
e2e_check "key bar" row_is 25 1 77 " F1_Aiuto   F2_Disco   F3_Cale   F4_Conf   F5_Stampe   F9_Collega  F10_Uscita"
e2e_check "menu box top" row_is 5 22 60 "┌─────┤ Quale vuoi stampare  ESC ├────┐"
e2e_check "version line" row_is 7 23 47 "         Marcatto! v.2.08"
e2e_check "choice 1" row_is 9 23 56 "  1  Numeri introdotti manualmente"
e2e_check "choice 4" row_is 12 23 52 "  4  Condotti  (in bolletta X)"
e2e_check "choice 6" row_is 14 23 44 "  6  Capogioco manuale"
e2e_check "desktop shade" row_is 20 1 5 "░░░░░"
# The hot letters: tmux takes direct colour, so they come as the VGA red
# on the VGA light grey.
e2e_check "F10 in VGA red" grep -q '38;2;170;0;0mF10' "$E2E_WORK/colours.txt"
e2e_check "menu bar on VGA light grey" sh -c "sed -n 1p '$E2E_WORK/colours.txt' | grep -q '48;2;170;170;170m'"
e2e_click 72 25
e2e_wait_for "STATUS=0"
e2e_check "shell screen back after F10_Uscita" e2e_screen_has 'shell prima'
# Typed after the click, echoed by the terminal behind whatever of the click
# the program left unread.
e2e_literal "fine-clic"
e2e_wait_for "fine-clic"
e2e_check "the click's release is not left for the shell" sh -c "! tmux -L $E2E_SOCKET capture-pane -p | grep -q '<0;'"

# Escape from the keyboard.
e2e_start "$MARCATTO"
e2e_wait_for "Quale vuoi stampare"
e2e_keys Escape
e2e_wait_for "STATUS=0"

# A display code over 10.
e2e_start "$MARCATTO 11"
e2e_wait_for "STATUS=1"
e2e_check "argument 11 says why" e2e_screen_has 'grafica errata'

# No mouse: the NO_MOUSE text, a key, status 1.
e2e_start "TERM=dumb $MARCATTO"
e2e_wait_for "ATTENZIONE"
e2e_keys Enter
e2e_wait_for "STATUS=1"
e2e_check "no mouse explained on stderr" e2e_screen_has 'mouse'

# SIGTERM: the terminal comes back in its old modes.
e2e_start "stty -a > before.txt; $MARCATTO; stty -a > after.txt"
e2e_wait_for "Quale vuoi stampare"
pid=$(pgrep -P "$(e2e_pane_pid)" -f "^$MARCATTO\$" | head -n 1 || true)
e2e_check "program found" test -n "$pid"
[ -n "$pid" ] && kill -TERM "$pid"
e2e_wait_for "STATUS="
e2e_check "termios restored after SIGTERM" cmp -s "$E2E_WORK/before.txt" "$E2E_WORK/after.txt"
e2e_check "shell screen back after SIGTERM" e2e_screen_has 'shell prima'

e2e_finish
