// Command-line switches: parsed in the test process where the settings can
// be read back, and run through the executable where the effect is output.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include "engine_process.h"
#include "eval/params.h"
#include "shell/settings.h"
#include "shell/startup.h"

struct Parsed {
    int status;
    EngineMode mode;
    ToolArguments tools;
};

// Puts the program name in front as argv[0] and builds a null-terminated char* array that points
// into the strings of words. argc is the word count without the null. The settings the tests read
// back afterwards are globals (settings, search_options, eval_options, output_mode), not fields of
// Parsed.
static Parsed parse(std::vector<std::string> words) {
    EXPECT_EQ(prepare_process("vorn"), 0);
    words.insert(words.begin(), "vorn");
    std::vector<char*> argv;
    // The pointers stay valid because words is no longer changed after the insert above; w.data()
    // is writable since C++17.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // mode starts as MODE_ENGINE, so a command line with no mode switch reports MODE_ENGINE.
    Parsed p{0, MODE_ENGINE, {}};
    p.status = read_switches(int(words.size()), argv.data(), p.mode, p.tools);
    return p;
}

// Each number is clamped, not rejected: -hash 100000 gives 65536 and -5 gives 0, -threads 0 gives
// 1 and 999 gives 512, -ss 5 gives 10 and 500 gives 200. -d 120 caps the depth at 79 and also sets
// one move per control with a base time of 10000.
TEST(Switches, NumbersAreClampedIntoTheirRanges) {
    parse({"-hash", "100000"});
    EXPECT_EQ(settings.hash_mb, 65536);
    parse({"-hash", "-5"});
    EXPECT_EQ(settings.hash_mb, 0);
    parse({"-threads", "0"});
    EXPECT_EQ(search_options.threads, 1);
    parse({"-threads", "999"});
    EXPECT_EQ(search_options.threads, 512);
    parse({"-d", "120"});
    EXPECT_EQ(settings.level.max_depth, 79);
    EXPECT_EQ(settings.level.moves_per_control, 1);
    EXPECT_FLOAT_EQ(settings.level.base_time, 10000.0f);
    parse({"-ss", "5"});
    EXPECT_EQ(search_options.selectivity, 10);
    parse({"-ss", "500"});
    EXPECT_EQ(search_options.selectivity, 200);
}

// A switch that takes the next word as its argument does not skip that word in the later matching.
// "-cfg -use_hce" stores "-use_hce" as the file name and also turns off the network evaluation.
TEST(Switches, AConsumedWordIsAlsoComparedWithTheLaterSwitches) {
    Parsed p = parse({"-cfg", "-use_hce"});
    EXPECT_STREQ(settings.config_file, "-use_hce");
    EXPECT_EQ(eval_options.use_nn, 0);
    p = parse({"-o", "-bench"});
    EXPECT_STREQ(p.tools.epd_out, "-bench");
    EXPECT_EQ(p.mode, MODE_BENCH);
    // -c comes before -o in the table, so a file name "-c" is only a file.
    parse({"-o", "-c"});
    EXPECT_EQ(output_mode.uci_mode, 1);
}

// A later mode switch overwrites the mode, but the file names that earlier switches stored stay in
// tools.
TEST(Switches, TheLastModeWins) {
    EXPECT_EQ(parse({"-bench", "-pbench"}).mode, MODE_PBENCH);
    EXPECT_EQ(parse({"-pbench", "-bench"}).mode, MODE_BENCH);
    Parsed p = parse({"-anepd", "suite.epd", "-tdstats", "mine.bin"});
    EXPECT_EQ(p.mode, MODE_TDSTATS);
    EXPECT_STREQ(p.tools.epd_in, "suite.epd");
    EXPECT_STREQ(p.tools.tdstats_input, "mine.bin");
    // Without its file -tdstats is a usage error.
    EXPECT_EQ(parse({"-anepd", "suite.epd", "-tdstats"}).status, 1);
}

