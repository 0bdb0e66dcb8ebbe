#!/bin/sh
# marcatto --stampanti as a script runs it: no terminal, no TERM, standard
# input closed. Its exit status says whether the chosen printer can print.
set -u
MARCATTO=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/marcatto-stampanti.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
mkfifo pipe
FAILURES=0

# settings KIND COM: a 110-byte MARCATTO.PRN choosing printerKind and comPort
# (LPT1 for the dot-matrix printer).
settings() {
  head -c 110 /dev/zero > MARCATTO.PRN
  printf "$(printf '\\%03o' "$1")" | dd of=MARCATTO.PRN bs=1 seek=66 conv=notrunc 2>/dev/null
  printf "$(printf '\\%03o' "$2")" | dd of=MARCATTO.PRN bs=1 seek=106 conv=notrunc 2>/dev/null
}

# check "what" expected-status expected-line env-assignments...
check() {
  what=$1 status=$2 line=$3
  shift 3
  out=$(env -i PATH="$PATH" "$@" setsid "$MARCATTO" --stampanti </dev/null 2>&1)
  got=$?
  if [ "$got" -eq "$status" ] && printf '%s\n' "$out" | grep -qF -- "$line"; then
    echo "ok   $what"
  else
    echo "FAIL $what: status $got, wanted $status and the line: $line"
    printf '%s\n' "$out"
    FAILURES=$((FAILURES + 1))
  fi
}

rm -f MARCATTO.PRN
check "no settings: EPSON on LPT1, a print file" 0 "Esito: si puo' stampare." MARCATTO_LPT1="$WORK/slips.prn"
check "no settings: LPT1 missing under /dev" 1 "rimedio: collegare e accendere la stampante" \
  MARCATTO_LPT1=/dev/marcatto-no-such-printer
settings 1 2
check "NIVEX on COM3, a FIFO nobody reads" 1 "FIFO: nessun programma la legge" MARCATTO_COM3="$WORK/pipe" \
  MARCATTO_LPT1="$WORK/slips.prn"
check "NIVEX on COM3, a print file" 0 "NIVEX 2/3 (bollette, seriale) su COM3" MARCATTO_COM3="$WORK/com3.bin"
settings 0 1
check "a spooler that is not installed" 1 "il programma marcatto-no-spooler non si trova" \
  "MARCATTO_LPT1=|marcatto-no-spooler -d x" MARCATTO_COM3="$WORK/com3.bin"
# A CUPS queue that is stopped, asked of lpstat (a fake one, answering as
# CUPS does): the check says so and how to start it again.
mkdir bin
printf '#!/bin/sh\nexit 0\n' > bin/lp
cat > bin/lpstat <<'LPSTAT'
#!/bin/sh
case "$1 $2" in
  "-p bollette") echo "printer bollette disabled since Sat 02 Jan 2027 10:00:00 AM UTC -"; printf '\tPaused\n' ;;
  "-a bollette") echo "bollette accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC" ;;
  *) echo "lpstat: Invalid destination name in list \"$2\"." >&2; exit 1 ;;
esac
LPSTAT
chmod +x bin/lp bin/lpstat
check "a stopped CUPS queue" 1 "rimedio: rimetterla in funzione: sudo cupsenable bollette" \
  "PATH=$WORK/bin:$PATH" "MARCATTO_LPT1=|lp -d bollette -o raw" MARCATTO_COM3="$WORK/com3.bin"
check "a CUPS queue that does not exist" 1 "la coda nonesiste non esiste" \
  "PATH=$WORK/bin:$PATH" "MARCATTO_LPT1=|lp -d nonesiste" MARCATTO_COM3="$WORK/com3.bin"
check "LPT1 mapped onto the settings file" 1 "e' un file del programma (MARCATTO.PRN)" \
  MARCATTO_LPT1="$WORK/MARCATTO.PRN" MARCATTO_COM3="$WORK/com3.bin"

[ ! -e slips.prn ] && [ ! -e com3.bin ] || { echo "FAIL the check created a print file"; FAILURES=$((FAILURES + 1)); }

[ "$FAILURES" -eq 0 ] || { echo "$FAILURES check(s) failed"; exit 1; }
