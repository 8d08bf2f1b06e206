#!/usr/bin/env bash
# Times `tarnwick-storage list` on a generated Lutris library of GAMES installed Wine games
# (default 2000), each with its game file and its own folder, spread over 4 volumes. The floor,
# measured in the same run, is what any listing must do at least: sqlite3 selecting the
# installed games plus one read of every game file. Each time is the best of RUNS (default 5).
# SERIES=1 measures 200, 2000 and 20000 games instead.
source "$(dirname "$0")/library_harness.sh"

run_floor() {
  sqlite3 "$HOME/.local/share/lutris/pga.db" \
    'SELECT id,name,slug,runner,directory,configpath,installed FROM games WHERE installed = 1' \
    > /dev/null
  find "$HOME/.config/lutris/games" -name '*.yml' -exec cat {} + > /dev/null
}

run_list() {
  "$program" list > /dev/null
}

# A listing that found fewer groups than games would make any time meaningless.
check_listing() {
  local games=$1 groups
  groups=$("$program" list | awk -F '"dirs":' '{ count += NF - 1 } END { print count + 0 }')
  if ((groups != games)); then
    echo "list showed $groups groups for $games games" >&2
    exit 1
  fi
}

compare_series list floor 1.5 check_listing run_list run_floor