// The match is on a substring: "x-scan_pgny" still selects MODE_SCAN_PGN and takes the following
// word as the PGN file.
TEST(Switches, ScanPgnMatchesInsideAWord) {
    Parsed p = parse({"x-scan_pgny", "games.pgn"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.mode, MODE_SCAN_PGN);
    EXPECT_STREQ(p.tools.pgn_in, "games.pgn");
}

// Status 1 marks a usage error. -mkbook2 needs one file; -gentraindata and -train need a file and
// a count, and a count of 0 is refused.
TEST(Switches, MissingWordsAreUsageErrors) {
    EXPECT_EQ(parse({"-scan_pgn"}).status, 1);
    EXPECT_EQ(parse({"-hash"}).status, 1);
    EXPECT_EQ(parse({"-c", "-noise"}).status, 1);
    EXPECT_EQ(parse({"-mkbook2"}).status, 1);
    EXPECT_EQ(parse({"-mkbook2", "in.epd"}).status, 0);
    EXPECT_EQ(parse({"-gentraindata", "out.bin"}).status, 1);
    EXPECT_EQ(parse({"-gentraindata", "out.bin", "0"}).status, 1);
    EXPECT_EQ(parse({"-train", "data.bin"}).status, 1);
    EXPECT_EQ(parse({"-train", "data.bin", "0"}).status, 1);
}

// -gentraindata with no fourth word uses the opening file "mybook_6mv.epd" and sets book_variety
// to 75. The -train count is in millions: 2 gives 2000000 and 3 gives 3000000.
TEST(Switches, TrainingSwitchesStoreTheirArguments) {
    Parsed p = parse({"-gentraindata", "out.bin", "5000"});
    EXPECT_EQ(p.mode, MODE_GENTRAINDATA);
    EXPECT_STREQ(p.tools.bin_file, "out.bin");
    EXPECT_EQ(p.tools.train_positions, 5000);
    EXPECT_STREQ(p.tools.openings_input, "mybook_6mv.epd");
    EXPECT_EQ(settings.book_variety, 75);
    p = parse({"-genrandom", "30", "-gennoise", "0", "-gentraindata", "g.bin", "70", "book.epd"});
    EXPECT_STREQ(p.tools.openings_input, "book.epd");
    EXPECT_EQ(p.tools.random_move_permille, 30);
    EXPECT_EQ(p.tools.generator_noise, 0);
    p = parse({"-train", "data.bin", "2", "1", "-c"});
    EXPECT_EQ(p.mode, MODE_TRAIN);
    EXPECT_EQ(p.tools.train_positions, 2000000);
    EXPECT_EQ(settings.hash_mb, 0);
    EXPECT_EQ(output_mode.uci_mode, 0);
    // A third word that is not 0 or 1 is not consumed.
    p = parse({"-train2", "data.bin", "3", "-c"});
    EXPECT_EQ(output_mode.uci_mode, 0);
    EXPECT_EQ(p.tools.train_positions, 3000000);
    // -lr and -mbatch (the old trainer's) take their word and change nothing.
    p = parse({"-scoretraindata", "in.epd", "-lr", "0.5", "-mbatch", "77", "-tw", "0.25"});
    EXPECT_EQ(p.mode, MODE_SCORETRAINDATA);
    EXPECT_STREQ(p.tools.epd_in, "in.epd");
    // -scoretraindata leaves syzygy_path at exactly this string, and -tw sets train_weight.
    EXPECT_STREQ(settings.syzygy_path, "\\Chess\\Syzygy\\6-Piece");
    EXPECT_FLOAT_EQ(settings.train_weight, 0.25f);
}

// These cases run the built executable and compare its output lines and exit code. Help lines
// start with two spaces and a dash. A missing argument gives exit code 1 and a single line naming
// the switch. The console dialect's own help lists perft.
TEST(CommandLine, HelpListsTheSwitchesAndAMissingArgumentIsNamed) {
    std::vector<std::string> out;
    ASSERT_EQ(run_engine({"--help"}, {}, out), 0);
    int switches = 0;
    for (auto& l : out) switches += starts_with(l, "  -");
    EXPECT_GT(switches, 30);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](auto& l) { return starts_with(l, "  -anepd FILE.epd "); }));
    EXPECT_EQ(run_engine({"-hash"}, {}, out), 1);
    EXPECT_EQ(out, std::vector<std::string>{"-hash needs an argument (vorn --help lists the switches)"});
    EXPECT_EQ(run_engine({"-tdstats"}, {}, out), 1);
    EXPECT_EQ(out, std::vector<std::string>{"-tdstats needs a training-record file (.bin)"});
    ASSERT_EQ(run_engine({"-c"}, {"help", "quit"}, out), 0);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](auto& l) { return starts_with(l, "perft N "); }));
}

// Returns "" when no Hash option line appears, so the comparison fails with the whole expected
// line shown.
static std::string hash_line(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    EXPECT_EQ(run_engine(args, {"uci", "quit"}, out), 0);
    for (auto& l : out)
        if (starts_with(l, "option name Hash ")) return l;
    return "";
}

// Without -hash, a small fixed limit picks a small table: -d 5 gives 2, -d 9 gives 4, -n 100000
// gives 2, -n 150000 gives 4, and -n 200001 gives 64. -hash -5 is clamped to 0.
TEST(CommandLine, HashSizeFollowsTheSwitchesAndSmallSearches) {
    EXPECT_EQ(hash_line({"-hash", "16"}), "option name Hash type spin default 16 min 0 max 65536");
    EXPECT_EQ(hash_line({"-hash", "-5"}), "option name Hash type spin default 0 min 0 max 65536");
    EXPECT_EQ(hash_line({"-d", "5"}), "option name Hash type spin default 2 min 0 max 65536");
    EXPECT_EQ(hash_line({"-d", "9"}), "option name Hash type spin default 4 min 0 max 65536");
    EXPECT_EQ(hash_line({"-n", "150000"}), "option name Hash type spin default 4 min 0 max 65536");
    EXPECT_EQ(hash_line({"-n", "100000"}), "option name Hash type spin default 2 min 0 max 65536");
    EXPECT_EQ(hash_line({"-n", "200001"}), "option name Hash type spin default 64 min 0 max 65536");
}

