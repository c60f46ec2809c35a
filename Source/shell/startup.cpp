/*
 * Starts and ends the program. prepare_process makes stdin and stdout unbuffered, finds the
 * executable's directory, seeds rand, allocates the first search block and the game block,
 * registers the search host's callbacks, builds the move tables once and snapshots the default
 * settings. engine_main then reads the switches into the settings and a ToolArguments record,
 * stops on help, on an output that would overwrite an input, or on training builds, sizes the
 * hash, and loads the configuration, parameters, network and tablebases. It then calibrates and
 * runs the driver loop, or runs the single tool the switches chose, and frees everything before
 * returning.
 */
#include "startup.h"
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include "../book/book_build.h"
#include "../position/attacks.h"
#include "../position/kpk.h"
#include "../position/zobrist.h"
#include "../eval/network.h"
#include "../tools/network_prune.h"
#include "../tools/output_files.h"
#include "../eval/params.h"
#include "../pyrrhic/tablebase.h"
#include "../pyrrhic/tbprobe.h"
#include "../search/hash.h"
#include "../search/search_control.h"
#include "../search/strength.h"
#include "../search/thread.h"
#include "../tools/bench.h"
#include "../tools/epd_analysis.h"
#include "../tools/tool_run.h"
#include "../tools/training_tools.h"
#include "../tools/pgn_tools.h"
#include "game.h"
#include "options.h"
#include "search_output.h"
#include "../system/output.h"
#include "settings.h"
#include "uci.h"

// Filled by find_exe_dir: forward slashes only, no trailing separator, cut to 199 characters.
char exe_dir[200];


// A parameter text applied over the built-in weights (-params FILE).
static char params_file[200] = "";

// The position calibrate sets as the game position before its fixed-node search.
static const char* const calibration_fen = "rnb1k2r/1pq1bppp/p2p1n2/4p3/4P3/2N1BN2/PPP1BPPP/R2QK2R w KQkq -";

// The executable's directory: the program path without its last
// component, made absolute against the working directory.
static void find_exe_dir(const char* program) {
    // A null program name leaves an empty string, which then resolves to the working directory.
    snprintf(exe_dir, sizeof exe_dir, "%s", program ? program : "");
    char cwd[199];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    // Clears characters from the end up to and including the last separator: "bin/vorn" becomes
    // "bin"; a bare "vorn" with no separator is cleared to "".
    for (int n = int(strlen(exe_dir)) - 1; n >= 0; n--) {
        char c = exe_dir[n];
        exe_dir[n] = 0;
        if (c == '/' || c == '\\') break;
    }
    // A leading slash or backslash, or a drive colon in the second place, counts as absolute;
    // anything else is joined to the working directory.
    bool absolute = exe_dir[0] == '/' || exe_dir[0] == '\\' || (exe_dir[0] && exe_dir[1] == ':');
    if (!absolute) {
        // Sized to hold both parts and the joining slash; an empty directory part resolves to the
        // working directory itself.
        char joined[sizeof cwd + 1 + sizeof exe_dir];
        if (exe_dir[0]) snprintf(joined, sizeof joined, "%s/%s", cwd, exe_dir);
        else snprintf(joined, sizeof joined, "%s", cwd);
        snprintf(exe_dir, sizeof exe_dir, "%.*s", int(sizeof exe_dir) - 1, joined);  // a longer path is cut
    }
    // Backslashes become forward slashes, so later joins use one separator.
    for (char* c = exe_dir; *c; c++)
        if (*c == '\\') *c = '/';
}

static SearchThread* new_block() {
    // calloc returns a zeroed block; on failure the null result makes prepare_process return 1.
    auto* t = static_cast<SearchThread*>(calloc(1, sizeof(SearchThread)));
    if (!t) return nullptr;
    attach_position(*t);
    // rand was seeded from the clock in prepare_process before any block is made, so each block
    // gets its own seed.
    t->seed = uint32_t(rand());
    setup_move_lists(*t);
    return t;
}

// Handed to the search host as its quit test.
static bool quitting() { return settings.quit_requested != 0; }

