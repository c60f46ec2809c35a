/*
 * Keeps the per-worker block table and lock; copy_root readies a block from the game block, and
 * the rest clear evaluation caches or per-search counters.
 */
#include "thread.h"
#include <cstring>

SearchThread* thread_table[MAX_THREADS];
SpinLock search_lock;

void setup_move_lists(SearchThread& t) {
    for (int i = 0; i < MAX_PLY + 2; i++) t.plies[i].moves = t.plies[i].current = t.plies[i].end = t.move_buffer[i];
}

void copy_root(SearchThread& t, const SearchThread& from) {
    t.pos = from.pos;
    // The copied position still points at the source block; re-pointing it makes its moves land in
    // this block's history.
    attach_position(t);
    int n = from.game.depth;
    if (n < 0) n = 0;
    // A negative or oversized depth copies between zero and MAX_HISTORY records.
    if (n > MAX_HISTORY) n = MAX_HISTORY;
    memcpy(t.game.records, from.game.records, sizeof(UndoRecord) * n);
    t.game.depth = int16_t(n);
    t.game.last_move = from.game.last_move;
    t.game.ply = 1;
    t.nodes = 0;
    memset(&t.plies[0], 0, sizeof t.plies[0]);
    setup_move_lists(t);
}

void clear_evaluation_caches() {
    for (SearchThread* t : thread_table)
        if (t) {
            memset(static_cast<void*>(t->eval.cache), 0, sizeof t->eval.cache);
            memset(static_cast<void*>(t->eval.pawn_cache), 0, sizeof t->eval.pawn_cache);
        }
}

void reset_worker_counters(SearchThread& t) {
    t.nodes = 0;
    t.tb_hits = 0;
    t.hash_probes = 0;
    t.hash_hits = 0;
    t.iteration_depth = 0;
    t.improvement_depth = 0;
    t.best_move = 0;
}
