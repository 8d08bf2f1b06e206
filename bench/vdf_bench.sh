#!/usr/bin/env bash
# Parses and writes back a generated shortcuts.vdf of SHORTCUTS shortcuts (default 10000, about
# 4.5 MB) with this program's codec and, in the same run, with Debian's python3-vdf
# (binary_loads + binary_dumps). Both results must equal the input byte for byte. Each time is
# the best of RUNS (default 5) in processor time, so that other work on a shared machine does not
# count; the ratio compares the two in-memory round trips. The file round trip (read, then the
# crash-safe write with its flush to disk) is shown beside them.
set -euo pipefail

tool=$(realpath "${1:-build/vdf_roundtrip}")
here=$(dirname "$0")
shortcuts=${SHORTCUTS:-10000}
runs=${RUNS:-5}
# Debian's module is installed for Debian's interpreter, whatever else PATH may offer first.
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" "$here/vdf_bench_peer.py" generate "$work/shortcuts.vdf" "$shortcuts"
ours=$("$tool" "$work/shortcuts.vdf" "$work/ours.vdf" "$runs")
read -r codec_ms file_ms <<< "$ours"
peer_ms=$("$python" "$here/vdf_bench_peer.py" roundtrip \
  "$work/shortcuts.vdf" "$work/peer.vdf" "$runs")

for output in ours peer; do
  if ! cmp -s "$work/shortcuts.vdf" "$work/$output.vdf"; then
    echo "the $output round trip changed the file's bytes" >&2
    exit 1
  fi
done

bytes=$(stat -c %s "$work/shortcuts.vdf")
printf '%9s %9s %10s %12s %9s %7s   (best of %d runs; byte-identical; target ratio >= 20)\n' \
  shortcuts bytes "codec ms" "python3-vdf" "file ms" ratio "$runs"
awk -v n="$shortcuts" -v bytes="$bytes" -v codec="$codec_ms" -v peer="$peer_ms" -v file="$file_ms" \
  'BEGIN { printf "%9d %9d %10.2f %12.2f %9.2f %7.1f\n", n, bytes, codec, peer, file,
           peer / codec }'
