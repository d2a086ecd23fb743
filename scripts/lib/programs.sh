# Finds the programs for scripts/run-ov and scripts/run-regtrix, sourced by them: a built tree
# beside a checkout, else the installed programs (the launchers' own prefix, else PATH).
#
#   orvane_programs SCRIPT_DIR NAME...    sets orvane_bin (their folder) and orvane_demo_data
#                                         (the data folder's first files), or says what is
#                                         missing and returns 1
# OV_BIN_DIR, when set, names the folder of the programs.
orvane_programs() {
  local dir=$1 p
  shift
  orvane_bin= orvane_demo_data=
  if [ -n "${OV_BIN_DIR:-}" ]; then
    orvane_bin=$OV_BIN_DIR
  elif [ -f "$dir/../CMakeLists.txt" ] && [ -x "$dir/../build/bin/$1" ]; then
    orvane_bin=$(cd "$dir/../build/bin" && pwd)        # scripts/ of a built checkout
  elif [ -x "$dir/../../bin/$1" ] && [ -d "$dir/../../share/orvane" ]; then
    orvane_bin=$(cd "$dir/../../bin" && pwd)           # <prefix>/libexec/orvane
  elif command -v "$1" >/dev/null; then
    orvane_bin=$(dirname "$(command -v "$1")")
  fi
  for candidate in "$dir/../demo-data" "$orvane_bin/../share/orvane/demo-data"; do
    if [ -d "$candidate" ]; then orvane_demo_data=$(cd "$candidate" && pwd); break; fi
  done
  for p in "$@"; do
    if [ -z "$orvane_bin" ] || [ ! -x "$orvane_bin/$p" ]; then
      echo "${0##*/}: $p is neither built (scripts/setup builds build/) nor installed (scripts/package makes a .deb)" >&2
      return 1
    fi
  done
}