int prepare_process(const char* program) {
    // Without buffers, each protocol line reaches the other side at once, and input is not held
    // back by a buffer.
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    find_exe_dir(program);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The nanosecond part of the monotonic clock seeds rand; it varies from run to run.
    srand(unsigned(ts.tv_nsec));

    // Frees the extra worker blocks (free on null does nothing) but keeps block 0 and the game
    // block, so a repeated call reuses them.
    for (int i = 1; i < MAX_THREADS; i++) {
        free(thread_table[i]);
        thread_table[i] = nullptr;
    }
    // Allocated only when absent; a failed allocation ends startup with status 1.
    if (!thread_table[0] && !(thread_table[0] = new_block())) return 1;
    if (!game_block && !(game_block = new_block())) return 1;
    // The search reaches the game block, reads input, checks for quit and prints its reports
    // through these four entries.
    set_search_host({game_block, read_command, quitting, print_search_report});

    // The static flag keeps the table builds to the first call in the process.
    static bool tables_built = false;
    if (!tables_built) {
        init_tables();
        init_kpk();
        tables_built = true;
    }
    set_default_settings();
    // The snapshot is taken before any switch is read, so it holds the built-in defaults.
    saved_settings = current_settings();
    return 0;
}

// Base 10; text with no leading number gives 0.
static long long integer(const char* text) { return strtoll(text, nullptr, 10); }

static long long clamp(long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; }

static const char* mode_switch(EngineMode mode);

