#include "options.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "../eval/network.h"
#include "../search/hash.h"
#include "../pyrrhic/tablebase.h"
#include "../search/search_control.h"
#include "../search/strength.h"
#include "../search/thread.h"
#include "../system/output.h"
#include "settings.h"
#include "startup.h"

static long long read_number(const char* text) {
    return strtoll(text, nullptr, 10);
}

static int clamp(long long v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : int(v);
}

static const char* truth(int v) { return v ? "true" : "false"; }

// Copies a text value into its field, cutting what does not fit, and says so.
static void text_value(const char* name, char* field, size_t size, const char* value) {
    snprintf(field, size, "%.*s", int(size) - 1, value);
    engine_printf("info string %s set to '%s'", name, field);
}

namespace {

enum class OptionKind { CHECK, SPIN, STRING, BUTTON };

// One engine option: what the uci reply announces (name, kind, range and
// the default it shows) and what setoption does with a value. Spin values
// are clamped to the announced range and checks read "true" before the
// setter sees them, so the range announced is the range taken.
struct Option {
    const char* name;
    OptionKind kind;
    int min, max;
    bool announced;
    int (*shown)();                  // spin or check: the default the reply shows
    const char* (*shown_text)();     // string: the default the reply shows
    void (*set)(int value);          // spin or check
    void (*set_text)(const char* name, const char* value);  // string or button
};

EngineSettings& saved_shell() { return saved_settings.shell; }
SearchOptions& saved_search() { return saved_settings.search; }

// The reply's order is the front ends': new options go at the end.
const Option options[] = {
    {"ConfigFilePath", OptionKind::STRING, 0, 0, true, nullptr, [] { return (const char*)saved_shell().config_file; },
     nullptr,
     [](const char* name, const char* v) {
         text_value(name, settings.config_file, sizeof settings.config_file, v);
         read_config_file();
     }},
    {"Hash", OptionKind::SPIN, 0, 65536, true, [] { return int(settings.hash_mb); }, nullptr,
     [](int wanted) {
         // A size the machine cannot give is halved until it can: the
         // engine keeps a working table and says which size it has (0
         // needs no memory and always succeeds).
         settings.hash_mb = wanted;
         while (!allocate_hash(settings.hash_mb, output_mode.noise < SILENT_NOISE)) settings.hash_mb /= 2;
         if (settings.hash_mb != wanted)
             engine_printf("info string cannot allocate %d Mbytes for the hash table, using %d", wanted,
                           settings.hash_mb);
     },
     nullptr},
    {"Threads", OptionKind::SPIN, 1, 512, true, [] { return 1; }, nullptr,
     [](int v) { search_options.threads = int16_t(v); }, nullptr},
    {"Clear Hash", OptionKind::BUTTON, 0, 0, true, nullptr, nullptr, nullptr,
     [](const char*, const char*) {
         clear_hash();
         engine_print("info string Hash table cleared");
     }},
    {"NN_File", OptionKind::STRING, 0, 0, true, nullptr, [] { return (const char*)settings.nn_file; }, nullptr,
     [](const char* name, const char* v) {
         text_value(name, settings.nn_file, sizeof settings.nn_file, v);
         load_network(settings.nn_file, settings.train_weight);
         clear_evaluation_caches();
     }},
    {"Use_NN_eval", OptionKind::CHECK, 0, 1, true, [] { return int(eval_options.use_nn); }, nullptr,
     [](int v) {
         eval_options.use_nn = uint8_t(v);
         clear_evaluation_caches();
     },
     nullptr},
    {"OwnBook", OptionKind::CHECK, 0, 1, true, [] { return int(saved_shell().own_book); }, nullptr,
     [](int v) { settings.own_book = uint8_t(v); }, nullptr},
    {"OwnBook_File", OptionKind::STRING, 0, 0, true, nullptr, [] { return (const char*)saved_shell().book_file; },
     nullptr, [](const char* name, const char* v) { text_value(name, settings.book_file, sizeof settings.book_file, v); }},
    {"OwnBook_Depth", OptionKind::SPIN, 0, 60, true, [] { return int(saved_shell().book_depth); }, nullptr,
     [](int v) { settings.book_depth = uint8_t(v); }, nullptr},
    {"OwnBook2_File", OptionKind::STRING, 0, 0, true, nullptr, [] { return (const char*)saved_shell().book2_file; },
     nullptr,
     [](const char* name, const char* v) { text_value(name, settings.book2_file, sizeof settings.book2_file, v); }},
    {"OwnBook2_Depth", OptionKind::SPIN, 0, 60, true, [] { return int(saved_shell().book2_depth); }, nullptr,
     [](int v) { settings.book2_depth = uint8_t(v); }, nullptr},
    {"OwnBook_Variety", OptionKind::SPIN, 0, 100, true, [] { return int(saved_shell().book_variety); }, nullptr,
     [](int v) { settings.book_variety = uint8_t(v); }, nullptr},
    {"SyzygyPath", OptionKind::STRING, 0, 0, true, nullptr, [] { return (const char*)saved_shell().syzygy_path; },
     nullptr,
     [](const char* name, const char* v) {
         text_value(name, settings.syzygy_path, sizeof settings.syzygy_path, v);
         tb_setup(settings.syzygy_path);
     }},
    {"SyzygyProbeDepth6", OptionKind::SPIN, -5, 100, true, [] { return int(int8_t(saved_settings.tb.probe_depth6)); },
     nullptr,
     [](int v) {
         tb_options.probe_depth6 = int8_t(v);
         tb_options.probe_depth7 = int8_t(v > 7 ? v : 7);
     },
     nullptr},
    {"Log", OptionKind::CHECK, 0, 1, true, [] { return int(saved_shell().log); }, nullptr,
     [](int v) {
         settings.log = uint8_t(v);
         if (settings.log && !open_log()) settings.log = 0;
         set_logging(settings.log != 0);
     },
     nullptr},
    {"Ponder", OptionKind::CHECK, 0, 1, true, [] { return int(saved_shell().ponder); }, nullptr,
     [](int v) { settings.ponder = int16_t(v); }, nullptr},
    {"MultiPV", OptionKind::SPIN, 1, 255, true, [] { return int(saved_search().multipv); }, nullptr,
     [](int v) { search_options.multipv = uint8_t(v); }, nullptr},
    {"UCI_Chess960", OptionKind::CHECK, 0, 1, true, [] { return int(settings.chess960); }, nullptr,
     [](int v) {
         settings.chess960 = uint8_t(v);
         sync_notation_style();
     },
     nullptr},
    {"MoveOverhead", OptionKind::SPIN, 0, 1000, true, [] { return int(saved_shell().move_overhead); }, nullptr,
     [](int v) { settings.move_overhead = int16_t(v); }, nullptr},
    // An Elo asked for replaces a speed asked for earlier.
    {"UCI_LimitStrength", OptionKind::CHECK, 0, 1, true, [] { return int(saved_search().limit_strength); }, nullptr,
     [](int v) {
         search_options.limit_strength = uint8_t(v);
         search_options.speed_request = 0;
     },
     nullptr},
    {"UCI_Elo", OptionKind::SPIN, UCI_ELO_MIN, UCI_ELO_MAX, true,
     [] {
         if (saved_search().elo == 0) saved_search().elo = int16_t(UCI_ELO_MAX);
         return int(saved_search().elo);
     },
     nullptr,
     [](int v) {
         search_options.elo = int16_t(v);
         search_options.speed_request = 0;
     },
     nullptr},
    {"UCI_Opponent", OptionKind::STRING, 0, 0, true, nullptr, [] { return ""; }, nullptr,
     [](const char*, const char* v) {
         // The value reads like "GM 2800 human Name": title, rating, kind, name.
         const char* rating = strchr(v, ' ');
         settings.opponent_elo = int16_t(clamp(rating ? read_number(rating) : 0, 0, 4000));
         engine_printf("info string opponent_elo set to %d", settings.opponent_elo);
     }},
    {"Contempt", OptionKind::SPIN, -150, 150, true, [] { return int(saved_settings.eval.contempt); }, nullptr,
     [](int v) { eval_options.contempt = int16_t(v); }, nullptr},
    {"Selectivity", OptionKind::SPIN, 0, 200, true, [] { return int(saved_search().selectivity); }, nullptr,
     [](int v) { search_options.selectivity = int16_t(v); }, nullptr},
    {"UCI_ShowWDL", OptionKind::CHECK, 0, 1, true, [] { return int(saved_shell().show_wdl); }, nullptr,
     [](int v) { settings.show_wdl = uint8_t(v); }, nullptr},
    // Not announced: a node rate asked for directly, and as a share of the
    // measured full speed.
    {"Target_NPS", OptionKind::SPIN, 20, 10000, false, nullptr, nullptr, [](int v) { request_speed(float(v)); },
     nullptr},
    {"Speed Throttle [%]", OptionKind::SPIN, 1, 100, false, nullptr, nullptr,
     [](int v) { request_speed(std::round(calibration_nps * 0.01f * float(v))); }, nullptr},
};

}  // namespace

