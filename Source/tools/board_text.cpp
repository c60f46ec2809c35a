/*
 * Turns boards into text. board_to_fen writes the first four FEN fields from a raw array of piece
 * codes, and print_board prints a Position's full FEN, a drawn board and the side to move as one
 * engine_print call.
 */
#include "board_text.h"
#include <cstring>
#include "../position/position.h"
#include "../system/output.h"
#include <cstdio>
#include "../position/types.h"

void board_to_fen(const uint8_t codes[64], int side, int castle, int ep, char* out) {
    int n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int code = codes[square_of(file, rank)];
            int type = piece_type(code);
            // Any code outside PAWN..KING, or above 15, extends the current run of empty squares.
            // The run is written as a digit before the next piece or at the end of the rank.
            if (type < PAWN || type > KING || code > 15) {
                empty++;
                continue;
            }
            if (empty) out[n++] = char('0' + empty), empty = 0;
            out[n++] = piece_letters[piece_colour(code) ? 7 + type : type];
        }
        if (empty) out[n++] = char('0' + empty);
        if (rank) out[n++] = '/';
    }
    out[n++] = ' ';
    out[n++] = side ? 'b' : 'w';
    out[n++] = ' ';
    const char* rights = "KQkq";
    int any = 0;
    // Bit b selects rights[b]; for example, castle 5 (bits 1 and 4) writes "Kk".
    for (int b = 0; b < 4; b++)
        if (castle & (1 << b)) out[n++] = rights[b], any = 1;
    if (!any) out[n++] = '-';
    out[n++] = ' ';
    // Any ep outside 0..63, such as 64, writes '-'.
    if (ep >= 0 && ep < 64) {
        out[n++] = square_names[ep][0];
        out[n++] = square_names[ep][1];
    } else {
        out[n++] = '-';
    }
    out[n] = 0;
}

void print_board(const Position& p) {
    char text[512];
    get_fen(p, text, 0);
    char* o = text + strlen(text);
    *o++ = '\n';
    // Each rank adds 17 characters (a space and a symbol per square, then a newline): 136 in all,
    // after the FEN and before the colour line.
    for (int rank = 7; rank >= 0; rank--) {
        for (int file = 0; file < 8; file++) {
            int code = p.board[square_of(file, rank)];
            *o++ = ' ';
            if (code) *o++ = piece_letters[piece_colour(code) ? 7 + piece_type(code) : piece_type(code)];
            else *o++ = (rank & 1) == (file & 1) ? '+' : '-';
        }
        *o++ = '\n';
    }
    strcpy(o, p.side == WHITE ? "white\n" : "black\n");
    engine_print(text);
}
