#!/usr/bin/env bash
# Whole-command timings: runs each command RUNS times in a throw-away home with VOLUMES local
# volumes and prints the mean wall time per run.
set -euo pipefail

program=$(realpath "${1:-build/tarnwick-storage}")
runs=${RUNS:-50}
volumes=${VOLUMES:-8}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_CONFIG_HOME

entries=()
for ((index = 0; index < volumes; index++)); do
  mkdir -p "$home/volume-$index/Games"
  entries+=("{\"id\": \"v$index\", \"kind\": \"local\", \"root\": \"$home/volume-$index/Games\"}")
done
input="[$(IFS=,; echo "${entries[*]}")]"

time_command() {
  local label=$1; shift
  local start end
  start=$(date +%s%N)
  for ((run = 0; run < runs; run++)); do "$@" > /dev/null; done
  end=$(date +%s%N)
  awk -v label="$label" -v ns=$((end - start)) -v runs="$runs" -v volumes="$volumes" \
    'BEGIN { printf "%-28s %8.2f ms per run (%d runs, %d volumes)\n", label, ns / runs / 1e6, runs, volumes }'
}

time_command "volumes save" sh -c "printf '%s' '$input' | '$program' volumes save"
time_command "volumes list" "$program" volumes list