void announce_options() {
    for (const Option& o : options) {
        if (!o.announced) continue;
        switch (o.kind) {
            case OptionKind::CHECK:
                engine_printf("option name %s type check default %s", o.name, truth(o.shown()));
                break;
            case OptionKind::SPIN:
                engine_printf("option name %s type spin default %d min %d max %d", o.name, o.shown(), o.min, o.max);
                break;
            case OptionKind::STRING:
                engine_printf("option name %s type string default %s", o.name, o.shown_text());
                break;
            case OptionKind::BUTTON:
                engine_printf("option name %s type button", o.name);
                break;
        }
    }
}

void set_option(const char* name, const char* value) {
    if (load_state() != 0) return;
    // Option names are not case-sensitive (scid sends "MultiPv").
    for (const Option& o : options) {
        if (strcasecmp(name, o.name) != 0) continue;
        switch (o.kind) {
            case OptionKind::CHECK:
            case OptionKind::SPIN: {
                const int v = o.kind == OptionKind::CHECK ? (strstr(value, "true") ? 1 : 0)
                                                          : clamp(read_number(value), o.min, o.max);
                engine_printf("info string %s set to %d", name, v);
                o.set(v);
                break;
            }
            case OptionKind::STRING:
            case OptionKind::BUTTON:
                o.set_text(name, value);
                break;
        }
        return;
    }
    if (name[0]) engine_printf("info string No such option: %s", name);
}

