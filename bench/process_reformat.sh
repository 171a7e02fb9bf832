#!/usr/bin/env bash
# PROCESS with reformat 1 of BIG.DE's format (a test, a counter in a work field, and a WRITE of
# the counter and 1,000 characters of the record: four statements per record) beside the plain
# PROCESS of the same file, both piped: 32,766 records of 1,024 bytes (format codes, CR LF,
# every tenth deleted). Best of several runs, the ratio, peak memory.
# Usage: process_reformat.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-7}
work=$(mktemp -d "${TMPDIR:-/tmp}/bramble-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_bench_data" "$work"
cp BIG.DE P.DE
export DEFMTDIR=$work

source "$here/timing.bash"

bramble=$build/bramble
plain=$(best_of "rm -f OUT" "$bramble" PROCESS OUT P)
plain_size=$(stat -c %s OUT)
reformat=$(best_of "rm -f OUT" "$bramble" PROCESS OUT P "" 1)
reformat_size=$(stat -c %s OUT)
peak=$(peak_kb "rm -f OUT" "$bramble" PROCESS OUT P "" 1)

printf '%-28s %9s %9s %7s %9s\n' run ms "plain ms" ratio "peak MB"
awk -v t="$reformat" -v b="$plain" -v p="$peak" \
  'BEGIN { printf "%-28s %9.1f %9.1f %7.2f %9.1f\n", "PROCESS reformat / plain", t / 1000, b / 1000, t / b, p / 1024 }'
echo "(input $(stat -c %s BIG.DE) bytes; output plain $plain_size bytes, reformatted $reformat_size bytes)"
