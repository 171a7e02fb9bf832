#!/usr/bin/env bash
# EXPORT of 32,766 records of 1,024 bytes with 20 fields (format EXP) into a file, as CSV beside
# `cp` of the data file and beside `in2csv -f fixed` (csvkit) cutting the same fields out of the
# same records as text lines with a schema; JSON Lines beside `cp`. The in2csv row is shown only
# where csvkit is installed (Debian package csvkit): make bench needs nothing beyond the
# standard tools.
# Usage: export.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/pairs.bash"
cd "$bench_work"
"$build/make_bench_data" "$bench_work"
bramble=$build/bramble

bench_row "EXPORT to CSV, 20 fields" 2.5 "rm -f OUT" "$bramble EXPORT EXP >OUT" "cp" "rm -f COPY" "cp EXP.DE COPY"
bench_row "EXPORT to JSON Lines" - "rm -f OUT" "$bramble EXPORT EXP JSON >OUT" "cp" "rm -f COPY" "cp EXP.DE COPY"
if command -v in2csv >/dev/null 2>&1; then
  bench_row "EXPORT to CSV, 20 fields" 0.1 "rm -f OUT" "$bramble EXPORT EXP >OUT" "in2csv -f fixed" "rm -f COPY" \
    "in2csv -f fixed -s EXP.SCHEMA -e cp437 EXP.TXT >COPY"
else
  bench_note "no row against in2csv -f fixed: csvkit is not installed (apt-get install csvkit)."
fi
bench_note "EXPORT rows: $(stat -c %s EXP.DE)-byte input, 20 fields; goal for its peak memory: flat, whatever the size."