// A configuration file may name another one; the nesting limit keeps a
// file that names itself from recursing without end.
static int config_depth = 0;
constexpr int MAX_CONFIG_DEPTH = 8;
constexpr int MAX_CONFIG_LINES = 10000;

int read_config_file() {
    if (config_depth >= MAX_CONFIG_DEPTH) return 0;
    char file_name[sizeof settings.config_file];
    snprintf(file_name, sizeof file_name, "%s", settings.config_file);
    FILE* f = fopen(file_name, "r");
    if (!f) {
        engine_printf("info string can't read the configuration file %s", file_name);
        return 0;
    }
    config_depth++;
    engine_printf("info string loading parameters from %s", file_name);
    char line[255];
    // A configuration holds a few dozen lines; a device or a runaway file
    // that never ends is cut off here instead of read for ever.
    int lines = 0;
    while (fgets(line, sizeof line, f)) {
        if (++lines > MAX_CONFIG_LINES) {
            engine_printf("info string %s has more than %d lines, the rest is ignored", file_name, MAX_CONFIG_LINES);
            break;
        }
        if (strlen(line) < 4) continue;
        line[strcspn(line, "\r\n")] = 0;
        line[strcspn(line, "#")] = 0;
        char* eq = strchr(line, '=');
        if (!eq) continue;
        *eq = 0;
        char name[101], value[201];
        snprintf(name, sizeof name, "%.*s", int(sizeof name) - 1, line);
        for (int n = int(strlen(name)); n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t'); n--) name[n - 1] = 0;
        const char* v = eq + 1;
        while (*v == ' ' || *v == '\t') v++;
        snprintf(value, sizeof value, "%.*s", int(sizeof value) - 1, v);
        set_option(name, value);
    }
    fclose(f);
    config_depth--;
    saved_settings = current_settings();
    return 1;
}
