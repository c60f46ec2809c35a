#!/bin/bash
# The self-play pool: every position of Vorn's self-play, kept outside the
# repository as 40-byte training records (vorn -epd2bin), one file a run,
# with one manifest line a file. The trainer reads the whole pool or the
# files a filter names.
#
#   tools/training/pool.sh status                 counts by network, nodes and openings
#   tools/training/pool.sh grow MINUTES [N]       N generators (1) for MINUTES minutes, then collect
#   tools/training/pool.sh collect                runs in incoming/ (ended or cut off) into the pool
#   tools/training/pool.sh files [KEY=VALUE ...]  paths of the files whose manifest lines match
#   tools/training/pool.sh import DIR             another pool's files and manifest lines join this one
#   tools/training/pool.sh add-epd FILE KEY=VALUE...  self-play EPD (.epd or .epd.xz) made elsewhere joins
#   tools/training/pool.sh pause | resume         stops and restarts running generators (for timed matches)
#
# Where: VORN_POOL, default $HOME/vorn-pool. A missing pool is said and
# started anew.
#
# grow's settings (environment): NODES (500) nodes a move, RANDOM_PERMILLE
# (30) moves in a thousand replaced by a random legal one, FRC (0) per cent
# of the openings grown from Double-Chess960 starts, OPENINGS (20000)
# openings made fresh per generator from OPENING_BOOK (the repository's
# gnuchess book), NET (the built-in network) a network file to play with.
# Generators run at the lowest priority (nice 19), so that they take only
# what builds, tests and training leave of the cores; pause them for timed
# matches.
#
# Manifest (MANIFEST.txt): one line a file, words KEY=VALUE: file, net (the
# SHA-256 of the network that played), nodes, random, frc, openings,
# positions (records in the file), games, date, host. A file made on any
# machine with grow joins another pool with import: copy its run's .bin and
# MANIFEST.txt lines (or the whole pool folder) over and import that folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
pool=${VORN_POOL:-$HOME/vorn-pool}
manifest="$pool/MANIFEST.txt"
vorn="$root/build/vorn"

usage() {
    sed -n '7,13p' "$0" | sed 's/^#   //' >&2
    exit 2
}

ensure_pool() {
    if [ ! -d "$pool" ]; then
        echo "no pool at $pool: starting a new one" >&2
        mkdir -p "$pool"
    fi
    mkdir -p "$pool/incoming"
    touch "$manifest"
}

# One writer of the manifest at a time: two grows that end together would
# otherwise convert the same run at once and write its line twice.
lock_pool() {
    exec 9> "$pool/.lock"
    flock 9
}

build_engine() {
    (cd "$root" && cmake -S . -B build > /dev/null && cmake --build build -j2 --target vorn > /dev/null)
}

# hold STOP|CONT PID: stops or goes on with a generator; the pid is
# timeout's, the generator its child.
hold() {
    kill -"$1" "$2" 2> /dev/null || return 1
    pkill -"$1" -P "$2" || true
}

# paused_by MARK: true while the process that wrote the pause mark lives.
paused_by() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2> /dev/null; }

# field LINE KEY: the value of KEY=... in a manifest line.
field() { tr ' ' '\n' <<< "$1" | sed -n "s/^$2=//p" | head -1; }