// With no input lines at all, -nps 1000000 prints "Elo= 3349" first and exits with 0.
TEST(CommandLine, NpsPrintsItsRating) {
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-nps", "1000000"}, {}, out), 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "Elo= 3349");
}

TEST(CommandLine, ScanPgnAloneIsAUsageError) {
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-scan_pgn"}, {}, out), 1);
    EXPECT_EQ(out, std::vector<std::string>{"-scan_pgn needs an argument (vorn --help lists the switches)"});
}

TEST(CommandLine, QuietDropsTheGreeting) {
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-quiet"}, {"isready"}, out), 0);
    // Only the calibration line is left of the start-up.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(starts_with(out[0], "info string et= ")) << out[0];
    EXPECT_EQ(out[1], "readyok");
}

// In this build a training run exits with 1 and prints only this one line.
TEST(CommandLine, TrainingIsRefused) {
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-train", "data.bin", "5"}, {}, out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "Need to compile with 'make train_'");
}

// Only the greeting and the start-up lines appear: the isready that is sent gets no readyok.
TEST(CommandLine, MkconfigRunsTheStartUpOnly) {
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-mkconfig"}, {"isready"}, out), 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "info string Hello from Vorn 7.14");
    EXPECT_TRUE(without_startup(out).empty());
}

// The file is read relative to the working directory dir.path(). A "#" line is skipped, and a line
// without "=" is ignored without an error. Spaces before a value are dropped but trailing ones are
// kept, which is why "other.bin  " still ends in two spaces.
TEST(CommandLine, ConfigFileIsAppliedAtStart) {
    TempDir dir;
    std::ofstream(dir.file("vorn.cfg")) << "Hash = 32\n# Threads = 4\nOwnBook_File=  other.bin  \nno equals here\n";
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-cfg", "vorn.cfg"}, {"uci", "quit"}, out, dir.path()), 0);
    auto has = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
    EXPECT_TRUE(has("info string loading parameters from vorn.cfg"));
    EXPECT_TRUE(has("info string Hash set to 32"));
    EXPECT_FALSE(has("info string Threads set to 4"));
    EXPECT_TRUE(has("option name Hash type spin default 32 min 0 max 65536"));
    EXPECT_TRUE(has("option name OwnBook_File type string default other.bin  "));
    EXPECT_TRUE(has("option name ConfigFilePath type string default vorn.cfg"));
}

// A config file that cannot be read costs one info line. Start-up goes on, and the session still
// answers isready.
TEST(CommandLine, AMissingConfigFileIsNamedAndSkipped) {
    TempDir dir;
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-cfg", "nothing.cfg"}, {"isready", "quit"}, out, dir.path()), 0);
    EXPECT_EQ(without_startup(out), (std::vector<std::string>{"info string can't read the configuration file nothing.cfg",
                                                              "readyok"}));
}

// In console mode, the first line after start-up is the board's FEN, here the start position.
TEST(CommandLine, ConsoleSwitchGivesTheConsoleDialect) {
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-c"}, {"quit"}, out), 0);
    out = without_startup(out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

TEST(CommandLine, AParameterFileReplacesTheBuiltInWeights) {
    // The built-in text with the queen worth twice as much.
    std::string text = builtin_param_text;
    // at points to the newline, so at + 11 skips it and the ten characters "mtl_queen,", and atoi
    // reads the first number.
    const size_t at = text.find("\nmtl_queen,");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find('\n', at + 1);
    const int queen = atoi(text.c_str() + at + 11);  // its middle-game value
    // Replaces the line from its first character up to, but not including, the next newline, so
    // both neighbouring newlines stay in place.
    text.replace(at + 1, end - at - 1, "mtl_queen,2100,2100");
    TempDir dir;
    std::ofstream(dir.file("weights.txt")) << text;
    // The black queen is missing from the start position, so the material score is about one queen
    // in White's favour.
    const std::vector<std::string> session = {"fen rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "ev", "quit"};
    auto material = [&](const std::vector<std::string>& args) {
        std::vector<std::string> out;
        EXPECT_EQ(run_engine(args, session, out, dir.path()), 0);
        for (auto& l : out)
            if (l.find(" mtl= ") != std::string::npos) return atoi(l.c_str() + l.find(" mtl= ") + 6);
        ADD_FAILURE() << "no material line";
        return 0;
    };
    int built_in = material({"-use_hce", "-c"});
    int doubled = material({"-use_hce", "-params", "weights.txt", "-c"});
    // The bounds let the reported material differ somewhat from the raw queen weight, both with
    // the built-in weights and with the doubled ones.
    EXPECT_NEAR(built_in, queen, 40);
    EXPECT_NEAR(doubled, 2100, 80);
    std::vector<std::string> out;
    // A parameter file that cannot be read is reported and skipped, and the exit code stays 0.
    EXPECT_EQ(run_engine({"-params", "none.txt"}, {"quit"}, out, dir.path()), 0);
    EXPECT_NE(std::find(out.begin(), out.end(), "info string can't read parameters from none.txt"), out.end());
}
