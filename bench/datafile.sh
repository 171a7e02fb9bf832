#!/usr/bin/env bash
# The data-file tasks on 32,766 records of 1,024 bytes (format codes, CR LF), each beside `cp`
# of the same input; a task that replaces its file makes the new file durable before it takes
# the original's place, and SELECT its new file before it reports success, so they go beside
# `cp` followed by `sync` of the copy (the floor of a crash-safe rewrite). PURGE and MENUSPC keep no backup: the replaced original is freed by the
# run, which the file system may have to discard block by block, so they are also shown beside
# `cp`, `sync` and `mv` of the copy over a file of the same size. Each run that changes its
# input gets a fresh one, copied and synced. STATUS lists 500 small files beside `ls -l`;
# start-up is STATUS of an empty directory.
# Usage: datafile.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/pairs.bash"
cd "$bench_work"
"$build/make_bench_data" "$bench_work"
mkdir empty
bramble=$build/bramble

# fresh FILE COPY: COPY made anew from FILE and synced, as a file the user has had for a while.
fresh() { echo "rm -f $2 && cp $1 $2 && sync $2"; }
cp_sync() { echo "cp $1 COPY && sync COPY"; }
cp_sync_mv() { echo "cp $1 COPY && sync COPY && mv COPY OLD"; }
base="rm -f COPY"

bench_row "PURGE" 1.2 "$(fresh BIG.DE P.DE)" "$bramble PURGE P" "cp + sync" "$base" "$(cp_sync BIG.DE)"
bench_row "PURGE" - "$(fresh BIG.DE P.DE)" "$bramble PURGE P" "cp + sync + mv over" "$base; $(fresh BIG.DE OLD)" \
  "$(cp_sync_mv BIG.DE)"
bench_row "MENUSPC, 80-byte records" 1.2 "$(fresh MENU.DE M.DE)" "$bramble MENUSPC M" "cp + sync" "$base" \
  "$(cp_sync MENU.DE)"
bench_row "MENUSPC, 80-byte records" - "$(fresh MENU.DE M.DE)" "$bramble MENUSPC M" "cp + sync + mv over" \
  "$base; $(fresh MENU.DE OLD)" "$(cp_sync_mv MENU.DE)"
bench_row "SELECT, whole range" 1.2 "rm -f S.DE" "$bramble SELECT BIG S 1 32766" "cp + sync" "$base" \
  "$(cp_sync BIG.DE)"
bench_row "CONVERT, 32,766 lines" 1.2 "rm -f T.DE T.BAK; $(fresh LINES.TXT T.TXT)" "$bramble CONVERT T.TXT 1024" \
  "cp + sync" "$base" "$(cp_sync LINES.TXT)"
bench_row "CHGLEN 1024 to 1000" 1.2 "rm -f C.BAK; $(fresh BIG.DE C.DE)" "$bramble CHGLEN C 1000" "cp + sync" "$base" \
  "$(cp_sync BIG.DE)"
bench_row "INSERT" 1.2 "rm -f I.BAK; $(fresh FLAT.DE I.DE)" "$bramble INSERT I" "cp + sync" "$base" "$(cp_sync FLAT.DE)"
bench_row "REMOVE" 1.2 "rm -f R.BAK; $(fresh BIG.DE R.DE)" "$bramble REMOVE R" "cp + sync" "$base" "$(cp_sync BIG.DE)"
bench_row "STATUS, 500 files" - ":" "$bramble STATUS MANY" "ls -l" ":" "ls -l MANY"
bench_row "start-up (empty STATUS)" 5ms ":" "$bramble STATUS empty" "cat /dev/null" ":" "cat /dev/null"
bench_note "data-file rows: $(stat -c %s BIG.DE)-byte input ($(stat -c %s MENU.DE) bytes for MENUSPC); goal for their peak memory 16 MB."
