#!/bin/sh
# Printers that misbehave, in a real terminal: a full device, spoolers that
# fail, read nothing or never end, a FIFO printer that stops reading. For
# each, the operator sees the not-ready box for the slip it belongs to, the
# screen stays alive, Escape is answered in a stall, nothing is lost without
# a word, and no spooler outlives the program, however it ends.
MARCATTO=$1
PREVIEW=$2
DEMO=$3
SLOW_PRINTER=$4
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
NOT_READY="La stampante non risponde"
STOPPED="Esecuzione TERMINATA dall'utente !!"
MENU="Quale vuoi stampare"
SLIPS=$(grep -v '^#' "$DEMO/sources/CAPO.txt" | grep -c .)
# A sleep no other process on the machine runs.
NAP=$((100000 + $$))

program_pid() { pgrep -P "$(e2e_pane_pid)" -x marcatto; }
spooler_running() { pgrep -f "sleep $NAP" > /dev/null; }
spooler_gone() { ! spooler_running; }
# Within 3 s: the supervisor's own look at its parent, every 5 s, would
# end a spooler the program forgot; this is to see the program end it.
no_spooler_left() { wait_until 3 spooler_gone || { pgrep -af "sleep $NAP"; return 1; }; }
no_zombie_of() { ! ps -o stat= --ppid "$1" | grep -q Z; }
wait_until() {  # wait_until seconds command...: until the command succeeds
  deadline=$(( $(date +%s) + $1 )); shift
  until "$@"; do [ "$(date +%s)" -ge "$deadline" ] && return 1; sleep 0.05; done
}
# print_first_slip: the Capogioco, F5, and a key at the first pause prompt.
print_first_slip() {
  e2e_choose_system 6 CAPO
  e2e_keys F5
  e2e_wait_for "Per stampare la bolletta [1]"
  e2e_keys Space
}

# A full device refuses every slip: each run says so for its own slip.
export MARCATTO_LPT1=/dev/full
e2e_start "$MARCATTO"
for run in 1 2 3; do
  print_first_slip
  e2e_expect "/dev/full, run $run: the box for slip 1" e2e_wait_for "$NOT_READY"
  e2e_keys Enter
  e2e_wait_for "Per stampare la bolletta [2]"
  e2e_keys Escape
  e2e_wait_for "$MENU"
done
e2e_keys Escape
e2e_wait_for "STATUS=0"
# Each box left its line in the working folder's log.
log_lines() { grep -c -F -- "$1" "$E2E_WORK/MARCATTO.LOG" || true; }
e2e_expect "/dev/full: three lines in MARCATTO.LOG" \
  test "$(log_lines 'LPT1 /dev/full: bolletta 1: dispositivo pieno')" -eq 3

# Spoolers that fail the job: a failing exit status, and one that exits
# without reading it. The box comes in the slip's own job; Escape on it ends
# the run with the stop message.
for spooler in "cat > /dev/null; exit 3" "true"; do
  export MARCATTO_LPT1="|$spooler"  # the pane's shell inherits it
  e2e_start "$MARCATTO"
  print_first_slip
  e2e_expect "|$spooler: the box for slip 1" e2e_wait_for "$NOT_READY"
  e2e_keys Escape
  e2e_expect "|$spooler: Escape on the box stops the run" e2e_wait_for "$STOPPED"
  e2e_wait_for "$MENU"
  e2e_keys Escape
  e2e_wait_for "STATUS=0"
done
e2e_expect "|exit 3 in MARCATTO.LOG" test "$(log_lines 'bolletta 1: uscito con stato 3')" -eq 1
e2e_expect "|true in MARCATTO.LOG" test "$(log_lines 'LPT1 |true: bolletta 1: ')" -eq 1

# A spooler that never reads and never ends: after the time-out the box, and
# the spooler is gone; none is left after F10 either.
export MARCATTO_LPT1="|sleep $NAP"
e2e_start "$MARCATTO"
print_first_slip
e2e_expect "|sleep: the spooler runs" wait_until 10 spooler_running
pid=$(program_pid)
e2e_expect "|sleep: the box after the time-out" e2e_wait_for "$NOT_READY" 30
e2e_expect "|sleep: the spooler was ended with its job" no_spooler_left
e2e_expect "|sleep: no zombie" no_zombie_of "$pid"
e2e_keys Enter
e2e_wait_for "Per stampare la bolletta [2]"
e2e_keys Escape
e2e_wait_for "$MENU"
e2e_keys F10
e2e_wait_for "STATUS=0"
e2e_expect "|sleep: nothing left after F10" no_spooler_left