# collect_run DIR: converts a run's EPD into a pool file and appends its
# manifest line; a run whose generator still runs is left alone.
collect_run() {
    local dir=$1
    [ -f "$dir/run.info" ] && [ -f "$dir/selfplay.epd" ] || return 0
    if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2> /dev/null; then
        echo "$(basename "$dir"): still running"
        return 0
    fi
    local name
    name="$(basename "$dir").bin"
    if grep -q "^file=$name " "$manifest"; then
        echo "$name is already in the pool"
        return 0
    fi
    # Positions whose score flatly contradicts the game's result are
    # dropped by the conversion, as for every training file.
    (cd "$dir" && rm -f selfplay.bin && "$vorn" -epd2bin selfplay.epd > convert.log)
    [ -s "$dir/selfplay.bin" ] || { echo "$(basename "$dir"): no positions"; return 0; }
    local positions games
    positions=$(($(stat -c %s "$dir/selfplay.bin") / 40))
    games=$(grep -c '^\[Event' "$dir/autogen.pgn" 2> /dev/null || echo 0)
    mv "$dir/selfplay.bin" "$pool/$name"
    echo "file=$name $(cat "$dir/run.info") positions=$positions games=$games" >> "$manifest"
    echo "$name: $positions positions of $games games"
    # The run's logs are kept; its data now lives in the pool file.
    rm -f "$dir/selfplay.epd" "$dir/autogen.pgn" "$dir/openings.epd" "$dir/vorn" "$dir/net.nn" "$dir/pid"
    mkdir -p "$pool/logs"
    mv "$dir" "$pool/logs/"
}

