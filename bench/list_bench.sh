#!/usr/bin/env bash
# Times `tarnwick-storage list` on a generated Lutris library of GAMES installed Wine games
# (default 2000), each with its game file and its own folder, spread over 4 volumes. The floor,
# measured in the same run, is what any listing must do at least: sqlite3 selecting the
# installed games plus one read of every game file. Each time is the best of RUNS (default 5).
# SERIES=1 measures 200, 2000 and 20000 games instead.
set -euo pipefail

program=$(realpath "${1:-build/tarnwick-storage}")
schema=$(realpath "$(dirname "$0")/../tests/support/lutris_schema.sql")
runs=${RUNS:-5}
volume_count=4
if [[ -n "${SERIES:-}" ]]; then sizes=(200 2000 20000); else sizes=("${GAMES:-2000}"); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset XDG_CONFIG_HOME XDG_DATA_HOME LUTRIS_DB LUTRIS_CONFIG

# Sets `roots` to the volumes' root folders under $HOME and saves them as the volumes.
save_volumes() {
  local entries=() index
  roots=()
  for ((index = 0; index < volume_count; index++)); do
    roots+=("$HOME/volumes/v$index/Games")
    mkdir -p "${roots[index]}"
    entries+=("{\"id\": \"v$index\", \"kind\": \"local\", \"root\": \"${roots[index]}\"}")
  done
  (IFS=,; printf '[%s]' "${entries[*]}") | "$program" volumes save > /dev/null
}

# Game i lives in <volume i mod 4>/game-i, which is also its prefix, with game.exe in it.
game_folders() {
  local games=$1 index
  for ((index = 0; index < games; index++)); do
    printf '%s/game-%d\n' "${roots[index % volume_count]}" "$index"
  done
}

# Writes each game's file and executable and prints the SQL that creates the database, all in
# one process: 20000 games take well under a second this way.
generate_library() {
  local games_dir=$1
  echo "BEGIN;"
  cat "$schema"
  awk -v games_dir="$games_dir" '
    {
      slug = "game-" (NR - 1)
      configpath = slug "-1718000000"
      exe = $0 "/game.exe"
      printf "MZ\n" > exe
      close(exe)
      file = games_dir "/" configpath ".yml"
      printf "game:\n  exe: %s\n  prefix: %s\nsystem: {}\nwine:\n  version: lutris-7\n", exe, $0 > file
      close(file)
      printf "INSERT INTO games (name, slug, platform, runner, directory, installed, configpath) "
      printf "VALUES (\047Game %d\047, \047%s\047, \047Windows\047, \047wine\047, \047%s\047, 1, \047%s\047);\n",
             NR - 1, slug, $0, configpath
    }
    END { print "COMMIT;" }'
}

make_library() {
  local games=$1
  export HOME="$work/home-$games"
  local games_dir="$HOME/.config/lutris/games" db="$HOME/.local/share/lutris/pga.db"
  mkdir -p "$games_dir" "$(dirname "$db")"
  save_volumes
  game_folders "$games" | xargs -d '\n' mkdir -p
  game_folders "$games" | generate_library "$games_dir" | sqlite3 "$db"
}

run_floor() {
  sqlite3 "$HOME/.local/share/lutris/pga.db" \
    'SELECT id,name,slug,runner,directory,configpath,installed FROM games WHERE installed = 1' \
    > /dev/null
  find "$HOME/.config/lutris/games" -name '*.yml' -exec cat {} + > /dev/null
}

run_list() {
  "$program" list > /dev/null
}

# Best wall time of `runs` runs in milliseconds, after one run that warms the caches.
best_ms() {
  local best="" start elapsed run
  "$@"
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s%N)
    "$@"
    elapsed=$(($(date +%s%N) - start))
    [[ -n "$best" && "$best" -le "$elapsed" ]] || best=$elapsed
  done
  awk -v ns="$best" 'BEGIN { printf "%.1f", ns / 1e6 }'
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

printf '%8s %10s %10s %7s   (best of %d runs, %d volumes; target ratio <= 1.5)\n' \
  games "list ms" "floor ms" ratio "$runs" "$volume_count"
for games in "${sizes[@]}"; do
  make_library "$games"
  check_listing "$games"
  list_ms=$(best_ms run_list)
  floor_ms=$(best_ms run_floor)
  awk -v games="$games" -v list="$list_ms" -v floor="$floor_ms" \
    'BEGIN { printf "%8d %10.1f %10.1f %7.2f\n", games, list, floor, list / floor }'
  rm -rf "$HOME"
done
