#!/usr/bin/env bash
# Times a first `tarnwick-storage sizes-refresh` (no size cache yet, so every folder is
# measured) on a generated Lutris library of GAMES installed Wine games (default 2000), each in
# its own small folder, spread over 4 volumes, against one `du -sb` over the same folders in the
# same run. Each time is the best of RUNS (default 5), after a warm-up run; SERIES=1 measures
# 200, 2000 and 20000 games instead. The volumes share one file system, so the refresh, like
# the reference, measures them with one du.
source "$(dirname "$0")/library_harness.sh"

run_first_refresh() {
  rm -f "$HOME/.config/tarnwick-helper/game-sizes.json"
  "$program" sizes-refresh > /dev/null
}

# The folder list is written once beforehand, so the timing holds du alone.
run_du() {
  du -sb --files0-from="$work/folders" > /dev/null
}

# A refresh that measured fewer folders than there are games would make any time meaningless.
# Also writes the folder list for run_du.
check_refresh() {
  local games=$1 summary
  game_folders "$games" | tr '\n' '\0' > "$work/folders"
  rm -f "$HOME/.config/tarnwick-helper/game-sizes.json"
  summary=$("$program" sizes-refresh | tail -n 1)
  if [[ "$summary" != *"\"measured\":$games,"* ]]; then
    echo "sizes-refresh of $games games ended with $summary" >&2
    exit 1
  fi
}

compare_series refresh du 2 check_refresh run_first_refresh run_du