# The commands run as one block, read whole before it starts, so that the
# script may be edited (or checked out anew) while a long grow runs.
{
cmd=${1:-}
[ -n "$cmd" ] || usage
shift
case "$cmd" in
    status)
        ensure_pool
        awk '{
                for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
                key = "net " substr(f["net"], 1, 8) ", " f["nodes"] " nodes, " f["random"] "‰ random, " f["frc"] "% 960, " f["openings"]
                pos[key] += f["positions"]; games[key] += f["games"]; files[key]++
                total += f["positions"]
             }
             END {
                for (k in pos) printf "%12d positions %9d games %3d files  %s\n", pos[k], games[k], files[k], k
                printf "%12d positions in all\n", total
             }' "$manifest"
        for dir in "$pool"/incoming/*/; do
            [ -f "$dir/gen.log" ] || continue
            echo "running or to collect: $(basename "$dir"): $(grep '^games' "$dir/gen.log" | tail -1)"
        done
        ;;
    grow)
        [ $# -ge 1 ] && [[ "$1" =~ ^[0-9]+$ ]] || usage
        minutes=$1
        generators=${2:-1}
        ensure_pool
        build_engine
        nodes=${NODES:-500}
        random_permille=${RANDOM_PERMILLE:-30}
        frc=${FRC:-0}
        openings=${OPENINGS:-20000}
        book=${OPENING_BOOK:-$root/tests/data/books/gnuchess-book.bin}
        net=${NET:-$root/Source/eval/vorn.nn}
        net=$(cd "$(dirname "$net")" && pwd)/$(basename "$net")
        sha=$(sha256sum "$net" | cut -c1-64)
        host=$(hostname -s 2> /dev/null || echo host)
        stamp=$(date -u +%Y%m%d-%H%M%S)
        children=()
        for k in $(seq 1 "$generators"); do
            run="$pool/incoming/${sha:0:8}-n$nodes-f$frc-$stamp-$host-$k"
            mkdir -p "$run"
            # A copy of the engine: a rebuild during the run must not change it.
            cp "$vorn" "$run/vorn"
            cp "$net" "$run/net.nn"
            printf 'NN_File = %s\n' "$run/net.nn" > "$run/net.cfg"
            echo "net=$sha nodes=$nodes random=$random_permille frc=$frc openings=$(basename "$book"):$openings" \
                "date=$(date -u +%Y-%m-%d) host=$host" > "$run/run.info"
            (
                cd "$run"
                nice -n 19 ./vorn -cfg net.cfg -hash 1 -mkfrc "$frc" -mkopenings "$openings" openings.epd "$book" > openings.log 2>&1
                # Started under the pause lock: a pause that came while the
                # openings were made holds this generator from its start.
                exec 8> "$pool/.pause"
                flock 8
                nice -n 19 timeout "$((minutes * 60))" ./vorn -cfg net.cfg -n "$nodes" -genrandom "$random_permille" \
                    -gennoise 0 -gentraindata selfplay.epd 1000000000 openings.epd > gen.log 2>&1 8>&- &
                echo $! > pid
                paused_by "$pool/paused" && hold STOP "$!"
                flock -u 8
                exec 8>&-
                wait
                rm -f pid
            ) &
            children+=($!)
        done
        echo "growing the pool with $generators generator(s) for $minutes minutes: $pool/incoming"
        wait "${children[@]}"
        "$0" collect
        ;;
    collect)
        ensure_pool
        lock_pool
        for dir in "$pool"/incoming/*/; do
            [ -d "$dir" ] && collect_run "${dir%/}"
        done
        "$0" status | tail -1
        ;;
    files)
        ensure_pool
        while read -r line; do
            [ -n "$line" ] || continue
            ok=1
            for want in "$@"; do
                [ "$(field "$line" "${want%%=*}")" = "${want#*=}" ] || ok=0
            done
            name=$(field "$line" file)
            [ "$ok" = 1 ] && [ -f "$pool/$name" ] && echo "$pool/$name"
        done < "$manifest"
        ;;
    import)
        [ $# -eq 1 ] && [ -f "$1/MANIFEST.txt" ] || { echo "import needs a folder with a MANIFEST.txt" >&2; exit 2; }
        ensure_pool
        lock_pool
        while read -r line; do
            name=$(field "$line" file)
            [ -n "$name" ] || continue
            if grep -q "^file=$name " "$manifest"; then
                echo "$name: already in the pool"
            elif [ ! -f "$1/$name" ]; then
                echo "$name: named in the manifest but missing, not imported"
            elif [ $(($(stat -c %s "$1/$name") / 40)) != "$(field "$line" positions)" ]; then
                echo "$name: its size does not match its manifest line, not imported"
            else
                cp "$1/$name" "$pool/$name.part" && mv "$pool/$name.part" "$pool/$name"
                echo "$line" >> "$manifest"
                echo "$name: imported"
            fi
        done < "$1/MANIFEST.txt"
        ;;
    add-epd)
        # For self-play kept as EPD lines (the head start in shared/): the
        # words after the file are its manifest line's (net, nodes, random,
        # frc, openings, games, date, host); file and positions are added.
        [ $# -ge 2 ] && [ -f "$1" ] || { echo "add-epd needs an EPD file and its KEY=VALUE words" >&2; exit 2; }
        ensure_pool
        build_engine
        lock_pool
        source_file=$1
        shift
        name="$(basename "$source_file" .xz)"
        name="${name%.epd}.bin"
        if grep -q "^file=$name " "$manifest"; then
            echo "$name is already in the pool"
            exit 0
        fi
        tmp="$pool/incoming/add-$$"
        mkdir -p "$tmp"
        case "$source_file" in
            *.xz) xz -dc "$source_file" > "$tmp/data.epd" ;;
            *) cp "$source_file" "$tmp/data.epd" ;;
        esac
        (cd "$tmp" && "$vorn" -epd2bin data.epd > convert.log)
        mv "$tmp/data.bin" "$pool/$name"
        echo "file=$name $* positions=$(($(stat -c %s "$pool/$name") / 40))" >> "$manifest"
        rm -rf "$tmp"
        echo "$name: $(($(stat -c %s "$pool/$name") / 40)) positions added"
        ;;
    pause | resume)
        # The mark and the signals under one lock, which a grow also takes
        # to start a generator: one whose openings were still being made
        # when the pause came starts held. The mark names the process that
        # paused (a screen, a gate), so that one killed before it could
        # resume does not hold the generators of later grows.
        [ -d "$pool" ] || exit 0
        exec 8> "$pool/.pause"
        flock 8
        signal=STOP
        if [ "$cmd" = resume ]; then
            signal=CONT
            rm -f "$pool/paused"
        else
            echo "$PPID" > "$pool/paused"
        fi
        for p in "$pool"/incoming/*/pid; do
            [ -f "$p" ] || continue
            hold "$signal" "$(cat "$p")" && echo "$cmd: $(basename "$(dirname "$p")")"
        done
        true
        ;;
    *) usage ;;
esac
exit
}
