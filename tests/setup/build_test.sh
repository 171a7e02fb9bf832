#!/usr/bin/env bash
# The build a user gets: flags given to make reach a build directory that exists, and the
# programs carry the hardening of a distribution's build. Usage: build_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A flag given on a later make reaches the cache of the directory the first one made.
make -s -C "$source_dir" configure BUILD="$work/b" CMAKE_FLAGS=-DBRAMBLE_WERROR=OFF >/dev/null
grep -q '^BRAMBLE_WERROR:BOOL=OFF' "$work/b/CMakeCache.txt" || fail "the first configure"
make -s -C "$source_dir" configure BUILD="$work/b" CMAKE_FLAGS=-DBRAMBLE_WERROR=ON >/dev/null
grep -q '^BRAMBLE_WERROR:BOOL=ON' "$work/b/CMakeCache.txt" || fail "CMAKE_FLAGS did not reach an existing build"

# The sanitizers bring their own run-time and stack checks.
if grep -qs '^BRAMBLE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "the sanitizer build is not hardened as a release"
  exit 77
fi
for program in bramble setdir; do
  binary=$build/$program
  readelf -d "$binary" | grep -q 'BIND_NOW' || fail "$program: not linked with -z now"
  readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "$program: no read-only relocations"
  readelf -hW "$binary" | grep -q 'DYN (Position-Independent Executable' || fail "$program: not position-independent"
done
symbols=$(nm -D "$build/bramble")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "bramble: no stack protector"
grep -Eq '__(memcpy|snprintf|fprintf)_chk' <<<"$symbols" || fail "bramble: no checked string functions (_FORTIFY_SOURCE)"
echo "ok"
