#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the layout the package is made of, the desktop entries
# valid and pointing at their installed launchers, icons and manual pages in place, and the
# installed launchers finding the installed programs (not the build tree's).
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for p in ov regtrix rodevad modbus-sim serial-bus orvane-sim; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
done
for f in libexec/orvane/run-ov libexec/orvane/run-regtrix; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
done
[ -f "$prefix/share/orvane/Help/OV-Operator-Manual.pdf" ] || fail "the manual is not installed"
[ -f "$prefix/share/orvane/demo-data/Methods/Default.msf" ] || fail "the demo data is not installed"
n=0
for entry in "$prefix"/share/applications/*.desktop; do
  n=$((n + 1))
  desktop-file-validate "$entry" || fail "$(basename "$entry") is not a valid desktop entry"
  cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  case $cmd in
    /*) [ -x "$cmd" ] || fail "$(basename "$entry") starts $cmd, which is not installed" ;;
    *) [ -x "$prefix/bin/$cmd" ] || fail "$(basename "$entry") starts $cmd, which is not in bin/" ;;
  esac
  icon=$(sed -n 's/^Icon=//p' "$entry")
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" || fail "no SVG icon $icon"
done
[ "$n" = 4 ] || fail "$n desktop entries instead of 4"
for p in rodevad modbus-sim serial-bus orvane-sim; do
  page=$prefix/share/man/man1/$p.1.gz
  [ -f "$page" ] || fail "no manual page of $p"
  zcat "$page" | grep -A1 '^\.SH NAME' | grep -q "^$p \\\\-" || fail "the manual page of $p does not name it"
  zcat "$page" | grep -q '^\.SH OPTIONS\|^\.SS "Commands:"\|^\.TP' || fail "the manual page of $p lists no options"
done
# The launchers take the programs beside them (their prefix), not a checkout's build.
out=$(OV_BIN_DIR= PATH=/usr/bin:/bin bash -c ". '$prefix/libexec/orvane/lib/programs.sh'; orvane_programs '$prefix/libexec/orvane' ov orvane-sim && echo \"\$orvane_bin|\$orvane_demo_data\"")
[ "$out" = "$prefix/bin|$prefix/share/orvane/demo-data" ] || fail "the installed launchers find '$out'"
echo "check-install: the layout under $prefix holds"
