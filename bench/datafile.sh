#!/usr/bin/env bash
# The data-file tasks on 32,766 records of 1,024 bytes (format codes, CR LF), each beside `cp`
# of the same input; PURGE, which makes its new file durable before it takes the original's
# place, beside `cp` followed by `sync` of the copy (the floor of a crash-safe rewrite), with a
# fresh input copied and synced before each run. STATUS lists 500 small files beside `ls -l`;
# start-up is STATUS of an empty directory.
# Usage: datafile.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/pairs.bash"
cd "$bench_work"
"$build/make_bench_data" "$bench_work"
mkdir empty
bramble=$build/bramble

cp_big="cp BIG.DE COPY"
bench_row "PURGE" 1.2 "cp BIG.DE P.DE && sync P.DE" "$bramble PURGE P" \
  "cp + sync" "rm -f COPY" "cp BIG.DE COPY && sync COPY"
bench_row "SELECT, whole range" 1.2 "rm -f S.DE" "$bramble SELECT BIG S 1 32766" "cp" "rm -f COPY" "$cp_big"
bench_row "CONVERT, 32,766 lines" 1.2 "cp LINES.TXT T.TXT && rm -f T.DE T.BAK" "$bramble CONVERT T.TXT 1024" \
  "cp" "rm -f COPY" "cp LINES.TXT COPY"
bench_row "CHGLEN 1024 to 1000" 1.2 "cp BIG.DE C.DE && rm -f C.BAK" "$bramble CHGLEN C 1000" "cp" "rm -f COPY" "$cp_big"
bench_row "INSERT" 1.2 "cp FLAT.DE I.DE && rm -f I.BAK" "$bramble INSERT I" "cp" "rm -f COPY" "cp FLAT.DE COPY"
bench_row "REMOVE" 1.2 "cp BIG.DE R.DE && rm -f R.BAK" "$bramble REMOVE R" "cp" "rm -f COPY" "$cp_big"
bench_row "STATUS, 500 files" - ":" "$bramble STATUS MANY" "ls -l" ":" "ls -l MANY"
bench_row "start-up (empty STATUS)" 5ms ":" "$bramble STATUS empty" "cat /dev/null" ":" "cat /dev/null"
bench_note "data-file rows: $(stat -c %s BIG.DE)-byte input; goal for their peak memory 16 MB."
