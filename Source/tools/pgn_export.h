// Games written as export PGN, which any PGN reader loads: the seven
// tags (with SetUp and FEN for a game from another position), numbered
// moves in standard SAN, comments and the result as tag and last token.
#pragma once
#include <cstdio>
#include "../position/types.h"

struct PgnTags {
    const char* event = "?";
    const char* site = "?";
    const char* date = "????.??.??";
    const char* round = "-";
    const char* white = "?";
    const char* black = "?";
    const char* result = "*";       // "1-0", "0-1", "1/2-1/2" or "*"
    const char* start_fen = "";     // empty for the standard start; Chess960 is told by its castling rights
};

// Writes the game of moves[0..n) from the tags' start position, each move
// followed by comments[i] in braces when given and not empty. Stops at the
// first move that is not legal there; false when the start position is
// refused or a move was not legal (what came before is written).
bool write_pgn_game(FILE* f, const PgnTags& tags, const Move* moves, const char* const* comments, int n);
// Today's date in the Date tag's form (room for 11 characters).
void pgn_date(char* out);
