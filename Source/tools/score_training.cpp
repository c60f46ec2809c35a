// -scoretraindata: re-scores EPD training lines with a short search at
// the end of the line's principal variation.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "../position/attacks.h"
#include "../pyrrhic/tablebase.h"
#include "../search/hash.h"
#include "../search/search.h"
#include "../search/search_control.h"
#include "../search/strength.h"
#include "../search/game.h"
#include "tool_run.h"
#include "epd.h"
#include "training_data.h"
#include "training_tools.h"

namespace {

// Castling is a king move with flag bits, and it is ruled out before the board test. Otherwise a
// move counts as a capture when its target square is occupied or it is a pawn move onto the en
// passant square.
bool is_capture(const Position& p, Move m) {
    bool castle = (m & FLAG_MASK) && piece_type(p.board[move_from(m)]) == KING;
    if (castle) return false;
    return p.board[move_to(m)] != 0 || (piece_type(p.board[move_from(m)]) == PAWN && move_to(m) == p.ep_square);
}

}  // namespace

void score_train_data(const char* epd_in, const char* epd_out, const SearchLimits& level) {
    if (!strstr(epd_in, ".epd") || !strstr(epd_out, ".epd")) return;
    FILE* in = fopen(epd_in, "r");
    if (!in) return;
    FILE* out = fopen(epd_out, "w");
    if (!out) {
        fclose(in);
        return;
    }
    quiet_full_strength();
    // Shallow searches run without the table. Deeper ones keep it, but it is cleared before each
    // line so that one line's entries do not steer the next.
    if (level.max_depth < 3) hash_use = 0;
    auto* f = new EpdFields;
    char line[512];
    while (fgets(line, sizeof line, in) && !tool_stop.load(std::memory_order_relaxed)) {
        // Drops the rest of a line too long for the buffer, so that it is not read as a line of
        // its own.
        if (!strchr(line, '\n')) {
            int c;
            while ((c = fgetc(in)) != EOF && c != '\n') {
            }
        }
        if (line[0] == ' ' || line[0] == '#' || line[0] == ';') continue;
        // A line that does not parse, or whose FEN the game refuses, is echoed to stdout and left
        // out of the output.
        if (!parse_epd_line(line, *f) || !set_game_position(f->fen)) {
            fputs(line, stdout);
            continue;
        }
        clear_game_record();
        bool has_gr = f->gr[0] != 0;
        int ce = f->ce[0] ? atoi(f->ce) : 0;
        double gr = has_gr ? atof(f->gr) : 0.5;
        if (side_to_move_in_check(game_position())) continue;
        if (hash_use) clear_hash();

        // The line the short search finds leads to a quieter position.
        search_fixed(level, 2);
        Move line_moves[MAX_PLY + 2];
        int n = 0;
        // The PV is copied from index 1 and stops at the first zero move or at MAX_PLY.
        for (int i = 1; i <= MAX_PLY && search_result.pv[i]; i++) line_moves[n++] = search_result.pv[i];
        for (int i = 0; i < n; i++) {
            // The first PV move the position refuses ends the replay. ce and gr flip with each
            // move so they stay from the side to move's view: ce 120 and gr 1.0 become -120 and
            // 0.0 after one move.
            if (hash_move_problem(game_position(), line_moves[i]) != 0) break;
            play_game_move(line_moves[i]);
            ce = -ce;
            gr = 1 - gr;
        }
        if (side_to_move_in_check(game_position())) continue;
        search_fixed(level, -1);
        // The position is dropped unless the best move is quiet and quiescence gains at most 50
        // over the static value.
        if (!search_result.best_move || is_capture(game_position(), search_result.best_move)) continue;
        if (search_result.root_qscore - search_result.root_eval > 50) continue;
        int score = search_result.score;
        int tb = search_result.tb_result;
        // A tablebase verdict replaces the search score with 6000, -6000 or 0.
        if (tb != TB_NONE) score = tb == TB_WIN ? 6000 : tb == TB_LOSS ? -6000 : 0;
        // Lines whose static value and score differ by more than 0.3 in win probability are
        // skipped.
        if (std::fabs(score_to_probability(search_result.root_eval) - score_to_probability(score)) > 0.3) continue;
        char fen[128];
        get_fen(game_position(), fen, 0);
        if (!has_gr) {
            fprintf(out, "%s sc %d;\n", fen, score);
        } else {
            // A score whose probability lies 0.5 or more from the game result is dropped. For
            // example, gr 0 with a probability of 0.6 is dropped.
            if (std::fabs(score_to_probability(score) - gr) >= 0.5) continue;
            fprintf(out, "%s ce %d; sc %d; gr %0.1f;\n", fen, ce, score, gr);
        }
    }
    delete f;
    fclose(in);
    fclose(out);
}
