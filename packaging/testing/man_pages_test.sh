#!/bin/sh
# Renders each generated manual page with all of groff's warnings on and with man, and checks that it shows every
# flag its program's --help lists, and the texts given after the program.
# Arguments: groups of PAGE PROGRAM [TEXT...] separated by "--".
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
check() {
  page=$1 program=$2
  shift 2
  name=$(basename "$page")
  LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>"$out/$name.err"
  LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$page" >"$out/$name.txt" 2>>"$out/$name.err" || {
    echo "$name: man failed"; status=1; }
  if [ -s "$out/$name.err" ]; then
    echo "$name: warnings while rendering:"; cat "$out/$name.err"; status=1
  fi
  # man writes a hyphen as U+2010 in some places: compare with plain ASCII hyphens.
  sed 's/\xe2\x80\x90/-/g' "$out/$name.txt" >"$out/$name.plain"
  help_flags=$("$program" --help 2>&1 | grep -oE -- '(^|[ ,])--[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
  for flag in $help_flags "$@"; do
    grep -qF -- "$flag" "$out/$name.plain" || { echo "$name: $flag missing"; status=1; }
  done
}
while [ $# -gt 0 ]; do
  group=""
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do group="$group $1"; shift; done
  [ $# -gt 0 ] && shift
  # shellcheck disable=SC2086 # a group is a list of words without spaces
  check $group
done
exit $status
