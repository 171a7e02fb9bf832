#!/usr/bin/env bash
# LISTOS over a generated history of 200,000 records, printing to a file, against the standard
# tools doing the same run's reading and sorting: cat of the history followed by sort of the very
# work file LISTOS sorts. Goal: LISTOS within 2 times that, memory growing with the selected
# records only. Usage: listos.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
records=${LISTOS_RECORDS:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 40 formats, 5,000 data files, 12 operators, dates from 1998 to 2001
awk -v n="$records" 'BEGIN {
  split("ANN BOB CAT DAN EVE FAY GUS HAL IDA JON KIM LEO", ops, " ")
  for (i = 1; i <= n; i++) {
    date = sprintf("%02d%02d%02d", (1998 + i % 4) % 100, 1 + int(i / 7) % 12, 1 + i % 28)
    kr = i % 9 == 0 ? 0 : 20 + i % 180
    vr = i % 5 == 0 ? 0 : kr
    ks = i % 97 == 0 ? -85000 + i % 900 : 300 + i % 3000
    printf "OH%-8s%-8s%s%5d%7d%7d%7d%5d%7d%7d%7d%5d%-3s%-12s",
      sprintf("F%05d", i % 5000), sprintf("FMT%02d", i % 40), date,
      kr, kr * 82, ks, ks + 120, vr, vr * 81, 250 + i % 2500, 400 + i % 2500, i % 13, ops[1 + i % 12], ""
  }
}' > DEHIST.SYS

export DEUSERID=BEN
bramble=$build/bramble
have_time=0
[ -x /usr/bin/time ] && have_time=1

# Seconds (best of three runs) and peak memory in KB (0 without /usr/bin/time) of a command.
measure() {
  local best="" kb=0 start end secs
  for _ in 1 2 3; do
    start=$(date +%s%N)
    if [ "$have_time" = 1 ]; then
      /usr/bin/time -f '%M' -o "$work/memory.txt" "$@" </dev/null >/dev/null 2>&1 || true
      kb=$(tail -1 "$work/memory.txt")
    else
      "$@" </dev/null >/dev/null 2>&1 || true
    fi
    end=$(date +%s%N)
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$secs; fi
  done
  echo "$best $kb"
}

# The work file of one selection: a run whose printer cannot be reached leaves it behind.
workfile() {
  rm -f ZJDTABEN.SYS ZJSRTBEN.SYS
  DEPRINTER="$work/no/such/printer" "$bramble" LISTOS "" "$@" </dev/null >/dev/null 2>&1 || true
  mv ZJDTABEN.SYS selection.txt
  rm -f ZJSRTBEN.SYS
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

run_case() {
  local label=$1
  shift
  workfile "$@"
  local selected
  selected=$(wc -l < selection.txt)
  read -r sort_s sort_kb < <(measure bash -c 'cat DEHIST.SYS > /dev/null && sort selection.txt > sorted.txt')
  read -r csort_s csort_kb < <(measure bash -c 'cat DEHIST.SYS > /dev/null && LC_ALL=C sort selection.txt > sorted.txt')
  read -r listos_s listos_kb < <(measure bash -c 'rm -f report.prn && DEPRINTER="$PWD/report.prn" "$0" LISTOS "" "$@"' "$bramble" "$@")
  printf '%-22s %7d  %6.2fs %7d KB   %6.2fs %6d KB  x%-4s  %6.2fs %6d KB  x%s\n' "$label" "$selected" \
    "$listos_s" "$listos_kb" "$sort_s" "$sort_kb" "$(ratio "$listos_s" "$sort_s")" "$csort_s" "$csort_kb" \
    "$(ratio "$listos_s" "$csort_s")"
}

echo "history: $records records, $(stat -c %s DEHIST.SYS) bytes; sort runs with LANG=${LANG:-unset}"
printf '%-22s %7s  %-18s   %-18s %-5s  %-18s\n' "" selected "LISTOS to a file" "cat + sort" "" "cat + LC_ALL=C sort"
run_case "by format, all" 1 010180 123179
run_case "by date, by operator" 3 010180 123179 N "" Y
run_case "summary by file" 2 010180 123179 Y
run_case "one operator" 1 010180 123179 N ANN
run_case "one year" 3 010100 123100
