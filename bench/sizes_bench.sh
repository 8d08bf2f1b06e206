#!/usr/bin/env bash
# Times a first `tarnwick-storage sizes-refresh` (no size cache yet, so every folder is
# measured) on a generated Lutris library of GAMES installed Wine games (default 2000), each in
# its own small folder, spread over 4 volumes, against one `du -sb` over the same folders in the
# same run. Each time is the best of RUNS (default 5), after a warm-up run; SERIES=1 measures
# 200, 2000 and 20000 games instead.
set -euo pipefail

program=$(realpath "${1:-build/tarnwick-storage}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/generated_library.sh"

run_first_refresh() {
  rm -f "$HOME/.config/tarnwick-helper/game-sizes.json"
  "$program" sizes-refresh > /dev/null
}

# The folder list is written once beforehand, so the timing holds du alone.
run_du() {
  du -sb --files0-from="$work/folders" > /dev/null
}

# A refresh that measured fewer folders than there are games would make any time meaningless.
check_refresh() {
  local games=$1 summary
  rm -f "$HOME/.config/tarnwick-helper/game-sizes.json"
  summary=$("$program" sizes-refresh | tail -n 1)
  if [[ "$summary" != *"\"measured\":$games,"* ]]; then
    echo "sizes-refresh of $games games ended with $summary" >&2
    exit 1
  fi
}

printf '%8s %12s %10s %7s   (best of %d runs, %d volumes; target ratio <= 2)\n' \
  games "refresh ms" "du ms" ratio "$runs" "$volume_count"
for games in "${sizes[@]}"; do
  make_library "$games"
  game_folders "$games" | tr '\n' '\0' > "$work/folders"
  check_refresh "$games"
  refresh_ms=$(best_ms run_first_refresh)
  du_ms=$(best_ms run_du)
  awk -v games="$games" -v refresh="$refresh_ms" -v du="$du_ms" \
    'BEGIN { printf "%8d %12.1f %10.1f %7.2f\n", games, refresh, du, refresh / du }'
  rm -rf "$HOME"
done
