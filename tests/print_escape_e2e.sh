#!/bin/sh
# Escape during a run of 2,000,000 slips into a print file, pause off: the
# file holds only whole slips, and once the program has read the ESC byte
# at most one more slip goes out (seen in a system-call trace, when strace
# can trace here).
MARCATTO=$1
SYSTEM_WRITER=$2
DEMO=$3
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
LPT=$E2E_WORK/lpt1.prn
TRACE=$E2E_WORK/trace.txt
MENU="Quale vuoi stampare"

# BIG2M: the first 2,000,000 quaterne in order.
awk 'BEGIN { n = 0; print "# BIG2M"
  for (a = 1; a <= 87; a++) for (b = a + 1; b <= 88; b++) for (c = b + 1; c <= 89; c++)
    for (d = c + 1; d <= 90; d++) { print a, b, c, d; if (++n == 2000000) exit } }' > "$E2E_WORK/big2m.txt"
"$SYSTEM_WRITER" capogioco "$E2E_WORK/SISTEMI/BIG2M" "$E2E_WORK/big2m.txt" > /dev/null

traced=no
if strace -qq -o /dev/null true 2> /dev/null; then
  traced=yes
  export MARCATTO_LPT1=$LPT
  e2e_start "strace -qq -e trace=read,write -e signal=none -xx -o $TRACE $MARCATTO"
else
  echo "strace cannot trace here: the order of the ESC byte and the slips is not checked"
  export MARCATTO_LPT1=$LPT
  e2e_start "$MARCATTO"
fi
e2e_choose_system 6 BIG2M
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_keys F5
deadline=$(( $(date +%s) + 20 ))
until [ -s "$LPT" ] && [ "$(wc -c < "$LPT")" -gt 1000000 ]; do
  [ "$(date +%s)" -ge "$deadline" ] && break
  sleep 0.02
done
e2e_keys Escape
e2e_wait_for "$MENU" 20
size=$(wc -c < "$LPT")
echo "printed $size bytes before the run stopped"

# The slips start with ESC @ ESC M; whole slips end with a form feed, and
# the last one is as long as the one before it (give or take a digit of
# its slip number).
whole_slips() {
  starts=$(LC_ALL=C grep -obUaP '\x1b@\x1bM' "$LPT" | tail -n 2 | cut -d: -f1 | tr '\n' ' ')
  set -- $starts
  [ $# -eq 2 ] || return 1
  last=$((size - $2)); before=$(($2 - $1))
  echo "last slip $last bytes, the one before $before"
  [ "$(tail -c 1 "$LPT" | od -An -tx1 | tr -d ' ')" = 0c ] &&
    [ $((last - before)) -le 1 ] && [ $((before - last)) -le 1 ]
}
e2e_expect "the print file holds only whole slips" whole_slips

# In the trace: the last read that brought a lone ESC byte (the earlier ones
# closed the help window), then the slips written after it.
slips_after_escape() {
  awk '/^read\(/ && /"\\x1b", / && / = 1$/ { seen = 1; after = 0; next }
       seen && /^write\(/ && /"\\x1b\\x40\\x1b\\x4d/ { after++ }
       END { print after + 0; exit !seen }' "$TRACE" > "$E2E_WORK/after.txt" || return 1
  echo "slips written after the ESC byte was read: $(cat "$E2E_WORK/after.txt")"
  [ "$(cat "$E2E_WORK/after.txt")" -le 1 ]
}
if [ "$traced" = yes ]; then
  e2e_expect "at most one slip after the ESC byte was read" slips_after_escape
fi

e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
