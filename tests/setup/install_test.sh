#!/usr/bin/env bash
# `make install` into a DESTDIR: the programs run from there, the compressed manual pages render
# without warnings, the copyright and change log, the shell function are there and the completion
# offers command words, data files, formats and directories. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dest=$work/dest
make -s -C "$source_dir" install BUILD="$build" DESTDIR="$dest" PREFIX=/opt/bramble >/dev/null
root=$dest/opt/bramble
expected="bin/bramble
bin/setdir
share/bash-completion/completions/bramble
share/bash-completion/completions/setdir
share/bramble/setdir.sh
share/doc/bramble/changelog.gz
share/doc/bramble/copyright
share/man/man1/bramble.1.gz
share/man/man1/setdir.1.gz"
found=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[ "$found" = "$expected" ] || fail "installed files differ:
$found"
[ -x "$root/bin/bramble" ] && [ -x "$root/bin/setdir" ] || fail "programs not executable"
"$root/bin/bramble" --version | grep -q '^bramble [0-9]' || fail "bramble --version"
"$root/bin/setdir" --version | grep -q '^setdir [0-9]' || fail "setdir --version"

for page in bramble setdir; do
  warnings=$(gzip -dc "$root/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# Completion, as bash calls it.
mkdir -p "$work/files/fmt" "$work/files/sub"
touch "$work/files/PAY.DE" "$work/files/old.de" "$work/files/NOTES.TXT" "$work/files/fmt/PAYROLL.FMT" \
  "$work/files/DEHIST.SYS"
complete_words() {
  ( cd "$work/files"; export LC_ALL=C; . "$root/share/bash-completion/completions/bramble"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "_${1}"; printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' )
}
check() {
  local want=$1; shift
  local got; got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
}
check "PURGE PURGOS " bramble pu
check "PAY.DE fmt old.de sub " bramble PURGE ""
check "PAY.DE " bramble purge pa
check "NOTES.TXT " bramble CONVERT N
check "fmt/PAYROLL " bramble LISTFMT fmt/
# PROCESS and DELETE refuse a name with its extension; a format under DEFMTDIR is named from
# there, not from here
check "PAY fmt old sub " bramble PROCESS OUT ""
check "PAY " bramble delete p
DEFMTDIR=fmt check "PAYROLL " bramble LISTFMT ""
DEFMTDIR=fmt check "PAYROLL " bramble LISTFMT P
DEFMTDIR=fmt check " " bramble LISTFMT fmt/  # nothing: fmt/PAYROLL would be fmt/fmt/PAYROLL
DEFMTDIR="$work/files/fmt" check "PAYROLL " bramble LISTFMT ""
check "fmt sub " bramble STATUS ""
check "PRINT " bramble STATUS . p
check "DEHIST.SYS PAY.DE fmt old.de sub " bramble EXPORT ""
check "JSON " bramble export PAY j
check "T TR " bramble EXPORT PAY CSV t
check "--help " bramble SHOWOS --
check "fmt sub " setdir ""
DEFMTDIR=fmt check "PAYROLL " bramble MERGE PAYROLL P
echo "install: ok"
