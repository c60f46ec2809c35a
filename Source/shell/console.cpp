/*
 * Reads a console line into words, runs the matching command on the game held in game_block, and
 * tries any unknown first word as a move. Commands that start a search only set a waiting state
 * with store_state for the driver to pick up. Perft and the evaluation report run at once on
 * thread_table[0], after the game root is copied into it. While load_state() is nonzero, only
 * "quit" and "." are taken; "." raises stop_search, which perft polls through perft_interrupted.
 */
#include "console.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "../book/book_probe.h"
#include "../eval/eval_trace.h"
#include "../position/makemove.h"
#include "../position/movegen.h"
#include "../position/notation.h"
#include "../position/perft.h"
#include "../search/hash.h"
#include "../search/search_control.h"
#include "../search/search_tables.h"
#include "../tools/board_text.h"
#include "../tools/pgn_tools.h"
#include "console_commands.h"
#include "game.h"
#include "../system/output.h"
#include "settings.h"
#include "uci.h"

int engine_plays = 0, self_play = 0;
uint64_t searched_key = 0;
int searched_side = -1;

static void console_fen(const char* fen) {
    if (!set_game_position(fen)) engine_print("invalid FEN");
}

// A long count reads the input now and then: "." or "stop" ends it, and
// "quit" too; other commands wait for the count to end.
static double last_poll = 0;
// Polls input at most once every 0.05 seconds of wall time; between polls it only reads the two
// flags, so a deep count loses little time to select.
static bool perft_interrupted() {
    const double now = now_seconds();
    if (now - last_poll >= 0.05) {
        last_poll = now;
        read_command_while_busy();
    }
    return stop_search.load(std::memory_order_relaxed) || settings.quit_requested;
}

void run_perft(int depth, bool divide) {
    // Perft runs on a copy of the game root in the first search thread, so the game board is left
    // as it was even when the count is stopped midway.
    SearchThread& t = *thread_table[0];
    copy_root(t, *game_block);
    // A stop left over from an earlier command is cleared first, and STATE_FIXED makes
    // console_command refuse other commands while the count runs.
    stop_search.store(0, std::memory_order_relaxed);
    store_state(STATE_FIXED);
    double start = now_seconds();
    // last_poll starts at the start time, so the first read of input comes 0.05 seconds into the
    // count.
    last_poll = start;
    uint64_t nodes = 0;
    if (divide) {
        // Each legal move of the root with the paths below it.
        MoveEntry list[MAX_MOVES];
        gen_all(t.pos, list);
        for (MoveEntry* e = list; e->move != MOVE_END && !perft_interrupted(); e++) {
            // The generated list may hold moves that is_legal rejects; those are skipped, so the
            // printed counts add up to the legal total.
            if (!is_legal(t.pos, t.pos.side, e->move)) continue;
            char text[16];
            move_to_text(t.pos, t.pos.side, e->move, text);
            make_move(t.pos, e->move);
            // At depth 1 each legal root move counts as one path without a call; deeper, the paths
            // below the move are counted to depth - 1.
            const uint64_t n = depth <= 1 ? 1 : perft(t.pos, depth - 1, perft_interrupted);
            unmake_move(t.pos);
            // A count cut short by a stop is neither printed nor added, so every printed line is a
            // complete count.
            if (perft_interrupted()) break;
            engine_printf("%s: %llu", text, (unsigned long long)n);
            nodes += n;
        }
    } else {
        nodes = perft(t.pos, depth, perft_interrupted);
    }
    const bool stopped = perft_interrupted();
    double secs = now_seconds() - start;
    // The added 0.001 seconds keeps nps finite when the count takes no measurable time: 2,000,000
    // nodes in 0.999 seconds print nps= 2000000.
    if (stopped) engine_note("perft stopped after %0.3f seconds", secs);
    else if (output_mode.uci_mode) engine_printf("\nNodes searched: %llu", (unsigned long long)nodes);
    else engine_printf("visited %0.0f nodes in %0.3f seconds, nps= %0.0f", double(nodes), secs, double(nodes) / (secs + 0.001));
    // A stop or a deferred command is answered; the stop itself is spent.
    store_state(0);
    stop_search.store(0, std::memory_order_relaxed);
}

// Score of the last depth-0 search, shown by the evaluation report.
static int console_qscore = 0;

