#include "uci.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include "../book/book_probe.h"
#include "../position/makemove.h"
#include "../position/movegen.h"
#include "../position/notation.h"
#include "../search/hash.h"
#include "../search/search_control.h"
#include "../search/search_tables.h"
#include "console.h"
#include "../tools/board_text.h"
#include "game.h"
#include "go_command.h"
#include "input.h"
#include "options.h"
#include "search_output.h"
#include "../system/output.h"
#include "settings.h"

const char* const engine_name = "Vorn 7.14";
const char* const engine_author = "Rell Ostrand";

constexpr int WORD_SIZE = 255;

uint8_t end_of_input_quits = 1;

static LineReader stdin_reader = {0, 0, false, false, {}};

// A command that changes the engine's state (position, go, setoption,
// ucinewgame) while a search runs stops that search; it waits here and is
// carried out once the search's bestmove is out.
// Empty when no command waits (an empty line is never a command).
static std::deque<std::string> deferred_lines;
// The protocol session: the clock the go commands keep from one to the
// next, the last go's limits, and whether its result waits for stop.
struct UciSession {
    SessionClock clock;
    SearchLimits go;
    bool infinite = false;
};
static UciSession session;

const SearchLimits& last_go_limits() { return session.go; }
const SessionClock& session_clock() { return session.clock; }

// The waiting input line, if any: one buffer for the process's only input
// line, not 2 MiB of stack; nullptr when none is waiting. Nobody can send
// quit once the input is gone, so the end of input stands for it, except
// for the tools, which run without any; an over-long line is passed over.
static char* waiting_line() {
    static char line[LINE_SIZE];
    int r = poll_line(stdin_reader, line, sizeof line);
    if (r < 0) {
        if (end_of_input_quits) settings.quit_requested = 1;
        return nullptr;
    }
    if (r == LINE_TOO_LONG) {
        engine_printf("info string input line longer than %d bytes ignored", LINE_SIZE - 1);
        return nullptr;
    }
    return r > 0 ? line : nullptr;
}

void read_command() {
    if (const char* line = waiting_line()) handle_line(line);
}

void read_command_while_busy() {
    char* line = waiting_line();
    if (!line) return;
    line[strcspn(line, "\r\n")] = 0;
    if (!strcmp(line, ".") || !strcmp(line, "stop") || !strcmp(line, "quit")) {
        if (!strcmp(line, "quit")) settings.quit_requested = 1;
        stop_search.store(1, std::memory_order_relaxed);
    } else if (!strcmp(line, "isready")) {
        engine_print("readyok");
    } else if (line[0]) {
        deferred_lines.push_back(line);
    }
}

int read_input_line(char* out, int size) {
    for (;;) {
        int r = poll_line(stdin_reader, out, size);
        if (r != 0) return r;
        sleep_ms(1);
    }
}

static void go_command(const char* rest) {
    const EngineSettings& s = settings;
    GoContext context;
    context.clock = session.clock;
    context.side = game_position().side;
    context.position = &game_position();
    // The command line's limits hold for every go.
    context.max_depth = s.level.max_depth;
    context.max_nodes = s.level.max_nodes;
    context.node_check = s.level.node_check;
    context.stop_depth = s.level.stop_depth;
    context.move_overhead = s.move_overhead;
    context.ponder_option = s.ponder != 0;
    const GoCommand go = parse_go(rest, context);
    session.clock = go.clock;
    session.go = go.limits;
    session.infinite = go.infinite;
    store_state(go.ponder ? STATE_PONDER_WAITING : STATE_GO_WAITING);
}

static void setoption_command(const char* rest) {
    char name[129] = "", value[201] = "";
    const char* n = strstr(rest, "name");
    if (n) {
        const char* v = strstr(rest, "value");
        const char* start = n[4] ? n + 5 : n + 4;
        const char* end = start + strlen(start);
        if (v && v > n) end = v - 1 > start ? v - 1 : start;
        int len = int(end - start);
        snprintf(name, sizeof name, "%.*s", len, start);
        if (v) snprintf(value, sizeof value, "%s", v[5] ? v + 6 : v + 5);
    }
    set_option(name, value);
    saved_settings = current_settings();
}

static void ucinewgame_command() {
    // A new game's clock: 60 seconds a side, sudden death, no increment.
    session.clock = SessionClock();
    clear_game_record();
    clear_hash();
}

static void position_command(const char* rest) {
    std::string text_copy = rest, moves_copy;
    char* text = text_copy.data();
    char* m = strstr(text, "moves");
    if (m) {
        moves_copy = m[5] ? m + 6 : m + 5;
        *(m > text ? m - 1 : m) = 0;
    }
    char* moves = moves_copy.data();
    if (strstr(text, "startpos")) {
        set_game_position(start_fen);
    } else if (const char* f = strstr(text, "fen")) {
        f += 3;
        while (*f == ' ') f++;
        if (!set_game_position(f)) {
            // The board stays as it was; the front end is told why.
            engine_printf("info string illegal FEN %s, position unchanged", f);
            return;
        }
    } else {
        return;
    }
    if (!m) return;
    char* save = nullptr;
    for (char* w = strtok_r(moves, " ", &save); w; w = strtok_r(nullptr, " ", &save)) {
        Move mv = legal_move_from_text(game_position(), w);
        if (!mv) {
            // Playing a move that is not legal here would corrupt the board;
            // the moves after it cannot be meant for this position either.
            engine_printf("info string illegal move %s", w);
            break;
        }
        play_game_move(mv);
    }
    if (game_block->game.depth < MAX_HISTORY) game_block->game.records[game_block->game.depth].move = 0;
}

