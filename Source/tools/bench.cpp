/*
 * Runs the fixed benchmark. For each of the twenty positions it sets the game position, clears the
 * game record and the hash table, searches to a fixed limit, and then reads nodes, elapsed time
 * and depth from search_result. Those figures are summed into a closing report of the totals,
 * speed, average depth, evaluation kind, hash size and thread count. Clearing before each search
 * keeps every position's figures independent of the one before.
 */
#include "bench.h"
#include "../search/hash.h"
#include "../search/search_control.h"
#include "../search/game.h"
#include "../search/search_options.h"
#include "../eval/evaluate.h"
#include "../system/output.h"

namespace {

const char* const bench_positions[20] = {
    "r1bqkb1r/pp1ppppp/2n2n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R b KQkq -",
    "1n5k/3q3p/pp1p2pB/5r2/1PP1Qp2/P6P/6P1/2R3K1 w - -",
    "1r1qbr1k/4bp1p/p3p2Q/3pP3/2pP4/P1N1PN2/1PR2RP1/6K1 b - -",
    "2r1q2k/7p/p1np1P1P/8/1pP2R2/8/PP1Q4/R1KN2r1 b - -",
    "r2r2k1/5pp1/2bPp3/p1N4p/1qQ5/2P2P2/BP4PP/1K1R4 b - -",
    "5r1k/5rp1/p1n1p1qp/2P1p3/P7/4QN1P/5PP1/2R1R2K w - -",
    "2r3k1/1pq1b1p1/p1b1pr1p/8/PP2pP2/2P1B3/4B1PP/RQR4K w - -",
    "1r3b2/3R2pk/6q1/3Q1p2/p6P/4B2P/1P3P1K/8 w - -",
    "r2r2k1/6bp/1P2q1p1/4pp2/p1N5/2Q5/PPR3PP/4R2K b - -",
    "2r1q2k/7p/p1np1P1P/8/1pP2R2/8/PP1Q4/R1KN2r1 b - -",
    "r1bq1r1k/p1pnbpp1/1p2p3/6p1/3PB3/5N2/PPPQ1PPP/2KR3R w - - ",
    "r1b2rk1/1p1nbppp/pq1p4/3B4/P2NP3/2N1p3/1PP3PP/R2Q1R1K w - -",
    "r3r1kb/1npb1p1p/2q2np1/4p1B1/ppP1P2Q/1P2RNNP/P1B2PP1/3R2K1 w - -",
    "r2qk2r/1pp2ppp/p1pbbn2/8/3PP3/5N2/PP3PPP/RNBQR1K1 b kq -",
    "3q1r1k/1b3ppp/p1n5/1p1pPB2/2rP4/P6N/1P2Q1PP/R4RK1 w - -",
    "r1b1k2r/1p1pppb1/p5pp/3P4/q2p1B2/3P1Q2/PPP2PPP/R3R1K1 w kq -",
    "R4bk1/2Bbp2p/2p2pp1/1rPp4/3P4/4P2P/4BPPK/1q1Q4 w - -",
    "r2q1rk1/5ppp/3b4/1nnP2P1/1Q3BbP/Pp4N1/1P4B1/1KN2R1R b - -",
    "r7/5pk1/5p2/2p5/pp6/1P1B1KPN/P6P/8 b - -",
    "r2q3r/1p1bbQ2/4p1Bk/3pP3/1n1P1P1p/pP6/Pn4PP/R1B1R1K1 w - -",
};

}  // namespace

void run_benchmark(bool threaded, const SearchLimits& level, const char* engine_name) {
    // Without a depth of its own the bench searches to depth 17.
    SearchLimits limits = level;
    // MAX_SEARCH_DEPTH marks a command line that set no depth. Only in that case are depth 17 and
    // a base_time of 999 filled in.
    if (limits.max_depth == MAX_SEARCH_DEPTH) {
        limits.max_depth = 17;
        limits.base_time = 999.0f;
    }
    // Search lines stay silent for the benchmark, so only the per-position and summary lines are
    // printed.
    output_mode.noise = SILENT_NOISE;
    engine_printf("%s running benchmark using %d threads", engine_name, int(search_options.threads));
    // time_sum starts at 0.01 rather than 0, so the nps division further down never divides by
    // zero, even if every search reports no elapsed time.
    double time_sum = 0.01, node_sum = 0, depth_sum = 0;
    for (int i = 0; i < 20; i++) {
        set_game_position(bench_positions[i]);
        clear_game_record();
        clear_hash();
        start_search(STATE_FIXED, threaded, limits);
        // search_result is read only after store_state(0) has run following the search.
        store_state(0);
        node_sum += double(search_result.nodes);
        time_sum += search_result.elapsed;
        depth_sum += search_result.depth;
        engine_printf("pos %2d: %6.2f seconds", i, double(search_result.elapsed));
    }
    engine_printf("total time= %0.2f seconds, nodes= %.0f, nps= %.0f", time_sum, node_sum, node_sum / time_sum);
    // 0.05 is one twentieth, the mean over the twenty positions; for example, a depth_sum of 340
    // prints 17.0.
    engine_printf("avg depth= %0.1f plies", depth_sum * 0.05);
    // What the figures were measured with, so that runs can be compared.
    engine_printf("evaluation= %s, hash= %d MB, threads= %d", eval_options.use_nn ? "network" : "hand-crafted",
                  int((hash_entry_count() * 16) >> 20), int(search_options.threads));
}
