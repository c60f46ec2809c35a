#!/bin/bash
# Two networks against each other at a fixed number of nodes a move: the
# measure of which data (or which schedule) trains the better network when
# both have the same width and so the same speed. Time plays no part, so
# the pool's generators may go on beside it.
#
#   tools/training/versus.sh A.nn B.nn [GAMES] [NODES]
#
# GAMES (400) over openings made fresh from the repository's gnuchess book,
# every line with both colours, two matches side by side (one core each,
# Hash 16); NODES (8000) a move. Prints A's result against B, as
# gate_result.js gives it, as its last lines; logs and games in WORK
# (default /tmp/vorn-versus-A-B).
set -euo pipefail
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
    echo "usage: $0 A.nn B.nn [GAMES] [NODES]" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
net_a="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
net_b="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
games=${3:-400}
nodes=${4:-8000}
work=${WORK:-/tmp/vorn-versus-$(basename "$net_a" .nn)-$(basename "$net_b" .nn)}
source "$here/match_setup.sh"

match_folder "$work"
rm -f part-*
printf 'NN_File = %s\n' "$net_a" > a.cfg
printf 'NN_File = %s\n' "$net_b" > b.cfg
children=()
trap 'for p in "${children[@]}"; do kill "$p" 2> /dev/null || true; done' EXIT

split_openings "$games" part
for part in a b; do
    node "$root/tools/match/match.js" --engine1 "$work/vorn" --args1 "-cfg $work/a.cfg" \
        --engine2 "$work/vorn" --args2 "-cfg $work/b.cfg" --games "$((games / 2))" --nodes "$nodes" --hash 16 \
        --openings "part-$part.epd" --pgn "part-$part.pgn" > "part-$part.log" 2>&1 &
    children+=($!)
done
wait "${children[@]}"
children=()
node "$here/gate_result.js" part-a.log part-b.log | tee result.txt
