# Shared by the training scripts that play matches (screen.sh, versus.sh,
# recipe.sh); sourced, with root set to the repository.

# match_folder WORK: the engine built, the match manager's modules in
# place, and WORK made the current folder with its own copy of the engine
# (./vorn), so that a rebuild during the games does not change it.
match_folder() {
    (cd "$root" && cmake -S . -B build > /dev/null && cmake --build build -j2 --target vorn > /dev/null)
    [ -d "$root/tools/match/node_modules/chessops" ] ||
        (cd "$root/tools/match" && npm install --no-audit --no-fund > /dev/null)
    mkdir -p "$1"
    cd "$1"
    cp "$root/build/vorn" vorn
}

# split_openings GAMES NAME: openings for GAMES games, walked fresh from
# the repository's gnuchess book into NAME.epd, half in NAME-a.epd and half
# in NAME-b.epd, one file for each of two matches side by side (each
# line played with both colours).
split_openings() {
    local quarter=$((($1 + 3) / 4))
    "$root/build/vorn" -hash 1 -mkopenings "$((2 * quarter))" "$2.epd" \
        "$root/tests/data/books/gnuchess-book.bin" > /dev/null
    head -n "$quarter" "$2.epd" > "$2-a.epd"
    tail -n +"$((quarter + 1))" "$2.epd" > "$2-b.epd"
}
