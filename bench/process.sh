#!/usr/bin/env bash
# PROCESS of one file of 32,766 records of 1,024 bytes (format codes, CR LF, every tenth
# deleted), its record count rewritten on the screen after every record:
#   piped      the transcript to /dev/null, beside `cp` of the source; PROCESS makes its output
#              durable before it marks the source, so also beside `cp` then `sync` of the copy
#   terminal   on a live 80x25 terminal (a pseudo-terminal of `script`), beside the same run
#              piped inside `script`, so that both carry its cost
#   reformat   reformat 1 of the file's format (a test, a counter in a work field, a WRITE of the
#              counter and 1,000 characters of the record: four statements a record), beside the
#              plain run, both piped
#   ledger     reformat 1 of a ledger of 32,766 records of 200 bytes (20 fields, 31 statements a
#              record: arithmetic, IF and ELSE, substrings, WRITE), beside the plain run of it
# Usage: process.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/pairs.bash"
cd "$bench_work"
"$build/make_bench_data" "$bench_work"
cp BIG.DE P.DE && cp LEDGER.DE L.DE && sync P.DE L.DE
export TERM=${TERM:-xterm-256color} DEFMTDIR=$bench_work
[ "$TERM" = dumb ] && export TERM=xterm-256color

bramble=$build/bramble
# Each run starts from sources not yet marked processed: a run on a terminal would ask whether
# to process a marked file again, and wait for the answer.
fresh="rm -f OUT && cp BIG.DE P.DE && cp LEDGER.DE L.DE && sync P.DE L.DE"
# One run in an 80x25 pseudo-terminal; with a second argument its output goes to /dev/null there.
in_terminal() {
  echo "script -qec \"stty rows 25 cols 80; exec '$bramble' PROCESS OUT P${1:+ >/dev/null}\" /dev/null"
}
bench_row "PROCESS, piped" 1.5 "$fresh" "$bramble PROCESS OUT P" "cp" "rm -f COPY" "cp BIG.DE COPY"
bench_row "PROCESS, piped" - "$fresh" "$bramble PROCESS OUT P" "cp + sync" "rm -f COPY" "cp BIG.DE COPY && sync COPY"
bench_row "PROCESS, live terminal" 1.1 "$fresh" "$(in_terminal)" "the same, piped" "$fresh" "$(in_terminal piped)"
bench_row "PROCESS, reformat 1" - "$fresh" "$bramble PROCESS OUT P '' 1" "PROCESS, plain" "$fresh" \
  "$bramble PROCESS OUT P"
bench_note "PROCESS rows: $(stat -c %s BIG.DE)-byte source; output $(stat -c %s OUT) bytes, plain and reformatted."
bench_row "PROCESS, ledger reformat" 1.5 "$fresh" "$bramble PROCESS OUT L '' 1" "PROCESS, plain" "$fresh" \
  "$bramble PROCESS OUT L"
bench_note "Ledger row: $(stat -c %s LEDGER.DE)-byte source; output $(stat -c %s OUT) bytes, plain."
