#!/bin/bash
# The network recipe as one command: a network of a chosen width trained
# from scratch on the self-play pool (resumed from its checkpoint when one
# is there), its node rate, the screen against the built-in network at a
# short time control and, for a network that passes, the gate at 10 s +
# 0.1 s. One line per step goes to the run's folder and to results.txt.
#
#   tools/training/recipe.sh NAME [WIDTH]
#
# The run lives in $VORN_TRAIN/NAME (default ~/vorn-train/NAME). Run the
# same command again to go on: a training cut off by MINUTES resumes from
# its checkpoint, a finished one goes straight to the screen.
#
# Settings (environment): GROW (0: minutes of pool growth on both cores
# before training), FILTER (pool files to train on, as pool.sh files
# takes it, e.g. "nodes=2000"; all files unless given), SAME_DATA (the
# NAME of an earlier run: train on exactly the files it trained on, as a
# width sweep wants, however the pool has grown since), BUCKETS (6),
# EPOCHS (30), EPOCH_SAMPLES (0: the whole pool an epoch), LR (0.001),
# LR_END (0.00001), WEIGHT_DECAY (0.01), RESULT_WEIGHT (0: the search
# score alone), RESULT_GAP (2: every record; at 0.5 those whose score and
# result lie that far apart are left out), BATCH
# (16384), MINUTES (0: no limit; else the training stops at the first epoch
# that ends past it, to go on next time), SCREEN_TC (3+0.03; none for no
# screen), GATE_GAMES (200; 0 for no gate), GATE_TC (10+0.1), OPPONENT
# (a network file that the node rate, the screen and the gate measure
# instead of the built-in network), THREADS (the trainer's, 2).
set -euo pipefail
if [ $# -lt 1 ] || [[ "$1" == -* ]]; then
    sed -n '7p' "$0" | sed 's/^#   //' >&2
    exit 2
fi
name=$1
width=${2:-256}
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
run="${VORN_TRAIN:-$HOME/vorn-train}/$name"
grow=${GROW:-0}
buckets=${BUCKETS:-6}
epochs=${EPOCHS:-30}
epoch_samples=${EPOCH_SAMPLES:-0}
lr=${LR:-0.001}
lr_end=${LR_END:-0.00001}
weight_decay=${WEIGHT_DECAY:-0.01}
result_weight=${RESULT_WEIGHT:-0}
result_gap=${RESULT_GAP:-2}
batch=${BATCH:-16384}
minutes=${MINUTES:-0}
screen_tc=${SCREEN_TC:-3+0.03}
gate_games=${GATE_GAMES:-200}
gate_tc=${GATE_TC:-10+0.1}
opponent_nn=
if [ -n "${OPPONENT:-}" ]; then
    [ -f "$OPPONENT" ] || { echo "no opponent network $OPPONENT" >&2; exit 2; }
    opponent_nn="$(realpath "$OPPONENT")"
    export OPPONENT="$opponent_nn"
fi

# The commands run as one block, read whole before it starts.
{
cd "$root"
cmake -S . -B build > /dev/null
cmake --build build -j2 --target vorn vorn-trainer > /dev/null
mkdir -p "$run"
say() { echo "$name: $*" | tee -a "$run/steps.txt" "$(dirname "$run")/results.txt"; }
# Timed runs (node rates, the gate's games) hold the pool's generators,
# and an exit on the way lets them go on.
hold_generators() {
    "$here/pool.sh" pause > /dev/null || true
    trap '"$here/pool.sh" resume > /dev/null || true' EXIT
}
release_generators() {
    "$here/pool.sh" resume > /dev/null || true
    trap - EXIT
}

if [ "$grow" -gt 0 ]; then
    "$here/pool.sh" grow "$grow" 2
fi

# 1. Training, from scratch or from the checkpoint.
# The files are fixed when a run starts (files.txt): a run resumed next
# session goes on with the data it started with, not the grown pool.
if [ ! -f "$run/files.txt" ]; then
    if [ -n "${SAME_DATA:-}" ]; then
        same="$(dirname "$run")/$SAME_DATA/files.txt"
        [ -f "$same" ] || { echo "no $same to take the data from" >&2; exit 1; }
        cp "$same" "$run/files.txt"
    else
        "$here/pool.sh" files ${FILTER:-} > "$run/files.txt"
    fi
fi
files=()
while read -r f; do files+=(--data "$f"); done < "$run/files.txt"
[ ${#files[@]} -gt 0 ] || { rm -f "$run/files.txt"; echo "no pool files to train on" >&2; exit 1; }
resume=()
[ -f "$run/net.ckpt" ] && resume=(--resume "$run/net.ckpt")
if [ ! -f "$run/trained" ]; then
    status=0
    "$root/build/vorn-trainer" "${files[@]}" --out "$run/net.nn" --width "$width" --buckets "$buckets" \
        --epochs "$epochs" --epoch-samples "$epoch_samples" --schedule cosine --lr "$lr" --lr-end "$lr_end" \
        --weight-decay "$weight_decay" --result-weight "$result_weight" --result-gap "$result_gap" --batch "$batch" --threads "${THREADS:-2}" \
        --checkpoint "$run/net.ckpt" --minutes "$minutes" "${resume[@]}" > >(tee -a "$run/train.log") || status=$?
    # Status 3: stopped at the time limit, with the checkpoint to go on from.
    if [ "$status" = 3 ]; then
        say "training stopped at the time limit; run the same command to go on"
        exit 0
    fi
    [ "$status" = 0 ] || { say "training failed (status $status)"; exit 1; }
    touch "$run/trained"
    say "trained: width $width, $buckets buckets, $epochs epochs, $(sed -n 's/^wrote .*, validation loss/validation loss/p' "$run/train.log" | tail -1)"
fi

# 2. Node rate beside the built-in network (or OPPONENT) and the hand-crafted evaluation.
printf 'NN_File = %s\n' "$run/net.nn" > "$run/net.cfg"
opponent=()
if [ -n "$opponent_nn" ]; then
    printf 'NN_File = %s\n' "$opponent_nn" > "$run/opponent.cfg"
    opponent=(-cfg "$run/opponent.cfg")
fi
rate() { "$root/build/vorn" "$@" -bench -d 12 2>&1 | sed -n 's/.*nps= \([0-9]*\).*/\1/p' | tail -1; }
hold_generators
say "node rate (-bench -d 12): $(rate -cfg "$run/net.cfg") against network $(rate "${opponent[@]}") and hand-crafted $(rate -use_hce)"
release_generators

# 3. Screen, then 4. gate.
if [ "$screen_tc" != none ]; then
    WORK="$run/screen" "$here/screen.sh" "$run/net.nn" "$screen_tc" | tail -3 > "$run/screen.txt"
    say "screen at $screen_tc: $(head -1 "$run/screen.txt")"
    head -1 "$run/screen.txt" | grep -q "pass$" || exit 0
fi
if [ "$gate_games" -gt 0 ]; then
    hold_generators
    mkdir -p "$run/gate"
    cd "$run/gate"
    source "$here/match_setup.sh"
    split_openings "$gate_games" gate
    for part in a b; do
        node "$root/tools/match/match.js" --engine1 "$root/build/vorn" --args1 "-cfg $run/net.cfg" \
            --engine2 "$root/build/vorn" --args2 "${opponent[*]}" --games "$((gate_games / 2))" --tc "$gate_tc" --hash 64 \
            --openings "gate-$part.epd" --pgn "gate-$part.pgn" > "gate-$part.log" 2>&1 &
    done
    wait
    node "$here/gate_result.js" gate-a.log gate-b.log > gate.txt
    say "gate at $gate_tc: $(head -1 gate.txt)"
fi
exit
}
