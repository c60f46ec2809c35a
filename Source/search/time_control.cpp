#include "time_control.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "../eval/evaluate.h"
#include "../position/position.h"
#include "../pyrrhic/tablebase.h"
#include "../system/output.h"
#include "hash.h"
#include "search.h"
#include "search_control.h"
#include "search_tables.h"
#include "strength.h"

std::atomic<float> elapsed_now{0};
std::atomic<float> target_time{1.0f};
int64_t search_node_check = 0;

namespace {
double start_time = 0;
}  // namespace

float read_clock(bool reset) {
    double now = now_seconds();
    if (reset) {
        start_time = now;
        elapsed_now.store(0, std::memory_order_relaxed);
        return 0;
    }
    float e = float(now - start_time + 0.0001);
    elapsed_now.store(e, std::memory_order_relaxed);
    return e;
}

// Whether a helper that finished the published depth prefers another move
// with a clearly better score: a sign that the main line is not settled.
static bool helpers_disagree(int score, int margin) {
    int n = effective_threads();
    int depth = shared.depth;
    Move best = shared.best;
    for (int i = 1; i < n && i < MAX_THREADS; i++) {
        SearchThread* t = thread_table[i];
        if (!t || t->improvement_depth < depth || !t->best_move) continue;
        if (t->best_move != best && t->root_score >= score + margin) return true;
    }
    return false;
}

// The clock's shares of the remaining time. A sudden-death clock is
// spread as if this many moves were left; pondering earns a quarter more.
constexpr int SUDDEN_DEATH_MOVES = 28;
constexpr float PONDER_SHARE = 1.25f;
// Extra shares of the remaining time while the root is unsettled: failing
// low, failing high, or scores falling over two iterations; a best move
// that changed lately, and helpers that found a better move, add a little.
constexpr float FAIL_LOW_EXTRA = 0.20f, FAIL_HIGH_EXTRA = 0.04f, FALLING_EXTRA = 0.04f;
constexpr float CHANGED_EXTRA = 0.01f, HELPERS_EXTRA = 0.02f;
// A fall counts from this many centipawns (a sixteenth of the score when
// that is more).
constexpr int FALL_MARGIN = 20;
constexpr float MIN_TARGET_SECONDS = 0.005f;

void check_time() {
    const SearchLimits& L = shared.limits;
    const float elapsed = read_clock(false);
    const float clock = mover_clock(L), increment = L.increment;
    // The part of the increment a move may spend beyond its share.
    const float bonus = increment > 0 ? increment * clock / (2 * increment + clock) : 0.0f;
    const uint16_t state = load_state();
    const bool timed = (state & (STATE_NORMAL | STATE_FIXED)) != 0;
    const int depth = shared.main_depth;

    if (L.moves_per_control == CLOCK_PER_MOVE) {
        target_time.store(L.base_time, std::memory_order_relaxed);
        if (timed && depth > 1 && elapsed >= L.base_time + bonus) stop_search.store(1, std::memory_order_relaxed);
        return;
    }
    // A local: the main worker's throttle and the main thread both run this.
    int moves_left = L.moves_per_control == CLOCK_SUDDEN_DEATH ? SUDDEN_DEATH_MOVES : L.moves_to_go;
    // A move count of 0 would spend the whole clock on one move.
    if (moves_left < 1) moves_left = 1;

    const float remaining = clock - elapsed > 0 ? clock - elapsed : 0.0f;
    float share = 1.0f / float(moves_left + 1);
    if (L.ponder) share *= PONDER_SHARE;
    float target = share * remaining + bonus;
    if (!thread_table[0] || !timed || depth <= 1) {
        target_time.store(target, std::memory_order_relaxed);
        return;
    }

    const int score = shared.score;
    const int fall = std::abs(score) < 16 * (FALL_MARGIN + 1) ? FALL_MARGIN : std::abs(score) / 16;
    const int root_state = thread_table[0]->root_state;
    bool unstable = true;
    if (root_state == ROOT_FAILING_LOW) share += FAIL_LOW_EXTRA;
    else if (root_state == ROOT_FAILING_HIGH) share += FAIL_HIGH_EXTRA;
    else if (depth >= 4 && shared.depth_score[depth - 1] - score >= fall && shared.depth_score[depth - 2] - score >= fall)
        share += FALLING_EXTRA;
    else unstable = false;
    if (unstable && depth > 4 && shared.change_depth >= depth - 2) share += CHANGED_EXTRA;
    const float helpers = helpers_disagree(score, fall) ? HELPERS_EXTRA : 0.0f;

    target = remaining * (share + helpers) + bonus - float(L.move_overhead) * 0.001f;
    if (target < MIN_TARGET_SECONDS) target = MIN_TARGET_SECONDS;
    if (shared.root_tb_result != TB_NONE) target *= 0.5f;
    target_time.store(target, std::memory_order_relaxed);
    if (elapsed >= target || (shared.single_reply && depth > 5)) stop_search.store(1, std::memory_order_relaxed);
}

bool node_limits_reached(int64_t nodes, int iteration_depth) {
    const SearchLimits& l = shared.limits;
    return nodes >= l.max_nodes || (strength_node_budget > 0 && nodes >= strength_node_budget) ||
           iteration_depth >= l.stop_depth;
}

// The game's plies and the iteration's depth together stay this far
// inside the history's records, which the search's own moves fill too.
constexpr int HISTORY_SEARCH_LIMIT = 883;

bool iteration_limits_reached(int N, int score, int game_plies, int max_depth) {
    // A mate found ends the search, whether or not a go mate asked for one.
    const bool mate_found = score >= MATE - 1 - N || score < N - (MATE - 1);
    return mate_found || N >= max_depth || N + game_plies > HISTORY_SEARCH_LIMIT || N + 1 > MAX_PLY - 1;
}