# A signal while the spooler runs: the spooler ends with the program, even
# when the program is killed outright and can do nothing about it.
for signal in TERM HUP INT KILL; do
  export MARCATTO_LPT1="|sleep $NAP"
  e2e_start "$MARCATTO"
  print_first_slip
  wait_until 10 spooler_running
  kill -"$signal" "$(program_pid)"
  e2e_wait_for "STATUS="
  e2e_expect "SIG$signal: no spooler left" no_spooler_left
done

# A FIFO printer that takes 1000 bytes, then nothing until it is told the
# paper is back: slip 1 waits in the pipe, since a slip is printed only once
# the printer has read it. The box comes after the time-out (its length is
# PortsTest's), and after the answer every slip reaches the printer whole.
FIFO=$E2E_WORK/printer
mkfifo "$FIFO"
"$SLOW_PRINTER" "$FIFO" 1000 "$E2E_WORK/fifo.prn" &
reader=$!
trap 'kill "$reader" 2>/dev/null || true; e2e_cleanup' EXIT
export MARCATTO_LPT1=$FIFO
e2e_start "$MARCATTO"
e2e_choose_system 6 CAPO
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_keys F5
e2e_expect "FIFO stall: the slip being printed is shown" e2e_wait_for "Bolletta 1 in stampa"
e2e_expect "FIFO stall: the box after the time-out" e2e_wait_for "$NOT_READY" 30
kill -USR1 "$reader"  # the printer reads again
e2e_keys Enter
e2e_wait_for "$MENU" 30
whole_slips() {
  "$PREVIEW" "$E2E_WORK/fifo.prn" "$E2E_WORK/fifo" > "$E2E_WORK/fifo.txt" 2>&1 &&
    [ "$(find "$E2E_WORK" -name 'fifo-*.png' | wc -l)" -eq "$SLIPS" ]
}
# The last bytes may still be on their way through the pipe.
e2e_expect "FIFO stall: every slip arrived whole" wait_until 10 whole_slips
e2e_keys Escape
e2e_wait_for "STATUS=0"
kill "$reader" 2>/dev/null || true

# The same printer stalled for good: Escape once it has stalled is answered
# there and then, without the box the time-out would bring. How soon is
# idle_bench's figure.
: > "$E2E_WORK/stalled.prn"
boxes_before=$(log_lines "LPT1 $FIFO: bolletta ")
"$SLOW_PRINTER" "$FIFO" 1000 "$E2E_WORK/stalled.prn" &
reader=$!
e2e_start "$MARCATTO"
e2e_choose_system 6 CAPO
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_keys F5
e2e_wait_for "Bolletta 1 in stampa"
stalled() { [ "$(wc -c < "$E2E_WORK/stalled.prn")" -eq 1000 ]; }
e2e_expect "FIFO stalled for good: the printer took its 1000 bytes" wait_until 10 stalled
e2e_keys Escape
e2e_expect "FIFO stalled for good: Escape stops the run" e2e_wait_for "$STOPPED" 30
e2e_wait_for "$MENU"
# A box would have left a line more in the log, as on /dev/full above.
e2e_expect "FIFO stalled for good: no box came" test "$(log_lines "LPT1 $FIFO: bolletta ")" -eq "$boxes_before"
e2e_expect "FIFO stalled for good: the printer took its 1000 bytes only" [ "$(wc -c < "$E2E_WORK/stalled.prn")" -eq 1000 ]
e2e_expect "FIFO stalled for good: the log names the cut slip" \
  grep -qE 'bolletta: stampa interrotta; nessuna bolletta intera; 1 bolletta non stampata; bolletta 1 tagliata dopo 1000 di [0-9]+ byte' "$E2E_WORK/MARCATTO.LOG"
e2e_keys Escape
e2e_wait_for "STATUS=0"
kill "$reader" 2>/dev/null || true

# Enter and Escape together at a pause prompt: Enter answers the prompt, and
# the Escape behind it stops the run before the slip goes out.
LPT=$E2E_WORK/lpt1.prn
: > "$LPT"
export MARCATTO_LPT1=$LPT
e2e_start "$MARCATTO"
e2e_choose_system 6 CAPO
e2e_keys F5
e2e_wait_for "Per stampare la bolletta [1]"
e2e_keys Enter Escape
e2e_expect "Enter and Escape: the stop message" e2e_wait_for "$STOPPED"
e2e_wait_for "$MENU"
e2e_expect "Enter and Escape: no slip printed" [ ! -s "$LPT" ]
e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
