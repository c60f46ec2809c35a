/*
 * Counts leaves by depth-first make and unmake, testing generated moves with one legality snapshot
 * per node.
 */
#include "perft.h"
#include "makemove.h"
#include "movegen.h"

// Nodes this many plies above the leaves ask whether to stop.
constexpr int STOP_CHECK_DEPTH = 4;

uint64_t perft(Position& p, int depth, bool (*stop)()) {
    if (stop && depth >= STOP_CHECK_DEPTH && stop()) return 0;
    MoveEntry list[MAX_MOVES];
    gen_all(p, list);
    LegalityInfo li = legality_info(p);
    uint64_t n = 0;
    // Legal moves at the last ply are counted without being made; depth 0 is counted like depth 1.
    if (depth <= 1) {
        for (MoveEntry* e = list; e->move != MOVE_END; e++) n += is_legal_fast(p, li, *e);
        return n;
    }
    for (MoveEntry* e = list; e->move != MOVE_END; e++) {
        if (!is_legal_fast(p, li, *e)) continue;
        make_move(p, e->move);
        n += perft(p, depth - 1, stop);
        unmake_move(p);
    }
    return n;
}
