#!/bin/sh
# A print through a spooler command (MARCATTO_LPT1="|command"): when the run
# is over and the menu is back, the command has had the end of its input and
# finished, so a spooler such as lp queues the slips then, not when the
# program ends.
MARCATTO=$1
PREVIEW=$2
DEMO=$3
. "$(dirname "$0")/e2e_lib.sh"
cp -R "$DEMO/." "$E2E_WORK/"
COMBINATIONS=$(grep -v '^#' "$DEMO/sources/CAPO.txt" | grep -c .)

# Each job goes to a file of its own, which gets its name once the job's
# input has ended.
cat > "$E2E_WORK/spool.sh" <<'SPOOL'
#!/bin/sh
cat > "job-$$.part" && mv "job-$$.part" "job-$$.prn"
SPOOL
chmod +x "$E2E_WORK/spool.sh"

finished_jobs() { find "$E2E_WORK" -name 'job-*.prn' | sort; }
# wait_for_slips N: until the finished jobs hold N slips, with no code the
# printer does not know (10 s at most).
wait_for_slips() {
  deadline=$(( $(date +%s) + 10 ))
  while :; do
    rm -f "$E2E_WORK"/page-*.png
    finished_jobs | xargs -r cat > "$E2E_WORK/spooled.prn"
    if "$PREVIEW" "$E2E_WORK/spooled.prn" "$E2E_WORK/page" > "$E2E_WORK/preview.txt" 2>&1 &&
       [ "$(find "$E2E_WORK" -name 'page-*.png' | wc -l)" -eq "$1" ]; then
      return 0
    fi
    [ "$(date +%s)" -ge "$deadline" ] && break
    sleep 0.1
  done
  echo "--- finished jobs:"; finished_jobs; cat "$E2E_WORK/preview.txt"; return 1
}

e2e_start "MARCATTO_LPT1=\"|./spool.sh\" $MARCATTO"
e2e_choose_system 6 CAPO
e2e_keys M-k
e2e_wait_for "Pausa ogni bolletta: No"
e2e_keys F5
e2e_wait_for "Quale vuoi stampare"
e2e_expect "the run's slips spooled while the program goes on" wait_for_slips "$COMBINATIONS"

e2e_keys Escape
e2e_wait_for "STATUS=0"
e2e_finish
