#include "go_command.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "../position/notation.h"
#include "input.h"

namespace {

// A new game's clock, for a go without one after a fixed-limit go.
constexpr float NEW_GAME_SECONDS = 60.0f;
// A clock of n moves a period, when movestogo says how many are left.
constexpr int16_t MOVES_PER_PERIOD = 40;
constexpr int MAX_MATE_MOVES = 30;

// The values of the words a go may carry; a word present with a missing or
// unreadable value reads as 0.
struct GoWords {
    bool wtime = false, btime = false, winc = false, binc = false, movestogo = false, depth = false,
         nodes = false, movetime = false, mate = false, infinite = false, ponder = false;
    double wtime_ms = 0, btime_ms = 0, winc_ms = 0, binc_ms = 0, movetime_ms = 0;
    long long movestogo_n = 0, depth_n = 0, nodes_n = 0, mate_n = 0;
    const char* searchmoves = nullptr;  // the text after the word, when given
};

GoWords read_words(const char* text) {
    GoWords w;
    char word[WORD_CHARS + 1], value[WORD_CHARS + 1];
    for (const char* s = take_word(text, word); word[0]; s = take_word(s, word)) {
        // Times in milliseconds, counts as whole numbers.
        auto milliseconds = [&](bool& seen, double& out) {
            seen = true;
            s = take_word(s, value);
            out = atof(value);
        };
        auto count = [&](bool& seen, long long& out) {
            seen = true;
            s = take_word(s, value);
            out = strtoll(value, nullptr, 10);
        };
        if (!strcmp(word, "wtime")) milliseconds(w.wtime, w.wtime_ms);
        else if (!strcmp(word, "btime")) milliseconds(w.btime, w.btime_ms);
        else if (!strcmp(word, "winc")) milliseconds(w.winc, w.winc_ms);
        else if (!strcmp(word, "binc")) milliseconds(w.binc, w.binc_ms);
        else if (!strcmp(word, "movestogo")) count(w.movestogo, w.movestogo_n);
        else if (!strcmp(word, "depth")) count(w.depth, w.depth_n);
        else if (!strcmp(word, "nodes")) count(w.nodes, w.nodes_n);
        else if (!strcmp(word, "movetime")) milliseconds(w.movetime, w.movetime_ms);
        else if (!strcmp(word, "mate")) count(w.mate, w.mate_n);
        else if (!strcmp(word, "infinite")) w.infinite = true;
        else if (!strcmp(word, "ponder")) w.ponder = true;
        else if (!strcmp(word, "searchmoves")) {
            // searchmoves closes the command: every word after it is a move.
            w.searchmoves = s;
            break;
        }
    }
    return w;
}

}  // namespace

GoCommand parse_go(const char* text, const GoContext& context) {
    const GoWords w = read_words(text);
    GoCommand go;
    SessionClock& c = go.clock;
    c = context.clock;
    SearchLimits& l = go.limits;
    int16_t max_depth = context.max_depth;
    int64_t max_nodes = context.max_nodes;

    // A go with a fixed limit (depth, nodes, movetime, infinite) set the
    // mover's clock to that limit's time; a go without a clock after it
    // plays on the new-game clock.
    const bool clock_was_fixed = c.moves_per_control == CLOCK_PER_MOVE;
    c.moves_per_control = CLOCK_SUDDEN_DEATH;
    const bool clock_given = w.wtime || w.btime;
    if (w.wtime) c.time_left[0] = float(std::max(0.0, w.wtime_ms / 1000.0));
    if (w.btime) c.time_left[1] = float(std::max(0.0, w.btime_ms / 1000.0));
    if (clock_was_fixed && !clock_given) {
        c.time_left[0] = c.time_left[1] = NEW_GAME_SECONDS;
        c.increment = 0;
    }
    // Only the mover's increment counts.
    if (w.winc && context.side == 0) c.increment = float(w.winc_ms / 1000.0);
    if (w.binc && context.side == 1) c.increment = float(w.binc_ms / 1000.0);
    // The limits below are applied in this order whatever the order of the
    // words: a later one overrides what an earlier one set.
    if (w.movestogo) {
        max_depth = MAX_SEARCH_DEPTH;
        c.moves_per_control = MOVES_PER_PERIOD;
        max_nodes = NO_NODE_LIMIT;
        c.moves_to_go = int16_t(std::clamp(w.movestogo_n, 0LL, 32767LL));
    }
    if (w.depth) {
        max_depth = int16_t(std::clamp(w.depth_n, 0LL, (long long)MAX_SEARCH_DEPTH));
        c.moves_per_control = CLOCK_PER_MOVE;
        c.base_time = UNLIMITED_SECONDS;
    }
    if (w.nodes) {
        max_nodes = std::max(w.nodes_n, 0LL);
        c.moves_per_control = CLOCK_PER_MOVE;
        c.base_time = UNLIMITED_SECONDS;
    }
    if (w.movetime) {
        c.moves_per_control = CLOCK_PER_MOVE;
        c.base_time = float(w.movetime_ms / 1000.0);
        c.increment = 0;
    }
    go.infinite = w.infinite;
    if (w.infinite) {
        max_depth = MAX_SEARCH_DEPTH;
        c.moves_per_control = CLOCK_PER_MOVE;
        max_nodes = NO_NODE_LIMIT;
        c.base_time = UNLIMITED_SECONDS;
        c.increment = 0;
    }
    // go mate N: search until a mate in N moves is proven. Without a clock
    // or depth of its own it has no time limit, and its depth is capped a
    // few plies past the mate's length so that a position without such a
    // mate still gets its answer.
    l.mate_moves = 0;
    if (w.mate) {
        l.mate_moves = int(std::clamp(w.mate_n, 1LL, (long long)MAX_MATE_MOVES));
        if (!clock_given && !w.movetime && !w.nodes) {
            c.moves_per_control = CLOCK_PER_MOVE;
            c.base_time = UNLIMITED_SECONDS;
            c.increment = 0;
        }
        if (!w.depth) max_depth = int16_t(std::min(MAX_SEARCH_DEPTH, 2 * l.mate_moves + 6));
    }
    // searchmoves: every word that names a legal move restricts the root
    // to those moves; none, no restriction.
    l.root_move_count = 0;
    if (w.searchmoves && context.position) {
        char word[WORD_CHARS + 1];
        for (const char* s = take_word(w.searchmoves, word); word[0]; s = take_word(s, word)) {
            const Move m = legal_move_from_text(*context.position, word);
            bool listed = false;
            for (int i = 0; i < l.root_move_count; i++) listed |= l.root_moves[i] == m;
            if (m && !listed && l.root_move_count < MAX_MOVES) l.root_moves[l.root_move_count++] = m;
        }
    }
    go.ponder = w.ponder;

    // The search's limits: the clock as it now stands for the mover.
    l.moves_per_control = c.moves_per_control;
    l.moves_to_go = c.moves_per_control > 1 ? c.moves_to_go : 0;
    l.base_time = c.base_time;
    l.time_left = c.time_left[context.side];
    l.increment = c.increment;
    l.move_overhead = context.move_overhead;
    l.ponder = context.ponder_option;
    l.max_nodes = max_nodes;
    l.node_check = context.node_check;
    l.max_depth = max_depth;
    l.stop_depth = context.stop_depth;
    return go;
}