static void uci_command() {
    output_mode.uci_mode = 1;
    engine_printf("id name %s", engine_name);
    engine_printf("id author %s", engine_author);
    announce_options();
    engine_print("uciok");
}

static void protocol_command(const char* line) {
    if (command_echo && settings.log) {
        const std::string echo = std::string("CMD: ") + line;
        log_write(echo.c_str());
    }
    char word[WORD_SIZE];
    const char* rest = take_word(line, word);
    auto is = [&word](const char* command) { return strcmp(word, command) == 0; };

    if (is("uci")) return uci_command();
    if (is("isready")) return engine_print("readyok");
    if (is("debug")) {
        command_echo = 1;
        return;
    }
    if (is("_show")) {
        build_search_tables();
        print_search_tables();
        return;
    }
    if (is("ponderhit")) {
        if (load_state() & STATE_PONDER) {
            clear_state_bits(STATE_PONDER);
            add_state(STATE_NORMAL);
        }
        return;
    }
    if (is("stop")) {
        if (load_state() != 0) {
            add_state(STATE_STOP_REQUESTED);
            stop_search.store(1, std::memory_order_relaxed);
        }
        return;
    }
    if (is("quit")) {
        settings.quit_requested = 1;
        return;
    }
    // What testers and front ends ask of today's engines: the board, the
    // evaluation trace and a move-path count, between searches.
    if (is("d") || is("eval")) {
        if (load_state() != 0) return engine_printf("info string %s waits for the search to end", word);
        if (is("eval")) return evaluation_report();
        print_board(game_position());
        return engine_printf("Key: %016llX", (unsigned long long)polyglot_key(game_position()));
    }
    bool needs_idle = is("setoption") || is("ucinewgame") || is("position") || is("go");
    if (!needs_idle) return;
    if (load_state() != 0) {
        // A front end in a hurry: the search ends now with its bestmove,
        // then the command is carried out. The search stops reading input
        // once asked to stop, so only one command ever waits.
        deferred_lines.push_back(line);
        clear_state_bits(STATE_PONDER);
        add_state(STATE_STOP_REQUESTED);
        stop_search.store(1, std::memory_order_relaxed);
        return;
    }
    if (is("setoption")) setoption_command(rest);
    else if (is("ucinewgame")) ucinewgame_command();
    else if (is("position")) position_command(rest);
    else if (strncmp(rest, "perft", 5) == 0) run_perft(std::max(1, std::min(20, atoi(rest + 5))), true);
    else go_command(rest);
}

void handle_line(const char* text) {
    std::string copy(text, strcspn(text, "\r\n"));
    char* line = copy.data();
    if (!line[0]) return;
    if (output_mode.uci_mode == 1 || strcmp(line, "uci") == 0) protocol_command(line);
    else console_command(line);
    // Options, the console's settings and "uci" may change how moves read.
    sync_notation_style();
}

struct MoveText {
    char text[16];
};
static MoveText move_text(const Position& p, Move m) {
    MoveText t;
    move_to_text(p, p.side, m, t.text);
    return t;
}

// A move from the first book while the game is short enough for it, else
// from the second; 0 without one, or when the move would run into a draw
// by the fifty-move rule or repetition.
static Move try_books(Position& p, const SearchLimits& limits) {
    const EngineSettings& s = settings;
    int ply = game_ply();
    if (!s.own_book || ply > 79) return 0;
    // A go that restricts the root or asks for a mate wants a search.
    if (limits.root_move_count || limits.mate_moves) return 0;
    Move m = 0;
    if (ply < s.book_depth) m = book_probe(p, s.book_file, s.book_variety);
    if (!m && ply < s.book2_depth) m = book_probe(p, s.book2_file, s.book_variety);
    if (!m) return 0;
    make_move(p, m);
    bool drawn = is_draw(p, 0, 0);
    unmake_move(p);
    return drawn ? 0 : m;
}

// "go infinite" keeps its result until stop, as pondering keeps it until
// ponderhit or stop, even when the search ended by itself (a mate found,
// the depth limit, a book or table move).
static void hold_result(bool pondering) {
    for (;;) {
        const uint16_t state = load_state();
        if ((state & STATE_STOP_REQUESTED) || settings.quit_requested) return;
        if (pondering ? !(state & STATE_PONDER) : !session.infinite) return;
        read_command();
        sleep_ms(1);
    }
}

