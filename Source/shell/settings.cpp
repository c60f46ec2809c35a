/*
 * Holds the shell's global settings and moves them to and from the other option records.
 * current_settings bundles the live settings, the search, evaluation and tablebase options and the
 * output noise into one value, and restore_settings writes each part back in place.
 * set_default_settings resets all of these globals together with the protocol mode, the speed
 * target and the search flags, then brings the notation in step. apply_level turns the level and
 * one side's clock into search limits.
 */
#include "settings.h"
#include <cstring>
#include "../position/notation.h"
#include "../search/search_control.h"
#include "../search/strength.h"

EngineSettings settings;
SavedSettings saved_settings;

SavedSettings current_settings() {
    return {settings, search_options, eval_options, tb_options, output_mode.noise};
}

void restore_settings(const SavedSettings& saved) {
    settings = saved.shell;
    search_options = saved.search;
    eval_options = saved.eval;
    tb_options = saved.tb;
    output_mode.noise = saved.noise;
}

void apply_level(const EngineSettings& s, int side, int game_ply, SearchLimits& l) {
    l.moves_per_control = s.level.moves_per_control;
    l.moves_to_go = 0;
    if (s.level.moves_per_control > 1) {
        // The protocol says how many moves are left in the period; the
        // console counts them from the game's plies.
        const int c = s.level.moves_per_control, n = game_ply;
        // With c = 40 and game_ply 79, 40 * (79 / 80 + 1) - 79 / 2 = 40 - 39 = 1 move left; at ply
        // 80 it is 40 * 2 - 40 = 40, a new period. The int16_t cast keeps the field's type.
        l.moves_to_go = output_mode.uci_mode ? s.level.moves_to_go : int16_t(c * (n / (2 * c) + 1) - n / 2);
    }
    l.base_time = s.level.base_time;
    // side indexes the two-entry clock, so it must be 0 or 1.
    l.time_left = s.clock[side];
    l.increment = s.level.increment;
    l.move_overhead = s.move_overhead;
    l.ponder = s.ponder != 0;
    l.max_nodes = s.level.max_nodes;
    l.node_check = s.level.node_check;
    l.max_depth = s.level.max_depth;
    l.stop_depth = s.level.stop_depth;
}

SearchLimits level_limits(const EngineSettings& s, int side, int game_ply) {
    SearchLimits l;
    apply_level(s, side, game_ply, l);
    return l;
}

void set_default_settings() {
    EngineSettings& s = settings;
    // Value-initialising zeroes every field first; the assignments below state the defaults
    // explicitly, some of them zero again.
    s = EngineSettings{};
    s.quit_requested = 0;
    s.analysis_debug = 0;
    s.train_weight = 0.0f;
    s.level.node_check = NO_NODE_LIMIT;
    s.level.max_nodes = NO_NODE_LIMIT;
    s.level.stop_depth = 80;
    s.level.max_depth = 80;
    s.level.moves_per_control = 1;
    s.level.moves_to_go = 0;
    s.level.base_time = 5.0f;
    s.level.increment = 0.0f;
    s.clock[0] = s.clock[1] = 5.0f;
    s.hash_mb = 64;
    s.move_overhead = 50;
    s.ponder = 0;
    s.chess960 = 0;
    s.show_wdl = 0;
    s.opponent_elo = 0;
    s.log = 0;
    s.own_book = 1;
    s.book_variety = 25;
    s.book_depth = 24;
    s.book2_depth = 0;
    strcpy(s.nn_file, "embedded");
    s.config_file[0] = 0;
    strcpy(s.book_file, "vorn_book.bin");
    s.book2_file[0] = 0;
    s.syzygy_path[0] = 0;

    // The Elo stays 0 until the calibration or the user sets it.
    search_options = DEFAULT_SEARCH_OPTIONS;
    eval_options = DEFAULT_EVAL_OPTIONS;
    tb_options = DEFAULT_TB_OPTIONS;
    // The whole output record is reset here, its protocol mode included, which restore_settings
    // leaves untouched.
    output_mode = {1, 0.0f};
    target_nps = 0;
    search_state.store(0, std::memory_order_relaxed);
    stop_search.store(0, std::memory_order_relaxed);
    // Called last, so the notation follows the chess960 and protocol values just reset.
    sync_notation_style();
}

void sync_notation_style() {
    // Written only on a change: the workers read the style while they
    // print, and every input line (isready during a search) comes here.
    const bool chess960 = settings.chess960 != 0, protocol = output_mode.uci_mode != 0;
    if (notation_style.chess960 != chess960) notation_style.chess960 = chess960;
    if (notation_style.protocol != protocol) notation_style.protocol = protocol;
}
