#!/usr/bin/env bash
# LISTOS over a generated history of 200,000 records, printing to a file, beside the standard
# tools doing the reading and sorting of the same run: cat of the history, then `LC_ALL=C sort`
# (the byte order LISTOS sorts in) of the work file of the same selection.
# Usage: listos.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
records=${LISTOS_RECORDS:-200000}
source "$(dirname "$0")/pairs.bash"
cd "$bench_work"

# 40 formats, 5,000 data files, 12 operators, dates from 1998 to 2001; beside the history, the
# work files of three selections of every record: by format, by file, by operator and date.
awk -v n="$records" 'BEGIN {
  split("ANN BOB CAT DAN EVE FAY GUS HAL IDA JON KIM LEO", ops, " ")
  for (i = 1; i <= n; i++) {
    year = (1998 + i % 4) % 100
    date = sprintf("%02d%02d%02d", year, 1 + int(i / 7) % 12, 1 + i % 28)
    kr = i % 9 == 0 ? 0 : 20 + i % 180
    vr = i % 5 == 0 ? 0 : kr
    ks = i % 97 == 0 ? -85000 + i % 900 : 300 + i % 3000
    file = sprintf("F%05d", i % 5000); format = sprintf("FMT%02d", i % 40); op = ops[1 + i % 12]
    printf "OH%-8s%-8s%s%5d%7d%7d%7d%5d%7d%7d%7d%5d%-3s%-12s",
      file, format, date, kr, kr * 82, ks, ks + 120, vr, vr * 81, 250 + i % 2500, 400 + i % 2500, i % 13, op, "" \
      > "DEHIST.SYS"
    printf "\"%-8s\",%d\r\n", format, i > "by_format.txt"
    printf "\"%-8s\",%d\r\n", file, i > "by_file.txt"
    printf "\"%s%s%s\",%d\r\n", op, (year >= 80 ? "19" : "20"), date, i > "by_operator_date.txt"
  }
}'

export DEUSERID=BEN DEPRINTER=$bench_work/report.prn
bramble=$build/bramble
fresh="rm -f report.prn"
sorted() { echo "cat DEHIST.SYS >/dev/null && LC_ALL=C sort $1 >sorted.txt"; }
bench_row "LISTOS detailed, by format" 1.5 "$fresh" "$bramble LISTOS '' 1 010180 123179" \
  "cat + LC_ALL=C sort" ":" "$(sorted by_format.txt)"
bench_row "LISTOS detailed, by op+date" 1.5 "$fresh" "$bramble LISTOS '' 3 010180 123179 N '' Y" \
  "cat + LC_ALL=C sort" ":" "$(sorted by_operator_date.txt)"
bench_row "LISTOS summary, by file" 1.2 "$fresh" "$bramble LISTOS '' 2 010180 123179 Y" \
  "cat + LC_ALL=C sort" ":" "$(sorted by_file.txt)"
bench_note "LISTOS rows: $records history records ($(stat -c %s DEHIST.SYS) bytes), every one selected."