static void start_go(uint16_t state) {
    Position& p = game_position();
    if (is_draw(p, 0, 0)) {
        engine_print("info string Draw!");
        // A front end still needs its bestmove: the console's own games end
        // here, a protocol go searches the drawn position as any other.
        if (!output_mode.uci_mode) {
            store_state(0);
            self_play = 0;
            return;
        }
    }
    search_result.best_move = search_result.ponder_move = search_result.book_move = 0;
    search_result.depth = 0;
    search_result.score = 0;
    uint16_t mode = state == STATE_GO_WAITING ? STATE_NORMAL : STATE_PONDER;
    // The protocol's go brought its limits; the console plays to its level.
    const SearchLimits limits = output_mode.uci_mode ? session.go : game_level_limits();
    if (mode == STATE_NORMAL) {
        Move m = try_books(p, limits);
        if (m) {
            engine_printf("%s book move is %s", output_mode.uci_mode ? "info string" : "", move_text(p, m).text);
            search_result.score = 0;
            // No search ran: nothing of the last one's time may be charged to the clock.
            search_result.elapsed = 0;
            search_result.nodes = 0;
            stop_search.store(1, std::memory_order_relaxed);
            search_result.book_move = search_result.best_move = m;
            add_state(STATE_RESULT_READY);
            hold_result(false);
            return;
        }
    }
    start_search(mode, true, limits);
    // A pondering search that ended on its own keeps its result until the
    // front end says whether its guess was right.
    hold_result(true);
    hold_result(false);
}

static void report_result() {
    EngineSettings& s = settings;
    store_state(0);
    Position& p = game_position();
    int side = p.side;
    char move[16] = "0000", ponder[32] = "";
    if (search_result.best_move) {
        move_to_text(p, side, search_result.best_move, move);
        if (search_result.ponder_move) {
            char text[16];
            make_move(p, search_result.best_move);
            move_to_text(p, p.side, search_result.ponder_move, text);
            unmake_move(p);
            snprintf(ponder, sizeof ponder, " ponder %s", text);
        }
    }
    if (output_mode.uci_mode) {
        if (search_result.elapsed < 0.006f && session.clock.time_left[side] > 1.0f) sleep_ms(1);
        engine_printf("bestmove %s%s", move, ponder);
    } else {
        searched_key = p.key;
        searched_side = p.side;
        double nps = double(search_result.nodes) / (search_result.elapsed + 0.002) / 1000;
        char score[16];
        score_for_people(search_result.score, score, sizeof score);
        engine_printf("move= %s, time= %0.3f, score= %s, nodes= %0.0f, nps= %0.0fK ebf= %0.2f", move,
                      search_result.elapsed, score, double(search_result.nodes), nps, effective_branching_factor());
        print_table_counters();
    }
    // The clock of the mover: the protocol's session or the console's.
    if (output_mode.uci_mode) {
        SessionClock& c = session.clock;
        c.time_left[side] += c.increment - search_result.elapsed;
        if (c.moves_per_control > 1 && game_ply() % (2 * c.moves_per_control) < 2) c.time_left[side] = c.base_time;
    } else {
        s.clock[side] += s.level.increment - search_result.elapsed;
        if (s.level.moves_per_control > 1 && game_ply() % (2 * s.level.moves_per_control) < 2)
            s.clock[side] = s.level.base_time;
    }
    if (search_result.best_move) {
        make_move(p, search_result.best_move);
        if (is_draw(p, 0, 0)) engine_print("info string Draw!");
        unmake_move(p);
    }
    if (engine_plays || self_play) {
        if (!search_result.best_move) {
            engine_plays = self_play = 0;
        } else {
            play_game_move(search_result.best_move);
            print_board(p);
            if (self_play) store_state(STATE_GO_WAITING);
        }
    }
}

void driver_loop() {
    // The protocol's clock starts as the command line left the level.
    session.clock.moves_per_control = settings.level.moves_per_control;
    session.clock.moves_to_go = settings.level.moves_to_go;
    session.clock.base_time = settings.level.base_time;
    session.clock.increment = settings.level.increment;
    session.clock.time_left[WHITE] = settings.clock[WHITE];
    session.clock.time_left[BLACK] = settings.clock[BLACK];
    set_game_position(start_fen);
    if (!output_mode.uci_mode) print_board(game_position());
    settings.quit_requested = 0;
    stop_search.store(0, std::memory_order_relaxed);
    store_state(0);
    while (!settings.quit_requested) {
        uint16_t state = load_state();
        if (state & (STATE_GO_WAITING | STATE_PONDER_WAITING)) start_go(state);
        if (load_state() & STATE_RESULT_READY) {
            report_result();
            session.infinite = false;
        }
        if (!deferred_lines.empty() && !(load_state() & 0xF0)) {
            std::string line = deferred_lines.front();
            deferred_lines.pop_front();
            handle_line(line.c_str());
            continue;
        }
        if (!(load_state() & 0xF0)) {
            read_command();
            if (settings.quit_requested) break;
            sleep_ms(1);
        }
    }
}