// Every word is tested against every switch in turn (no else), so the last mode switch on the line
// decides the mode. Returns 0 on success and 1 on a usage error.
int read_switches(int argc, char** argv, EngineMode& mode, ToolArguments& tools) {
    EngineSettings& s = settings;
    for (int i = 1; i < argc; i++) {
        // A switch whose argument is missing at the end of the command line
        // is a usage error (there is no word to read it from).
        bool missing = false;
        // Steps i onto the next word. At the end it sets missing and returns "", which atof and
        // strtoll read as 0; the error is reported after this word's tests.
        auto arg = [&]() -> const char* {
            if (i + 1 >= argc) {
                missing = true;
                return "";
            }
            return argv[++i];
        };
        // Comparisons are made on the last word consumed, so a file name
        // that equals a later switch acts as that switch too.
        auto is = [&](const char* name) { return !missing && strcmp(argv[i], name) == 0; };
        auto text = [](char* field, size_t size, const char* value) { snprintf(field, size, "%s", value); };

        if (is("--help") || is("-help") || is("-h")) mode = MODE_HELP;
        if (is("-uci")) output_mode.uci_mode = 1;
        if (is("-c")) output_mode.uci_mode = 0;
        if (is("-log")) s.log = 2;
        if (is("-numa")) {
            // One memory node is all this platform build knows: accepted, no effect.
        }
        if (is("-noise")) output_mode.noise = float(atof(arg()));
        if (is("-quiet")) {
            output_mode.noise = SILENT_NOISE;
            s.log = 0;
        }
        if (is("-cfg")) text(s.config_file, sizeof s.config_file, arg());
        if (is("-t")) {
            s.level.base_time = float(atof(arg()));
            // moves_per_control of 1 keeps apply_level's moves_to_go at 0, and the depth of 79
            // leaves the time as the limit.
            s.level.max_depth = 79;
            s.level.moves_per_control = 1;
        }
        if (is("-d")) {
            // Clamped: "-d 120" gives 79. The large base time makes the depth the limit.
            s.level.max_depth = int16_t(clamp(integer(arg()), 0, 79));
            s.level.base_time = 10000.0f;
            s.level.moves_per_control = 1;
        }
        if (is("-n")) {
            // Only negative counts are changed, raised to 0.
            s.level.max_nodes = clamp(integer(arg()), 0, INT64_MAX);
            s.level.max_depth = 79;
            s.level.base_time = 10000.0f;
            s.level.moves_per_control = 1;
        }
        if (is("-md")) {
            s.level.stop_depth = int16_t(clamp(integer(arg()), 0, 32767));
            s.level.base_time = 10000.0f;
            s.level.moves_per_control = 1;
        }
        if (is("-mn")) {
            s.level.node_check = clamp(integer(arg()), 0, INT64_MAX);
            s.level.base_time = 1000.0f;
            s.level.moves_per_control = 1;
        }
        // Prints the Elo that search_options holds once the speed has been requested.
        if (is("-nps")) {
            request_speed(float(atof(arg())));
            printf("Elo= %d\n", search_options.elo);
        }
        if (is("-hash")) s.hash_mb = int32_t(clamp(integer(arg()), 0, 65536));
        if (is("-threads")) search_options.threads = int16_t(clamp(integer(arg()), 1, 512));
        if (is("-book")) text(s.book_file, sizeof s.book_file, arg());
        if (is("-tbpath")) text(s.syzygy_path, sizeof s.syzygy_path, arg());
        if (is("-tbx")) text(s.syzygy_path, sizeof s.syzygy_path, "\\Chess\\Syzygy\\6-Piece;\\Chess\\Syzygy\\7-Piece");
        if (is("-use_hce")) eval_options.use_nn = 0;
        if (is("-use_nn")) eval_options.use_nn = 1;
        if (is("-o")) text(tools.epd_out, sizeof tools.epd_out, arg());
        if (is("-mpv")) search_options.multipv = uint8_t(clamp(integer(arg()), 1, 255));
        if (is("-ss")) search_options.selectivity = int16_t(clamp(integer(arg()), 10, 200));
        if (is("-anepd")) {
            text(tools.epd_in, sizeof tools.epd_in, arg());
            output_mode.noise = SILENT_NOISE;
            mode = MODE_ANEPD;
        }
        // Matched as a substring, so any word containing "-scan_pgn" takes this branch.
        if (!missing && strstr(argv[i], "-scan_pgn")) {
            if (argc < 2) return 1;
            text(tools.pgn_in, sizeof tools.pgn_in, arg());
            mode = MODE_SCAN_PGN;
        }
        if (is("-bench")) mode = MODE_BENCH;
        if (is("-pbench")) mode = MODE_PBENCH;
        if (is("-mkconfig")) mode = MODE_MKCONFIG;
        if (is("-mkbook")) {
            if (argc < 2) return 1;
            text(tools.pgn_in, sizeof tools.pgn_in, arg());
            mode = MODE_MKBOOK;
        }
        if (is("-mkbook2")) {
            if (argc < 3) return 1;
            text(tools.epd_in, sizeof tools.epd_in, arg());
            mode = MODE_MKBOOK2;
        }
        if (is("-epd2bin")) {
            if (argc < 2) return 1;
            text(tools.epd_in, sizeof tools.epd_in, arg());
            mode = MODE_EPD2BIN;
        }
        if (is("-bin2epd")) {
            if (argc < 2) return 1;
            text(tools.bin_file, sizeof tools.bin_file, arg());
            mode = MODE_BIN2EPD;
        }
        if (is("-bin2ptb")) {
            if (argc < 2) return 1;
            text(tools.bin_file, sizeof tools.bin_file, arg());
            mode = MODE_BIN2PTB;
        }
        if (is("-prune_nn")) {
            mode = MODE_PRUNE_NN;
            // The training file has a fixed name; one given after the switch replaces it.
            if (i + 1 < argc && argv[i + 1][0] != '-') text(tools.prune_input, sizeof tools.prune_input, argv[++i]);
        }
        if (is("-gencorrhist")) {
            mode = MODE_GENCORRHIST;
            if (i + 1 < argc && argv[i + 1][0] != '-') text(tools.corrhist_input, sizeof tools.corrhist_input, argv[++i]);
        }
        if (is("-filtertraindata")) {
            if (argc < 2) return 1;
            text(tools.bin_file, sizeof tools.bin_file, arg());
            mode = MODE_FILTERTRAINDATA;
        }
        // Reads the output file and then the count; a missing count or one below 1 is an error.
        // The tool also raises book variety to 75 and silences output.
        if (is("-gentraindata")) {
            if (argc < 3) return 1;
            text(tools.bin_file, sizeof tools.bin_file, arg());
            const char* count = arg();
            if (missing) return 1;
            tools.train_positions = integer(count);
            if (tools.train_positions < 1) return 1;
            s.book_variety = 75;
            output_mode.noise = SILENT_NOISE;
            mode = MODE_GENTRAINDATA;
            // The openings file has a fixed name; one given after the count replaces it.
            if (i + 1 < argc && argv[i + 1][0] != '-') text(tools.openings_input, sizeof tools.openings_input, argv[++i]);
        }
        if (is("-scoretraindata")) {
            if (argc < 2) return 1;
            text(tools.epd_in, sizeof tools.epd_in, arg());
            text(s.syzygy_path, sizeof s.syzygy_path, "\\Chess\\Syzygy\\6-Piece");
            mode = MODE_SCORETRAINDATA;
        }
        if (is("-train") || is("-train2")) {
            if (argc < 4) return 1;
            text(tools.bin_file, sizeof tools.bin_file, arg());
            long long millions = integer(arg());
            if (missing) return 1;
            // Millions become a position count; values above INT64_MAX / 1000000 saturate. For
            // example, 5 gives 5,000,000, and 0 or a negative value fails the check below.
            tools.train_positions = millions > INT64_MAX / 1000000 ? INT64_MAX : millions * 1000000;
            if (tools.train_positions < 1000000) return 1;
            // An optional following word starting with '0' or '1' is skipped.
            if (i + 1 < argc && (argv[i + 1][0] == '0' || argv[i + 1][0] == '1')) i++;
            s.hash_mb = 0;
            mode = MODE_TRAIN;
        }
        if (is("-lr")) arg();  // the old trainer's learning rate: read and passed over
        if (is("-mbatch")) arg();  // the old trainer's batch size: its value is read and passed over
        if (is("-tw")) s.train_weight = float(atof(arg()));
        if (is("-tdstats")) {
            mode = MODE_TDSTATS;
            if (i + 1 < argc && argv[i + 1][0] != '-') text(tools.tdstats_input, sizeof tools.tdstats_input, argv[++i]);
        }
        // Not one of the original switches: hand-crafted weights from a file.
        if (is("-params")) text(params_file, sizeof params_file, arg());
        // Not one of the original switches: a random-move rate for -gentraindata.
        if (is("-genrandom")) tools.random_move_permille = int(clamp(integer(arg()), 0, 1000));
        // Not one of the original switches: the evaluation noise of -gentraindata (99 unless given).
        if (is("-gennoise")) tools.generator_noise = int(clamp(integer(arg()), 0, 999));
        // Not one of the original switches: the openings file for -gentraindata.
        if (is("-mkopenings")) {
            // The count is read before the file. For example, 2500000 is capped to 1,000,000, and
            // a count below 1 is an error.
            long long n = integer(arg());
            text(tools.openings_output, sizeof tools.openings_output, arg());
            if (missing || n < 1) return 1;
            tools.openings_wanted = int(n > 1000000 ? 1000000 : n);
            mode = MODE_MKOPENINGS;
            if (i + 1 < argc && argv[i + 1][0] != '-') text(tools.openings_book, sizeof tools.openings_book, argv[++i]);
        }
        // Not one of the original switches: the share (per cent) of -mkopenings'
        // lines grown from Double-Chess960 starts.
        if (is("-mkfrc")) tools.frc_percent = int(clamp(integer(arg()), 0, 100));
        // Not one of the original switches: keeps the quiet records of a file.
        if (is("-quiettraindata")) {
            if (argc < 2) return 1;
            text(tools.bin_file, sizeof tools.bin_file, arg());
            mode = MODE_QUIETTRAINDATA;
        }
        // When the argument was missing, i was not advanced, so argv[i] still names the switch.
        if (missing) {
            printf("%s needs an argument (vorn --help lists the switches)\n", argv[i]);
            return 1;
        }
    }
    // The record tools that read a file named after their switch.
    const struct {
        EngineMode mode;
        const char* file;
    } inputs[] = {{MODE_TDSTATS, tools.tdstats_input}, {MODE_GENCORRHIST, tools.corrhist_input},
                  {MODE_PRUNE_NN, tools.prune_input}};
    for (auto& in : inputs)
        if (mode == in.mode && !in.file[0]) {
            printf("%s needs a training-record file (.bin)\n", mode_switch(mode));
            return 1;
        }
    return 0;
}

