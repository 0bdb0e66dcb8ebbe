#!/bin/sh
# Rebuilds the demo systems in SISTEMI from the texts beside this script,
# and generates the reduced systems that need no text.
#   regenerate.sh WRITER [FOLDER]
# WRITER is the built marcatto-sistema; FOLDER defaults to ../SISTEMI.
# The dates are fixed so that the files come out the same on every run; the
# generated systems come from constructions, and the fixed seed on one
# thread keeps them the same even if one fell to the search.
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

# Reduced systems with a guarantee, each the least there is for its numbers:
# named for the design that gives it.
gen() { "$writer" ridotto "$out/$1" --generate --numbers "$2" --per-slip "$3" --guarantee "$4" \
          --seed 1 --threads 1 --date "$date"; }
gen STS15 15 3 2   # Steiner triple system: 35 slips of 3, every ambo of 15 numbers
gen PG13 13 4 2    # projective plane of order 3: 13 slips of 4
gen AG16 16 4 2    # affine plane of order 4: 20 slips of 4
gen PG21 21 5 2    # projective plane of order 4: 21 slips of 5
gen AG25 25 5 2    # affine plane of order 5: 30 slips of 5
gen SQS16 16 4 3   # Steiner quadruple system: 140 slips of 4, every terno of 16 numbers