void evaluation_report() {
    SearchThread& g = *game_block;
    // With Black to move, White made the last move: after 1.e4, game_ply() is 1, (1 + 1) / 2 = 1
    // and the line reads "1." with the squares; after 1...e5 it is 2, (2 + 1) / 2 = 1 and the line
    // reads "1...".
    if (g.game.depth > 0) {
        Move last = g.game.records[g.game.depth - 1].move;
        char text[8];
        snprintf(text, sizeof text, "%s%s", square_names[move_from(last)], square_names[move_to(last)]);
        int moved_white = g.pos.side == BLACK;
        engine_printf("last move was %d%s %s", (game_ply() + 1) / 2, moved_white ? "." : "...", text);
    }
    SearchLimits limits = game_level_limits();
    // Depth 0 keeps only the quiescence part; its score is kept for this trace and for the sp
    // command.
    limits.max_depth = 0;
    start_search(STATE_FIXED, false, limits);
    // search_result is read right after start_search returns, and the state goes back to 0 so the
    // console accepts commands again.
    store_state(0);
    console_qscore = search_result.score;
    SearchThread& t = *thread_table[0];
    copy_root(t, *game_block);
    eval_trace(t.pos, t.eval, 1, console_qscore);
}

// The board after a command that changes or shows it, with the evaluation
// report first when the debug setting asks for it.
static void show_board() {
    if (settings.analysis_debug) evaluation_report();
    print_board(game_position());
}

static void play_text(const char* word) {
    // parse_move rewrites its text in place and may add two characters.
    char text[CONSOLE_WORD_CHARS + 3];
    snprintf(text, sizeof text, "%s", word);
    Move m;
    // A word that does not parse as a move of the game position is echoed and nothing is played;
    // unknown commands end here too.
    if (!parse_move(game_position(), text, m)) {
        engine_printf("invalid: %s", word);
        return;
    }
    // The number comes from the ply before the move: ply 0 and ply 1 both print 1.
    engine_printf("%d. move %s", game_ply() / 2 + 1, word);
    play_game_move(m);
    show_board();
}

static int clamp_number(const char* text, int lo, int hi, int absent) {
    // Empty text gives the default; text that is not a number reads as 0 through strtol and is
    // then clamped, so "perft x" counts depth 1.
    if (!text[0]) return absent;
    long v = strtol(text, nullptr, 10);
    return int(v < lo ? lo : v > hi ? hi : v);
}

static void analyse_command(const char* depth) {
    EngineSettings& s = settings;
    s.own_book = 0;
    // Analysis runs on a clock too large to run out, one move per control, to the depth given or
    // 80.
    s.level.base_time = 99999.0f;
    s.level.moves_per_control = 1;
    s.level.max_depth = int16_t(clamp_number(depth, 0, 80, 80));
    // The hash keeps its entries only when hash_use is 2 or more.
    if (hash_use < 2) clear_hash();
    store_state(STATE_GO_WAITING);
}

static void print_console_help() {
    static const char* const lines[] = {
        "e4, Nf3, g1f3, O-O     play a move (move X does the same)",
        "new | fen FEN          the start position | a position",
        "go [DEPTH] | an        analyse (to DEPTH); . stops a search or a perft",
        "mv | self              the engine moves | plays both sides",
        "bd | reverse | swap    show the board | mirror it | list exchanges",
        "undo or [ | ]          take back a move | replay it",
        "jump N | save          go to move N | append the game to tmp.pgn",
        "load FILE.pgn TAG      the first game with TAG in its tags",
        "get ID | test          a test.epd position by id | key history",
        "edit                   the board editor",
        "perft N                count move paths (. stops it)",
        "ev | ev2 | sp | pv     evaluation trace | network | search view | table line",
        "book | lmr             book moves | search tables",
        "set NAME VALUE         hash, depth, nodes, level, target_nps, ss, frc, noise, debug",
        "uci                    switch to the UCI protocol",
        "quit                   end",
    };
    for (const char* l : lines) engine_print(l);
}

