#!/usr/bin/env bash
# Times `tarnwick-storage migrate` moving one Wine game of SIZE_MIB (default 1024) MiB in FILES
# (default 5000) files of random data between two local volumes, against the floor of what a
# safe move must do, in the same run: plain `rsync -a` of the same tree, `sync -f` of the copy's
# file system (a move flushes its copy to the disk before the original goes), and `rm -rf` of a
# tree that size. The tree is read once untimed, so every timing sees a warm cache. Each of
# ROUNDS (default 2) rounds times rsync and sync into a fresh folder and `rm -rf` of that copy,
# then the move; the moves alternate direction, so each round starts where the last move left
# the game. The ratio is migrate over the floor (rsync + sync + rm).
set -euo pipefail

program=$(realpath "${1:-build/tarnwick-storage}")
schema=$(realpath "$(dirname "$0")/../tests/support/lutris_schema.sql")
rounds=${ROUNDS:-2}
file_count=${FILES:-5000}
tree_mib=${SIZE_MIB:-1024}
files_per_folder=100
file_bytes=$((tree_mib * 1024 * 1024 / file_count))
game=BigGame

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset XDG_CONFIG_HOME XDG_DATA_HOME LUTRIS_DB LUTRIS_CONFIG
export HOME="$work/home"
MIGRATE_OWNER=$(id -un)
MIGRATE_GROUP=$(id -gn)
export MIGRATE_OWNER MIGRATE_GROUP
declare -A roots=([source]="$work/volumes/source/Games" [target]="$work/volumes/target/Games")
plain_copy="$work/plain-copy"
migrate_log="$work/migrate.log"

fail() {
  echo "$*" >&2
  exit 1
}

# The tree and one full copy of it live side by side during every timing.
check_space() {
  local needed_kib=$((2 * tree_mib * 1024 + 64 * 1024)) free_kib
  free_kib=$(df --output=avail -k "$work" | tail -n 1)
  ((free_kib >= needed_kib)) ||
    fail "need $((needed_kib / 1024)) MiB free under $work, have $((free_kib / 1024)) MiB"
}

# Random data, so no file system can shrink it; packs of files_per_folder files in nested folders.
make_tree() {
  local folder=$1 left count pack=0 pack_dir
  mkdir -p "$folder/drive_c"
  printf 'MZ\n' > "$folder/drive_c/game.exe"
  for ((left = file_count; left > 0; left -= count, pack++)); do
    count=$((left < files_per_folder ? left : files_per_folder))
    pack_dir=$(printf '%s/drive_c/Game/data/pack-%03d' "$folder" "$pack")
    mkdir -p "$pack_dir"
    head -c $((count * file_bytes)) /dev/urandom | split -b "$file_bytes" -a 3 -d - "$pack_dir/chunk-"
  done
}

# "<files> <bytes>" of a tree: what a complete move must leave on the target.
tree_summary() {
  find "$1" -type f -printf '%s\n' | awk '{ bytes += $1 } END { print NR, bytes + 0 }'
}

save_volumes() {
  local key entries=()
  for key in source target; do
    mkdir -p "${roots[$key]}"
    entries+=("{\"id\": \"$key\", \"kind\": \"local\", \"root\": \"${roots[$key]}\"}")
  done
  (IFS=,; printf '[%s]' "${entries[*]}") | "$program" volumes save > /dev/null
}

# One installed Wine game whose prefix is the tree, so its group key is the tree's folder name.
make_library() {
  local prefix=$1 games_dir="$HOME/.config/lutris/games" db="$HOME/.local/share/lutris/pga.db"
  mkdir -p "$games_dir" "$(dirname "$db")"
  printf 'game:\n  exe: %s\n  prefix: %s\n' "$prefix/drive_c/game.exe" "$prefix" \
    > "$games_dir/biggame-1718000000.yml"
  {
    cat "$schema"
    printf "INSERT INTO games (name, slug, platform, runner, directory, installed, configpath) "
    printf "VALUES ('Big Game', 'biggame', 'Windows', 'wine', '%s', 1, 'biggame-1718000000');\n" \
      "$prefix"
  } | sqlite3 "$db"
}

# Wall time of the command in nanoseconds into `elapsed_ns`; returns the command's status.
# Pending writes are flushed first so no timing pays for the previous step's.
timed() {
  local start status=0
  sync
  start=$(date +%s%N)
  "$@" || status=$?
  elapsed_ns=$(($(date +%s%N) - start))
  return "$status"
}

# The copy is flushed within the same timing (timed's own sync would flush it untimed first);
# the copy's removal is timed too: a move pays for one, a copy does not.
time_plain_rsync() {
  local from=$1
  timed bash -c 'rsync -a "$1/" "$2/" && sync -f "$2"' copy "$from" "$plain_copy" ||
    fail "rsync -a $from failed"
  rsync_ns+=("$elapsed_ns")
  timed rm -rf "$plain_copy"
  remove_ns+=("$elapsed_ns")
}

# The migrate output's last lines explain most failures.
migrate_failed() {
  tail -n 20 "$migrate_log" >&2
  fail "$@"
}

time_migrate() {
  local from=$1 to_key=$2 to=$3
  timed "$program" migrate --group "$game" --target "$to_key" > "$migrate_log" 2>&1 ||
    migrate_failed "migrate to $to_key failed"
  migrate_ns+=("$elapsed_ns")
  check_moved "$from" "$to"
}

# A move that exits 0 but leaves the old folder or an incomplete copy would time nothing real.
check_moved() {
  local from=$1 to=$2 found
  [[ ! -e "$from" ]] || migrate_failed "migrate left $from behind"
  found=$(tree_summary "$to" 2> /dev/null || true)
  [[ "$found" == "$expected" ]] ||
    migrate_failed "$to holds '$found' (files bytes), expected '$expected'"
}

# Per-round rows, then best and mean of each column, in milliseconds.
print_table() {
  printf '%-7s %14s %10s %11s %6s   (%d rounds, %d files, %d MiB; ratio: migrate / all three)\n' \
    "" "rsync+sync ms" "rm -rf ms" "migrate ms" ratio "$rounds" "$((file_count + 1))" "$tree_mib"
  paste <(printf '%s\n' "${rsync_ns[@]}") <(printf '%s\n' "${remove_ns[@]}") \
    <(printf '%s\n' "${migrate_ns[@]}") | awk '
    function row(label, rsync, remove, migrate) {
      printf "%-7s %14.1f %10.1f %11.1f %6.2f\n", label, rsync / 1e6, remove / 1e6, migrate / 1e6,
             migrate / (rsync + remove)
    }
    {
      row("round " NR, $1, $2, $3)
      for (column = 1; column <= 3; column++) {
        if (NR == 1 || $column < best[column]) best[column] = $column
        sum[column] += $column
      }
    }
    END {
      row("best", best[1], best[2], best[3])
      row("mean", sum[1] / NR, sum[2] / NR, sum[3] / NR)
    }'
}

check_space
make_tree "${roots[source]}/$game"
expected=$(tree_summary "${roots[source]}/$game")
save_volumes
make_library "${roots[source]}/$game"
# Dropping the page cache needs root and disturbs the machine; a warm cache for all is fairer.
find "${roots[source]}/$game" -type f -exec cat {} + > /dev/null

rsync_ns=()
remove_ns=()
migrate_ns=()
here=source there=target
for ((round = 0; round < rounds; round++)); do
  time_plain_rsync "${roots[$here]}/$game"
  time_migrate "${roots[$here]}/$game" "$there" "${roots[$there]}/$game"
  read -r here there <<< "$there $here"
done
print_table
