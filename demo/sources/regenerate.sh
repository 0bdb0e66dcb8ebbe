#!/bin/sh
# Rebuilds the demo systems in SISTEMI from the texts beside this script.
#   regenerate.sh WRITER [FOLDER]
# WRITER is the built marcatto-sistema; FOLDER defaults to ../SISTEMI.
# The dates are fixed so that the files come out the same on every run.
set -eu
writer=$1
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$here/../SISTEMI}
mkdir -p "$out"
date="01/06/2025"

"$writer" ridotto "$out/RID12" "$here/RID12.txt" --numbers 12 --guarantee 2 --coverage 1 --date "$date"
"$writer" ridotto "$out/RIDMIX8" "$here/RIDMIX8.txt" --numbers 8 --guarantee 3 --coverage 2 --date "$date"
"$writer" condizionato "$out/COND90" "$here/COND90.txt" --date "$date"
"$writer" condizionato "$out/COND15" "$here/COND15.txt" --date "$date"
"$writer" condotto "$out/CONDOT5" "$here/CONDOT5.txt" --per-slip 5
"$writer" condotto "$out/CONDOT10" "$here/CONDOT10.txt" --per-slip 10
"$writer" n "$out/NGAR2" "$here/NGAR2.txt" --guarantee 2
"$writer" n "$out/NGAR3" "$here/NGAR3.txt" --guarantee 3
"$writer" capogioco "$out/CAPO" "$here/CAPO.txt"
