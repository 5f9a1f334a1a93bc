#!/bin/sh
# Runs each example of the README's "Using it" section as a user would, in
# a copy of examples/, and checks that it is silent and packs every name.
#   readme_examples.sh BIN_DIR SOURCE_DIR
set -eu
bin=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$src/examples" "$work/examples"
awk '/^## /     { in_use = $0 == "## Using it" }
     in_use && /^    / { sub(/^    /, ""); print }' "$src/README.md" >"$work/example.sh"
[ -s "$work/example.sh" ] || { echo "no example in README.md"; exit 1; }
cd "$work"
status=0
env -u DOS_DRIVE_D PATH="$bin:$PATH" sh -e example.sh >out.txt 2>err.txt || status=$?
fail=0
[ "$status" = 0 ] || { echo "exit status $status"; fail=1; }
[ ! -s out.txt ] || { echo "standard output:"; cat out.txt; fail=1; }
[ ! -s err.txt ] || { echo "standard error:"; cat err.txt; fail=1; }
size=$(wc -c <examples/D/DISK/VELDOR/landscp1.dat) || fail=1
[ "${size:-0}" = 1600 ] || { echo "landscape file of ${size:-no} bytes, not 1600"; fail=1; }
exit $fail
