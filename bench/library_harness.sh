# Sourced by the whole-command benchmarks, with the script's own arguments: the program to run
# ($1, default build/tarnwick-storage), a scratch folder removed on exit, a generated Lutris
# library of installed Wine games, each with its game file and its own small folder, spread
# over 4 local volumes, a timer and the result table.
# GAMES (default 2000) sets the library size, SERIES=1 measures 200, 2000 and 20000 games;
# each time is the best of RUNS (default 5).
set -euo pipefail

program=$(realpath "${1:-build/tarnwick-storage}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
schema=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../tests/support/lutris_schema.sql")
runs=${RUNS:-5}
volume_count=4
if [[ -n "${SERIES:-}" ]]; then sizes=(200 2000 20000); else sizes=("${GAMES:-2000}"); fi
unset XDG_CONFIG_HOME XDG_DATA_HOME LUTRIS_DB LUTRIS_CONFIG

# Sets `roots` to the volumes' root folders under $HOME and saves them as the volumes. The
# first SHARES (default 0) are saved as NFS shares, so that a run pays what a share that
# answers costs (the folders live on the local disk all the same).
save_volumes() {
  local entries=() index kind
  roots=()
  for ((index = 0; index < volume_count; index++)); do
    roots+=("$HOME/volumes/v$index/Games")
    mkdir -p "${roots[index]}"
    kind=local
    ((index < ${SHARES:-0})) && kind=nfs
    entries+=("{\"id\": \"v$index\", \"kind\": \"$kind\", \"root\": \"${roots[index]}\"}")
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

# Writes each game's file (as python3-yaml writes it for Lutris) and executable and prints the
# SQL that creates the database, all in one process: 20000 games take well under a second.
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
      # What Lutris writes for an installed game: the game, system and runner sections.
      printf "game:\n  args: \047\047\n  exe: %s\n  prefix: %s\n  working_dir: %s\n", exe, $0, $0 > file
      printf "system:\n  disable_runtime: false\n  env:\n    DXVK_HUD: compiler\n  gamescope: false\n" > file
      printf "wine:\n  Desktop: false\n  dxvk: true\n  esync: true\n  fsync: true\n" > file
      printf "  version: lutris-GE-Proton8-26-x86_64\n" > file
      close(file)
      printf "INSERT INTO games (name, slug, platform, runner, directory, installed, configpath) "
      printf "VALUES (\047Game %d\047, \047%s\047, \047Windows\047, \047wine\047, \047%s\047, 1, \047%s\047);\n",
             NR - 1, slug, $0, configpath
    }
    END { print "COMMIT;" }'
}

# A fresh HOME under $work holding the volumes and a library of $1 games.
make_library() {
  local games=$1
  export HOME="$work/home-$games"
  local games_dir="$HOME/.config/lutris/games" db="$HOME/.local/share/lutris/pga.db"
  mkdir -p "$games_dir" "$(dirname "$db")"
  save_volumes
  game_folders "$games" | xargs -d '\n' mkdir -p
  game_folders "$games" | generate_library "$games_dir" | sqlite3 "$db"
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

# The table: for each library size a fresh library, the check $4 (given the number of games),
# then the best times of the command $5 and of the reference $6 and their ratio. $1 and $2
# name the command and the reference, $3 is the target ratio.
compare_series() {
  local command_name=$1 reference_name=$2 target=$3 check=$4 command=$5 reference=$6 games
  printf '%8s %12s %12s %7s   (best of %d runs, %d volumes; target ratio <= %s)\n' \
    games "$command_name ms" "$reference_name ms" ratio "$runs" "$volume_count" "$target"
  for games in "${sizes[@]}"; do
    make_library "$games"
    "$check" "$games"
    awk -v games="$games" -v command="$(best_ms "$command")" -v reference="$(best_ms "$reference")" \
      'BEGIN { printf "%8d %12.1f %12.1f %7.2f\n", games, command, reference, command / reference }'
    rm -rf "$HOME"
  done
}