// One line a switch, for vorn --help.
static void print_help() {
    // Printed one per line by --help.
    static const char* const lines[] = {
        "usage: vorn [switches]   (none: the UCI engine, for a GUI or a match manager)",
        "  -c                      the console dialect for a person (help lists its commands)",
        "  -uci                    the UCI protocol from the start",
        "  -hash MB                hash table size (64)",
        "  -threads N              search threads (1)",
        "  -cfg FILE               configuration file: lines such as 'Hash = 256'",
        "  -params FILE            hand-crafted evaluation weights from a weight text",
        "  -use_hce | -use_nn      the hand-crafted evaluation or the network (default)",
        "  -book FILE              Polyglot book for OwnBook",
        "  -tbpath PATH            Syzygy tablebase folders",
        "  -log                    write the session to vorn.log",
        "  -quiet                  no informational lines",
        "  -noise SECONDS          print search lines only after this time",
        "  -t SECONDS | -d DEPTH | -n NODES   search limit of the tools and the console",
        "  -md DEPTH | -mn NODES   stop depth; node count between time checks",
        "  -nps N                  hold the search at N nodes a second",
        "  -mpv N                  MultiPV lines",
        "  -ss N                   selectivity (10..200, 100 normal)",
        "  -bench | -pbench        search 20 fixed positions; -pbench without worker threads",
        "  -anepd FILE.epd         solve an EPD suite (bm, am, c0); -o OUT.epd for the answers",
        "  -o FILE                 output of -anepd, -scan_pgn and -scoretraindata",
        "  -mkbook GAMES.pgn       build a Polyglot book tmp_book.bin from games",
        "  -mkbook2 FILE.epd       analyse positions and write those after good moves",
        "  -scan_pgn GAMES.pgn     scored positions of finished games as EPD (-o)",
        "  -epd2bin FILE.epd       EPD training lines into 40-byte records FILE.bin",
        "  -bin2epd FILE.bin       records back into EPD lines FILE.epd",
        "  -bin2ptb FILE.bin       records into feature records FILE.ptb",
        "  -filtertraindata F.bin  repeated positions dropped, into filtered.bin",
        "  -quiettraindata F.bin   quiet records only, into quiet.bin",
        "  -tdstats F.bin          material histogram of records",
        "  -gencorrhist F.bin      correction table of records",
        "  -scoretraindata F.epd   rescore EPD training lines (-o)",
        "  -gentraindata OUT.epd N [OPENINGS.epd]   N self-play games as training lines and autogen.pgn",
        "  -genrandom N            moves in a thousand replaced by a random one (-gentraindata)",
        "  -gennoise N             evaluation noise of -gentraindata (99)",
        "  -mkopenings N FILE [BOOK.bin]   N balanced openings, grown from a Polyglot book",
        "  -mkfrc P                per cent of -mkopenings' lines from Double-Chess960 starts",
        "  -prune_nn F.bin         shrink a wide network to 1408 entries, into pruned.bin",
        "  -mkconfig               start up and end (writes nothing)",
        "  -tw W                   noise on a loaded network's weights",
        "  --help                  this list",
    };
    for (const char* l : lines) printf("%s\n", l);
}

