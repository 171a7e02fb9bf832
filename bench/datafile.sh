#!/usr/bin/env bash
# The data-file tasks on 32,766 records of 1,024 bytes (format codes, CR LF), each timed beside
# `cp` of the same input in the same run: best of several runs, the ratio to cp, peak memory.
# PURGE makes its new file durable before it takes the original's place, so it is also timed
# beside a copy made durable the same way (`cp` then `sync` of the copy).
# Usage: datafile.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/bramble-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_bench_data" "$work"

source "$here/timing.bash"

bramble=$build/bramble
printf '%-8s %10s %10s %7s %9s\n' task "ms" "cp ms" ratio "peak MB"
copy_plain() { cp "$1" COPY; }
copy_durable() { cp "$1" COPY && sync COPY; }
baseline=copy_plain
report() {
  local name=$1 input=$2 prepare=$3
  shift 3
  local copy task peak
  copy=$(best_of "rm -f COPY" "$baseline" "$input")
  task=$(best_of "$prepare" "$@")
  peak=$(peak_kb "$prepare" "$@")
  awk -v n="$name" -v t="$task" -v c="$copy" -v p="$peak" \
    'BEGIN { printf "%-8s %10.1f %10.1f %7.2f %9.1f\n", n, t / 1000, c / 1000, t / c, p / 1024 }'
}

report PURGE BIG.DE "cp BIG.DE P.DE" "$bramble" PURGE P
baseline=copy_durable report "PURGE*" BIG.DE "cp BIG.DE P.DE" "$bramble" PURGE P
report SELECT BIG.DE "rm -f S.DE" "$bramble" SELECT BIG S 1 32766
report CONVERT LINES.TXT "cp LINES.TXT T.TXT; rm -f T.DE T.BAK" "$bramble" CONVERT T.TXT 1024
report CHGLEN BIG.DE "cp BIG.DE C.DE; rm -f C.BAK" "$bramble" CHGLEN C 1000
report INSERT FLAT.DE "cp FLAT.DE I.DE; rm -f I.BAK" "$bramble" INSERT I
report REMOVE BIG.DE "cp BIG.DE R.DE; rm -f R.BAK" "$bramble" REMOVE R
echo "PURGE* is timed beside cp and sync of the copy."
echo "(input $(stat -c %s BIG.DE) bytes; cp peak $(peak_kb "rm -f COPY" cp BIG.DE COPY) KB)"
