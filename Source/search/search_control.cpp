#include "search_control.h"
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>
#include "../eval/evaluate.h"
#include "../eval/network.h"
#include "../position/position.h"
#include "../pyrrhic/tablebase.h"
#include "../system/output.h"
#include "hash.h"
#include "search.h"
#include "search_tables.h"
#include "strength.h"
#include "thread.h"
#include "time_control.h"

SearchResult search_result;
SearchOptions search_options = DEFAULT_SEARCH_OPTIONS;
std::atomic<uint16_t> search_state{0};
std::atomic<uint8_t> stop_search{0};

static SearchHost host;

void set_search_host(const SearchHost& h) { host = h; }
const SearchHost& search_host() { return host; }

bool root_move_allowed(const SearchLimits& r, Move m) {
    if (r.root_move_count == 0) return true;
    for (int i = 0; i < r.root_move_count; i++)
        if (r.root_moves[i] == m) return true;
    return false;
}

// Blocks are made on the thread that starts the search, before any worker
// runs, so that the workers only ever read the table of blocks.
static SearchThread* allocate_block(int index) {
    SearchThread* t = thread_table[index];
    if (t) return t;
    t = static_cast<SearchThread*>(calloc(1, sizeof(SearchThread)));
    if (!t) return nullptr;
    t->index = int16_t(index);
    search_lock.lock();
    t->seed = uint32_t(now_seconds() * 1e9) ^ uint32_t(index * 2654435761u);
    thread_table[index] = t;
    search_lock.unlock();
    return t;
}

int prepare_thread(int index) {
    if (index < 0 || index >= MAX_THREADS) return -1;
    SearchThread* t = allocate_block(index);
    if (!t) return -1;
    // A helper whose network buffers cannot be had stays out of the search
    // rather than search with no evaluation.
    if (index > 0 && eval_options.use_nn == 1 && network_loaded() && !network_state_ready(t->eval)) return -1;
    copy_root(*t, *host.game);
    t->index = int16_t(index);
    t->game.ply = 1;
    for (Move& m : t->pv) m = 0;
    return 0;
}

// Everything a search needs reset or rebuilt before it starts: the clock,
// the tables, the shared result, the table's age, the evaluation's
// per-search values, the workers' counters, the target time and the
// strength limit.
static void setup_search() {
    read_clock(true);
    build_search_tables();

    stop_search.store(0, std::memory_order_relaxed);
    shared.main_depth = 0;
    shared.depth = 0;
    shared.score = 0;
    shared.best = 0;
    shared.change_depth = 0;
    shared.single_reply = false;
    shared.root_tb_result = TB_NONE;
    shared.iteration_time = 0;
    shared.iteration_depth = 0;
    for (Move& m : shared.pv) m = 0;
    for (int i = 0; i < MAX_PLY + 2; i++) {
        shared.depth_score[i] = int16_t(SCORE_NONE);
        shared.depth_move[i] = 0;
        shared.nodes_per_depth[i] = 0;
    }
    SearchThread& g = *search_host().game;
    g.game.ply = 1;

    new_search_age();

    g.seed = g.seed * 1664525u + 1013904223u;
    eval_seed = g.seed;
    root_side = g.pos.side;
    game_plies = g.game.depth;
    contempt_on = !(load_state() & STATE_FIXED);

    // The one reset of the workers' counters: blocks made later for this
    // search start at zero.
    for (SearchThread* t : thread_table)
        if (t) reset_worker_counters(*t);
    check_time();
    // The strength limit spreads its nodes over the time the move is
    // expected to take, less what the clock loses to the move overhead;
    // depth, node and infinite searches have none.
    const float expected = target_time.load(std::memory_order_relaxed);
    const float usable = std::max(0.005f, expected - float(shared.limits.move_overhead) * 0.001f);
    if (set_strength(expected < 1e6f ? usable : 0.0f) && output_mode.noise < SILENT_NOISE)
        engine_printf("info string UCI_Elo %d is beyond this machine: playing at full strength",
                      int(search_options.elo));
    search_node_check = std::min(shared.limits.node_check, shared.limits.max_nodes);
    if (strength_node_budget > 0) search_node_check = std::min(search_node_check, strength_node_budget);

    if (output_mode.noise < SILENT_NOISE && (!output_mode.uci_mode || logging_on())) {
        char fen[128];
        get_fen(g.pos, fen, 1);
        engine_printf("info string fen %s", fen);
        engine_printf("info string clock= %0.2f, target_time= %0.3f", double(mover_clock(shared.limits)),
                      double(target_time.load(std::memory_order_relaxed)));
    }
}

namespace {

std::thread helpers[MAX_THREADS];

void main_worker() {
    if (prepare_thread(0) < 0) exit(255);
    root_search(0);
    add_state(STATE_RESULT_READY);
}

void helper_worker(int index) {
    if (!thread_table[index] || prepare_thread(index) < 0) return;
    root_search(index);
}

void collect_result() {
    search_result.best_move = shared.pv[1];
    search_result.ponder_move = search_result.best_move ? shared.pv[2] : 0;
    search_result.score = int16_t(shared.score);
    int d = shared.depth;
    search_result.depth = uint8_t(d < 0 ? 0 : d > 255 ? 255 : d);
    search_result.elapsed = read_clock(false);
    search_result.nodes = sum_counters().nodes;
    search_result.tb_result = shared.root_tb_result;
    for (int i = 0; i < MAX_PLY + 2; i++) search_result.pv[i] = shared.pv[i];
}

}  // namespace

void start_search(uint16_t state, bool threaded, const SearchLimits& limits) {
    shared.limits = limits;
    store_state(state);
    setup_search();
    int threads = std::min(effective_threads(), MAX_THREADS);
    // A limited strength is the main worker's nodes: helpers would add to
    // it unmeasured.
    if (throttle_on.load(std::memory_order_relaxed) || strength_node_budget > 0) threads = 1;

    std::thread main_thread;
    if (threaded) {
        if (!allocate_block(0)) exit(255);
        // A block that cannot be had leaves its worker out of the search.
        for (int i = 1; i < threads; i++)
            if (!allocate_block(i)) threads = i;
        try {
            main_thread = std::thread(main_worker);
        } catch (...) {
            // No worker thread to be had: search on this thread instead, so
            // the protocol loop still gets its result.
            engine_print("info string cannot start a search thread, searching without one");
            threaded = false;
        }
    }
    if (!threaded) {
        if (prepare_thread(0) < 0) exit(255);
        root_search(0);
    } else {
        while (shared.main_depth < 1 && !stop_search.load(std::memory_order_relaxed)) sleep_ms(0);
        int started = 1;
        for (int i = 1; i < threads; i++, started++) {
            try {
                helpers[i] = std::thread(helper_worker, i);
            } catch (...) {
                // The search goes on with the threads it has.
                static bool said = false;
                if (!said) engine_printf("info string only %d of %d search threads could be started", started, threads);
                said = true;
                break;
            }
        }
        while (!(host.quitting && host.quitting())) {
            check_time();
            if (load_state() & STATE_RESULT_READY) break;
            if (!(load_state() & STATE_STOP_REQUESTED) && host.poll_input) host.poll_input();
            sleep_ms(1);
        }
        stop_search.store(1, std::memory_order_relaxed);
        for (int i = 1; i < started; i++)
            if (helpers[i].joinable()) helpers[i].join();
        if (main_thread.joinable()) main_thread.join();
        print_info(0, 1, shared.depth, shared.score, shared.pv, ScoreBound(int(shared.bound)));
    }
    add_state(STATE_RESULT_READY);
    collect_result();
}