// Gives the switch name for messages; modes with no case here, such as MODE_MKOPENINGS,
// MODE_QUIETTRAINDATA and MODE_MKCONFIG, give "".
static const char* mode_switch(EngineMode mode) {
    switch (mode) {
        case MODE_ANEPD: return "-anepd";
        case MODE_SCAN_PGN: return "-scan_pgn";
        case MODE_BENCH: return "-bench";
        case MODE_PBENCH: return "-pbench";
        case MODE_MKBOOK: return "-mkbook";
        case MODE_MKBOOK2: return "-mkbook2";
        case MODE_EPD2BIN: return "-epd2bin";
        case MODE_BIN2EPD: return "-bin2epd";
        case MODE_BIN2PTB: return "-bin2ptb";
        case MODE_PRUNE_NN: return "-prune_nn";
        case MODE_GENCORRHIST: return "-gencorrhist";
        case MODE_FILTERTRAINDATA: return "-filtertraindata";
        case MODE_GENTRAINDATA: return "-gentraindata";
        case MODE_SCORETRAINDATA: return "-scoretraindata";
        case MODE_TDSTATS: return "-tdstats";
        default: return "";
    }
}

// Measures the speed of a fixed 35000-node search; the speed rates the
// engine for UCI_Elo and scales the speed throttle.
// Applies the parameter text of a file over the table; false when the
// file cannot be read.
static bool apply_param_file(const char* name) {
    // Read in binary as a whole into one string before parsing.
    FILE* f = fopen(name, "rb");
    if (!f) return false;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
    // A file with a line the reader does not know (random bytes, another
    // program's file) is refused whole: the weights stay as they were.
    const std::string before = param_text();
    if (text.find('\0') != std::string::npos || apply_param_text(text.c_str()) != 0) {
        apply_param_text(before.c_str());
        engine_printf("info string %s is not a parameter file: not loaded", name);
        // The refusal is reported here, so the function returns true and the caller prints nothing
        // more; false is returned only when the file cannot be opened.
        return true;
    }
    engine_printf("info string loaded parameters from %s", name);
    return true;
}