void console_command(const char* line) {
    // The words are zero-filled, so a missing word reads as empty; characters past
    // CONSOLE_WORD_CHARS are dropped, and words past CONSOLE_WORDS are never split out.
    char words[CONSOLE_WORDS][CONSOLE_WORD_CHARS + 1] = {};
    const char* rest = "";
    const char* s = line;
    for (int n = 0; n < CONSOLE_WORDS; n++) {
        while (*s == ' ') s++;
        int len = 0;
        for (; *s && *s != ' '; s++)
            if (len < CONSOLE_WORD_CHARS) words[n][len++] = *s;
        // rest is the unsplit text after the first word and the one character that ends it, so
        // "fen 8/8/..." gives rest starting at "8".
        if (n == 0) rest = *s ? s + 1 : s;
    }
    const char* cmd = words[0];
    auto is = [cmd](const char* name) { return strcmp(cmd, name) == 0; };

    // "quit" and "." are handled before the busy check, so they work while a search or a perft
    // runs.
    if (is("quit")) {
        settings.quit_requested = 1;
        return;
    }
    if (is(".")) {
        stop_search.store(1, std::memory_order_relaxed);
        return;
    }
    // Every other command is ignored while the state is nonzero.
    if (load_state() != 0) return;

    if (is("new")) {
        console_fen(start_fen);
        print_board(game_position());
        // A new game restarts both clocks at the level's base time.
        settings.clock[WHITE] = settings.clock[BLACK] = settings.level.base_time;
    } else if (is("fen")) {
        console_fen(rest);
        print_board(game_position());
    } else if (is("mv")) {
        // The engine searches with its book allowed and plays the move it finds; the driver acts
        // on STATE_GO_WAITING.
        engine_plays = 1;
        settings.own_book = 1;
        store_state(STATE_GO_WAITING);
    } else if (is("go") || is("an")) {
        analyse_command(words[1]);
    } else if (is("bd")) {
        show_board();
    } else if (is("self")) {
        // Pondering is turned off, and self_play keeps the driver playing both sides.
        settings.ponder = 0;
        self_play = 1;
        store_state(STATE_GO_WAITING);
    } else if (is("get")) {
        get_test_position(words[1]);
    } else if (is("pv")) {
        show_table_line();
    } else if (is("perft")) {
        run_perft(clamp_number(words[1], 1, 20, 1), false);
    } else if (is("trace")) {
        // Trace levels belonged to an older search; the command is kept
        // for scripts that send it.
    } else if (is("ev")) {
        evaluation_report();
    } else if (is("ev2")) {
        SearchThread& t = *thread_table[0];
        copy_root(t, *game_block);
        network_trace(t.pos, t.eval);
    } else if (is("sp")) {
        SearchThread& t = *thread_table[0];
        copy_root(t, *game_block);
        eval_trace(t.pos, t.eval, 2, console_qscore);
    } else if (is("lmr")) {
        build_search_tables();
        print_search_tables();
    } else if (is("undo") || is("[")) {
        if (take_back_move()) show_board();
    } else if (is("]")) {
        replay_recorded_move();
        show_board();
    } else if (is("test")) {
        print_key_history();
    } else if (is("load")) {
        engine_printf("loading %s, tag %s\n", words[1], words[2]);
        load_game(words[1], words[2]);
        // Ending the record with 0 after the loaded position means "]" and jump find no older move
        // beyond it, since a 0 record never counts as a legal move.
        if (game_block->game.depth < MAX_HISTORY) game_block->game.records[game_block->game.depth].move = 0;
        print_board(game_position());
        settings.clock[WHITE] = settings.clock[BLACK] = settings.level.base_time;
    } else if (is("save")) {
        save_game("tmp.pgn");
    } else if (is("jump")) {
        // No number, 0 or 1 all lead back to the start position.
        jump_to_move(clamp_number(words[1], 0, 10000, 0));
        print_board(game_position());
    } else if (is("edit")) {
        edit_board();
    } else if (is("book")) {
        book_probe(game_position(), settings.book_file, settings.book_variety);
        engine_print("");
        book_probe(game_position(), settings.book2_file, settings.book_variety);
        engine_print("");
    } else if (is("swap")) {
        print_exchanges();
    } else if (is("reverse")) {
        reverse_board();
        print_board(game_position());
    } else if (is("set")) {
        set_command(words[1], words[2], words[3], words[4]);
    } else if (is("move")) {
        play_text(words[1]);
    } else if (is("help") || is("?")) {
        print_console_help();
    } else {
        // Any other first word is tried as a move.
        play_text(cmd);
    }
}
