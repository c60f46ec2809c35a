#!/bin/bash
# A candidate network against the built-in one at a time control, as a
# sequential test (SPRT): the cheap screen of a width sweep, where a
# narrower network's speed counts (a test at fixed nodes would hide it).
#
#   tools/training/screen.sh CANDIDATE.nn [TC]
#
# TC is the time control (3+0.03 unless given). Rounds of BATCH games
# (100), two matches side by side (one core each, 1 thread, Hash 16), over
# openings made fresh each round from the repository's gnuchess book,
# every line with both colours, until the test between Elo E0 and E1
# (SPRT=0,10) decides or MAX games (2000) are played (undecided then).
# OPPONENT names another network file to play instead of the built-in one
# (a width sweep keeps one reference while the built-in network changes).
# The pool's self-play generators are paused while the games run.
# Logs and games in WORK (default /tmp/vorn-screen-NAME); the verdict is
# the last line printed and screen.txt there.
set -euo pipefail
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 CANDIDATE.nn [TC]" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
candidate="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
tc=${2:-3+0.03}
sprt=${SPRT:-0,10}
batch=${BATCH:-100}
max=${MAX:-2000}
name=$(basename "$candidate" .nn)
opponent_nn=
if [ -n "${OPPONENT:-}" ]; then
    [ -f "$OPPONENT" ] || { echo "no opponent network $OPPONENT" >&2; exit 2; }
    opponent_nn="$(cd "$(dirname "$OPPONENT")" && pwd)/$(basename "$OPPONENT")"
fi
work=${WORK:-/tmp/vorn-screen-$name}
source "$here/match_setup.sh"

match_folder "$work"
rm -f round*
printf 'NN_File = %s\n' "$candidate" > candidate.cfg
opponent=()
if [ -n "$opponent_nn" ]; then
    printf 'NN_File = %s\n' "$opponent_nn" > opponent.cfg
    opponent=(--args2 "-cfg $work/opponent.cfg")
fi
children=()
finish() {
    for p in "${children[@]}"; do kill "$p" 2> /dev/null || true; done
    "$here/pool.sh" resume > /dev/null 2>&1 || true
}
trap finish EXIT
"$here/pool.sh" pause > /dev/null 2>&1 || true

played=0
round=0
while :; do
    round=$((round + 1))
    split_openings "$batch" "round$round"
    for part in a b; do
        node "$root/tools/match/match.js" --engine1 "$work/vorn" --args1 "-cfg $work/candidate.cfg" \
            --engine2 "$work/vorn" "${opponent[@]}" --games "$((batch / 2))" --tc "$tc" --hash 16 \
            --openings "round$round-$part.epd" --pgn "round$round-$part.pgn" > "round$round-$part.log" 2>&1 &
        children+=($!)
    done
    wait "${children[@]}"
    children=()
    played=$((played + batch))
    node "$here/gate_result.js" --sprt "$sprt" round*-a.log round*-b.log > screen.txt
    echo "$name at $tc after $played games: $(head -1 screen.txt)"
    head -1 screen.txt | grep -q "continue$" || break
    if [ "$played" -ge "$max" ]; then
        sed -i '1s/continue$/fail (undecided)/' screen.txt
        break
    fi
done
cat screen.txt