static void calibrate() {
    set_game_position(calibration_fen);
    clear_game_record();
    // One thread at full speed, silent; the options come back afterwards.
    const SearchOptions options = search_options;
    const float noise = output_mode.noise;
    search_options.threads = 1;
    output_mode.noise = SILENT_NOISE;
    search_options.limit_strength = 0;
    SearchLimits limits = game_level_limits();
    limits.max_nodes = 35000;
    start_search(STATE_FIXED, false, limits);
    store_state(0);
    search_options = options;
    output_mode.noise = noise;
    // Nodes per second with 0.002 s added to the elapsed time to keep the divisor above zero,
    // scaled by 1.18. For example, 35000 nodes in 0.05 s give 35000 / 0.052 * 1.18 ≈ 794,231.
    calibration_nps = float(double(thread_table[0]->nodes) / (search_result.elapsed + 0.002) * 1.18);
    calibrated_elo = float(elo_of_speed(calibration_nps));
    engine_printf("info string et= %.3f, calibration nps= %0.0f, elo= %0.0f", double(search_result.elapsed), double(calibration_nps),
                  double(calibrated_elo));
}

// Frees the hash, tablebases and log, then each block's network state before the block itself.
static void release_process() {
    release_hash();
    tb_free();
    close_log();
    if (game_block) release_network_state(game_block->eval);
    free(game_block);
    game_block = nullptr;
    for (int i = 0; i < MAX_THREADS; i++) {
        if (thread_table[i]) release_network_state(thread_table[i]->eval);
        free(thread_table[i]);
        thread_table[i] = nullptr;
    }
}

// A tool never writes over one of its own inputs: the name of the clash,
// or nullptr when there is none.
static const char* output_over_input(EngineMode mode, const ToolArguments& t) {
    struct Pair {
        EngineMode mode;
        const char *out, *in;
    };
    // -gentraindata appears twice, so both of its outputs are checked against the openings input.
    const Pair pairs[] = {
        {MODE_ANEPD, t.epd_out, t.epd_in},          {MODE_SCAN_PGN, t.epd_out, t.pgn_in},
        {MODE_SCORETRAINDATA, t.epd_out, t.epd_in}, {MODE_MKBOOK2, "junk.epd", t.epd_in},
        {MODE_FILTERTRAINDATA, "filtered.bin", t.bin_file}, {MODE_QUIETTRAINDATA, "quiet.bin", t.bin_file},
        {MODE_GENTRAINDATA, t.bin_file, t.openings_input}, {MODE_GENTRAINDATA, "autogen.pgn", t.openings_input},
        {MODE_MKOPENINGS, t.openings_output, t.openings_book}, {MODE_PRUNE_NN, "pruned.bin", t.prune_input},
    };
    for (const Pair& p : pairs)
        if (p.mode == mode && p.in[0] && same_file(p.out, p.in)) return p.out;
    return nullptr;
}

