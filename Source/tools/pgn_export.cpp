/*
 * Writes games as PGN text. write_pgn_game sets a Position from the tags' FEN or the standard
 * start and writes the tag section. It then replays each move through is_legal, export_san and
 * make_move, so the SAN and move numbers come from the real position. LineWriter wraps the
 * movetext, and pgn_date fills the Date tag. Each call allocates its own GameHistory and frees it
 * before returning.
 */
#include "pgn_export.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "../position/history.h"
#include "../position/makemove.h"
#include "../position/movegen.h"
#include "../position/notation.h"
#include "../position/position.h"

namespace {

// Movetext lines are kept under 80 characters.
constexpr int PGN_LINE = 79;

struct LineWriter {
    FILE* f;
    int column = 0;
    void word(const char* w) {
        const int n = int(strlen(w));
        // Wraps only when the line is not empty. At column 75 a three-character word fits (75 + 1
        // + 3 = 79), but a four-character word gives 80 and starts a new line. A word longer than
        // the line is still written whole.
        if (column > 0 && column + 1 + n > PGN_LINE) {
            fputc('\n', f);
            column = 0;
        }
        if (column > 0) {
            fputc(' ', f);
            column++;
        }
        fputs(w, f);
        column += n;
    }
};

// Castling rights of a Chess960 start: a king or rook off its standard square.
bool chess960_rights(const Position& p) {
    // These are the standard rook squares in castle-bit order. Bits 0 and 1 pair with the king on
    // 4, and bits 2 and 3 with the king on 60. Any right whose rook or king is elsewhere marks
    // Chess960.
    const int rooks[4] = {7, 0, 63, 56};
    for (int i = 0; i < 4; i++)
        if ((p.castle & (1 << i)) && (p.castle_rook[i] != rooks[i] || p.king_sq[i / 2] != (i < 2 ? 4 : 60)))
            return true;
    return false;
}

}  // namespace

void pgn_date(char* out) {
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    // Eleven bytes hold "YYYY.MM.DD" and its terminator.
    strftime(out, 11, "%Y.%m.%d", &t);
}

bool write_pgn_game(FILE* f, const PgnTags& tags, const Move* moves, const char* const* comments, int n) {
    // calloc zeroes the history, so its depth starts at 0. The depth test in the loop keeps
    // make_move within MAX_HISTORY.
    auto* history = static_cast<GameHistory*>(calloc(1, sizeof(GameHistory)));
    if (!history) return false;
    Position p{};
    p.history = history;
    const bool from_start = !tags.start_fen[0];
    if (set_fen(p, from_start ? start_fen : tags.start_fen) != 0) {
        free(history);
        return false;
    }
    fprintf(f, "[Event \"%s\"]\n[Site \"%s\"]\n[Date \"%s\"]\n[Round \"%s\"]\n[White \"%s\"]\n[Black \"%s\"]\n"
               "[Result \"%s\"]\n",
            tags.event, tags.site, tags.date, tags.round, tags.white, tags.black, tags.result);
    if (chess960_rights(p)) fprintf(f, "[Variant \"Chess960\"]\n");
    if (!from_start) {
        // The tag holds all six fields; a four-field EPD start gets "0 1".
        int fields = 0;
        // Counts the starts of space-separated fields. For example, "8/8/8/8/8/8/8/K1k5 w - -" has
        // 4 fields, so " 0 1" is appended.
        for (const char* c = tags.start_fen; *c; c++)
            if (*c != ' ' && (c == tags.start_fen || c[-1] == ' ')) fields++;
        fprintf(f, "[SetUp \"1\"]\n[FEN \"%s%s\"]\n", tags.start_fen, fields == 4 ? " 0 1" : "");
    }
    fputc('\n', f);

    // The move number of the FEN's sixth field, 1 when it has none.
    int number = 1;
    if (!from_start) {
        const char* field = tags.start_fen;
        // Steps past five spaces to reach the sixth field. For a four-field start, field becomes
        // null and the number stays 1.
        for (int k = 0; k < 5 && field; k++) {
            field = strchr(field, ' ');
            if (field) field++;
        }
        if (field && atoi(field) > 0) number = atoi(field);
    }
    LineWriter out{f};
    bool legal = true;
    for (int i = 0; i < n && legal; i++) {
        const Move m = moves[i];
        // A zero move, an illegal move or a full history ends the movetext. The result token is
        // still written after it.
        if (!m || !is_legal(p, p.side, m) || p.history->depth >= MAX_HISTORY - 1) {
            legal = false;
            break;
        }
        char text[40];
        if (p.side == WHITE) {
            snprintf(text, sizeof text, "%d.", number);
            out.word(text);
        } else if (i == 0) {
            snprintf(text, sizeof text, "%d...", number);
            out.word(text);
        }
        export_san(p, m, text);
        out.word(text);
        if (comments && comments[i] && comments[i][0]) {
            char comment[64];
            snprintf(comment, sizeof comment, "{%s}", comments[i]);
            out.word(comment);
        }
        // The number goes up after Black's move, and it is tested before make_move changes the
        // side to move.
        if (p.side == BLACK) number++;
        make_move(p, m);
    }
    out.word(tags.result);
    fputs("\n\n", f);
    free(history);
    return legal;
}
