#!/usr/bin/env bash
# Times the plan of `tarnwick-storage remove --slug <one game>` (the dry run) on a generated
# Lutris library of GAMES installed Wine games (default 2000), each with its game file and its
# own folder, spread over 4 volumes. A plan reads every game, since no folder may be removed
# that another game uses; its floor, measured in the same run, is the listing's: sqlite3
# selecting the games plus one read of every game file. Each time is the best of RUNS
# (default 5). SERIES=1 measures 200, 2000 and 20000 games instead.
source "$(dirname "$0")/library_harness.sh"

run_floor() {
  sqlite3 "$HOME/.local/share/lutris/pga.db" \
    'SELECT id,slug,name,directory,configpath,runner FROM games' > /dev/null
  find "$HOME/.config/lutris/games" -name '*.yml' -exec cat {} + > /dev/null
}

run_plan() {
  "$program" remove --slug game-7 > /dev/null
}

# A plan that refused the game or found none would time a shortcut.
check_plan() {
  local report
  report=$("$program" remove --slug game-7)
  if [[ "$report" != *'"ok":true'* ]]; then
    echo "remove --slug game-7 planned no removal: $report" >&2
    exit 1
  fi
}

compare_series "remove plan" floor 2 check_plan run_plan run_floor