int engine_main(int argc, char** argv) {
    // Runs before the switches, so they are applied over the defaults and the saved snapshot keeps
    // the defaults.
    if (prepare_process(argc > 0 ? argv[0] : nullptr)) return 1;
    EngineMode mode = MODE_ENGINE;
    ToolArguments tools;
    if (int status = read_switches(argc, argv, mode, tools)) return status;
    if (mode == MODE_HELP) {
        print_help();
        return 0;
    }
    if (const char* clash = output_over_input(mode, tools)) {
        printf("%s is the input of %s: not written over, nothing done\n", clash, mode_switch(mode));
        return 1;
    }
    sync_notation_style();
    // Training modes and a use_nn value of 2 end the run with status 1.
    if (mode == MODE_TRAIN || eval_options.use_nn == 2) {
        printf("Need to compile with 'make train_'\n");
        return 1;
    }
    if (output_mode.noise < SILENT_NOISE) engine_printf("info string Hello from %s", engine_name);

    // Small searches get a small table.
    if (settings.level.max_depth < 9 || settings.level.max_nodes <= 100000) settings.hash_mb = 2;
    else if (settings.level.max_nodes <= 200000 || settings.level.max_depth == 9) settings.hash_mb = 4;
    // The key numbers are made where the table is first allocated.
    if (!allocate_hash(settings.hash_mb, output_mode.noise < SILENT_NOISE)) {
        printf("can't allocate %d Mbytes for the hash table\n", settings.hash_mb);
        return 1;
    }

    if (settings.config_file[0]) read_config_file();
    // If the log cannot be opened, logging is switched off instead of failing the run.
    if (settings.log && !open_log()) settings.log = 0;
    set_logging(settings.log != 0);
    register_params();
    // The built-in weights go in first, so a -params file changes only what it names.
    apply_param_text(builtin_param_text);
    if (params_file[0]) {
        if (!apply_param_file(params_file)) engine_printf("info string can't read parameters from %s", params_file);
    }
    load_network(settings.nn_file, settings.train_weight);
    // A path of zero or one character is treated as no tablebases.
    if (strlen(settings.syzygy_path) > 1) tb_setup(settings.syzygy_path);

    // The tools search with the command line's level and without input.
    const SearchLimits level = game_level_limits();
    if (mode != MODE_ENGINE) begin_tool_run();
    int status = 0;
    switch (mode) {
        case MODE_ENGINE:
            // The speed is measured before the first command is read, so the Elo rating is ready
            // for the driver loop.
            calibrate();
            driver_loop();
            break;
        case MODE_MKCONFIG:
            break;
        case MODE_PRUNE_NN:
            if (!prune_network(tools.prune_input)) status = 1;
            break;
        case MODE_BENCH:
        case MODE_PBENCH:
            run_benchmark(mode == MODE_BENCH, level, engine_name);
            break;
        case MODE_MKBOOK:
            build_book(tools.pgn_in);
            break;
        case MODE_ANEPD:
            analyse_epd(tools.epd_in, tools.epd_out, false, level);
            break;
        case MODE_MKBOOK2:
            analyse_epd(tools.epd_in, "junk.epd", true, level);
            break;
        case MODE_SCAN_PGN:
            scan_pgn_file(tools.pgn_in, tools.epd_out);
            break;
        case MODE_EPD2BIN:
            epd_to_bin(tools.epd_in);
            break;
        case MODE_BIN2EPD:
            bin_to_epd(tools.bin_file);
            break;
        case MODE_BIN2PTB:
            bin_to_ptb(tools.bin_file);
            break;
        case MODE_FILTERTRAINDATA:
            filter_train_data(tools.bin_file);
            break;
        case MODE_TDSTATS:
            training_stats(tools.tdstats_input);
            break;
        case MODE_GENCORRHIST:
            correction_stats(tools.corrhist_input);
            break;
        case MODE_SCORETRAINDATA:
            score_train_data(tools.epd_in, tools.epd_out, level);
            break;
        case MODE_GENTRAINDATA:
            gen_train_data(tools, level);
            break;
        case MODE_MKOPENINGS:
            make_openings(tools.openings_output, tools.openings_wanted, tools.openings_book, tools.frc_percent, level);
            break;
        case MODE_QUIETTRAINDATA:
            quiet_train_data(tools.bin_file, level);
            break;
        default:
            printf("%s is not available yet\n", mode_switch(mode));
            break;
    }
    // Reached by every mode that passed the startup checks; the earlier returns skip this release.
    release_process();
    return status;
}
