// Searches driven through the executable's protocol: limits, stop, ponder,
// several threads, multi-PV output and the clock. The engines run with the
// hand-crafted evaluation, whose fixed-depth searches stay small.
#include <gtest/gtest.h>
#include <chrono>
#include <set>
#include "../shell/engine_process.h"
#include "../shell/legal_texts.h"

namespace {

// Position that is_legal_text replays the listed moves from. It has no move counters, so only the
// placement, side, castling and en passant fields matter.
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Drops the 9 characters of "bestmove " and keeps the first word. For example, "bestmove e7e5
// ponder g1f3" gives "e7e5". A missing line, or one shorter than 9 characters, gives "", which
// never passes a legality check.
std::string move_of(const std::optional<std::string>& line) {
    if (!line || line->size() < 9) return "";
    std::string s = line->substr(9);
    return s.substr(0, s.find(' '));
}

// Value of the word after key in an info line, -1 when absent.
long long field(const std::string& line, const std::string& key) {
    // The key is matched with a space on each side, so " depth " does not match inside " seldepth
    // ". For "info depth 7 seldepth 12", at + 5 + 2 lands on the 7, and stoll stops at the
    // following space.
    size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + key.size() + 2));
}

// Keeps only iteration reports, in output order, so back() is the newest report. Because e.lines()
// keeps the whole session, back() belongs to the latest search only once its bestmove has been
// waited for.
std::vector<std::string> info_lines(const EngineProcess& e) {
    std::vector<std::string> out;
    for (auto& l : e.lines())
        if (starts_with(l, "info depth ") || starts_with(l, "info multipv ")) out.push_back(l);
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(SearchSession, DepthLimitedSearchReportsEachIteration) {
    // Every session runs with the hand-crafted evaluation, so fixed-depth runs stay quick.
    EngineProcess e({"-use_hce"});
    e.send("position startpos moves e2e4");
    e.send("go depth 7");
    std::string move = move_of(e.wait_for_prefix("bestmove "));
    // The move must be legal in the position after e2e4, which is the one sent above.
    EXPECT_TRUE(is_legal_text(START, {"e2e4"}, move)) << move;
    auto info = info_lines(e);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(field(info.back(), "depth"), 7);
    // The final line's first move is the best move.
    const std::string& last = info.back();
    // The principal variation starts 4 characters after " pv ". Only move.size() characters are
    // compared, so longer moves such as promotions are compared whole.
    EXPECT_EQ(last.substr(last.find(" pv ") + 4, move.size()), move);
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, MateIsReportedInMoves) {
    EngineProcess e({"-use_hce"});
    e.send("position fen r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 0 1");
    e.send("go depth 6");
    EXPECT_EQ(move_of(e.wait_for_prefix("bestmove ")), "d5d8");
    // The mate is Qd8+ Bxd8 Re8#: two White moves, reported as "mate 2".
    EXPECT_NE(info_lines(e).back().find(" score mate 2 "), std::string::npos) << info_lines(e).back();
    // The losing side counts its own moves too: mated after one move of
    // its own is "mate -1", after two "mate -2".
    for (auto [fen, shown] : {std::pair{"k7/8/1K6/8/8/8/8/7R b - - 0 1", " score mate -1 "},
                              std::pair{"1k6/8/2K5/8/8/8/8/7R b - - 0 1", " score mate -2 "}}) {
        // The same engine is reused, which works only because the previous bestmove has already
        // been received.
        e.send(std::string("position fen ") + fen);
        e.send("go depth 8");
        ASSERT_TRUE(e.wait_for_prefix("bestmove "));
        EXPECT_NE(info_lines(e).back().find(shown), std::string::npos) << info_lines(e).back();
    }
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, MultiPvPrintsOneLinePerIndex) {
    EngineProcess e({"-use_hce"});
    e.send("setoption name MultiPV value 3");
    e.send("position startpos");
    e.send("go depth 6");
    ASSERT_TRUE(e.wait_for_prefix("bestmove "));
    std::set<std::string> first_moves;
    // Indexed directly by the multipv value 1 to 3; slot 0 stays unused.
    int at_depth6[4] = {0, 0, 0, 0};
    auto info = info_lines(e);
    info.pop_back();  // the closing repeat of the first line
    for (auto& l : info) {
        long long k = field(l, "multipv");
        // Lines from shallower iterations are skipped, as are lines without a multipv field, for
        // which field gives -1.
        if (field(l, "depth") != 6 || k < 1 || k > 3) continue;
        at_depth6[k]++;
        // Three distinct 4-character first moves at depth 6 means each index reported a different
        // root move.
        first_moves.insert(l.substr(l.find(" pv ") + 4, 4));
    }
    EXPECT_EQ(at_depth6[1], 1);
    EXPECT_EQ(at_depth6[2], 1);
    EXPECT_EQ(at_depth6[3], 1);
    EXPECT_EQ(first_moves.size(), 3u);
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, NodeLimitEndsTheSearch) {
    EngineProcess e({"-use_hce"});
    e.send("position startpos");
    // The count must reach 20000, and the search must then stop before ten times that.
    e.send("go nodes 20000");
    std::string move = move_of(e.wait_for_prefix("bestmove ", 30));
    EXPECT_TRUE(is_legal_text(START, {}, move)) << move;
    long long nodes = field(info_lines(e).back(), "nodes");
    EXPECT_GE(nodes, 20000);
    EXPECT_LT(nodes, 200000);
    // The limit belongs to that go only.
    e.send("go depth 9");
    ASSERT_TRUE(e.wait_for_prefix("bestmove ", 60));
    EXPECT_EQ(field(info_lines(e).back(), "depth"), 9);
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, InfiniteSearchServesIsreadyAndStops) {
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    e.send("position startpos moves d2d4 d7d5");
    e.send("go infinite");
    // isready has to be answered while the infinite search keeps running. The 5-second wait would
    // fail if the answer came only after the search ended.
    e.send("isready");
    EXPECT_TRUE(e.wait_for_prefix("readyok", 5));
    e.send("stop");
    // An infinite search prints bestmove only after stop.
    std::string move = move_of(e.wait_for_prefix("bestmove ", 5));
    EXPECT_TRUE(is_legal_text(START, {"d2d4", "d7d5"}, move)) << move;
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, PonderWaitsForPonderhitOrStop) {
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    e.send("position startpos moves e2e4 e7e5");
    e.send("go ponder wtime 2000 btime 2000");
    // Pondering never ends on the clock.
    EXPECT_FALSE(e.wait_for_prefix("bestmove ", 1.0));
    // ponderhit turns the ponder search into a normal timed one, which must then answer within 5
    // seconds.
    e.send("ponderhit");
    std::string move = move_of(e.wait_for_prefix("bestmove ", 5));
    EXPECT_TRUE(is_legal_text(START, {"e2e4", "e7e5"}, move)) << move;

    e.send("go ponder wtime 2000 btime 2000");
    // This time the ponder search is ended by stop instead of ponderhit.
    EXPECT_FALSE(e.wait_for_prefix("bestmove ", 0.5));
    e.send("stop");
    EXPECT_TRUE(e.wait_for_prefix("bestmove ", 5));
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, TwoThreadsSearchAndQuitMidSearch) {
    EngineProcess e({"-use_hce"});
    e.send("setoption name Threads value 2");
    e.send("position startpos moves g1f3");
    e.send("go depth 10");
    std::string move = move_of(e.wait_for_prefix("bestmove ", 60));
    EXPECT_TRUE(is_legal_text(START, {"g1f3"}, move)) << move;
    e.send("go infinite");
    // quit arrives during an infinite search with two threads running.
    e.send("quit");
    // The search in progress still answers before the engine ends.
    EXPECT_TRUE(e.wait_for_prefix("bestmove ", 5));
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, TheClockIsRespected) {
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    e.send("position startpos");
    e.send("isready");
    // Waiting for readyok first keeps the startup work out of the timing below.
    ASSERT_TRUE(e.wait_for_prefix("readyok"));
    // One second on the clock: the move must come well within it.
    auto t0 = std::chrono::steady_clock::now();
    e.send("go wtime 1000 btime 1000");
    ASSERT_TRUE(e.wait_for_prefix("bestmove ", 5));
    EXPECT_LT(seconds_since(t0), 1.0);
    // A fixed move time is used, not exceeded by much.
    t0 = std::chrono::steady_clock::now();
    e.send("go movetime 300");
    ASSERT_TRUE(e.wait_for_prefix("bestmove ", 5));
    double spent = seconds_since(t0);
    // Allows 20 milliseconds under the 300 ms asked for, to cover timer and pipe granularity.
    EXPECT_GE(spent, 0.28);
    EXPECT_LT(spent, 2.0);
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, ASingleReplyEndsAfterDepthFive) {
    EngineProcess e({"-use_hce"});
    // Black's king has one move.
    e.send("position fen k7/8/1K6/8/8/8/8/7R b - - 0 1");
    // Ten minutes each: the search ending early can only come from the single legal reply, not
    // from the clock.
    e.send("go wtime 600000 btime 600000");
    EXPECT_EQ(move_of(e.wait_for_prefix("bestmove ", 30)), "a8b8");
    // Allows one iteration beyond depth five.
    EXPECT_LE(field(info_lines(e).back(), "depth"), 6);
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, MovesToGoAndIncrementsShareTheClock) {
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    e.send("position startpos moves e2e4");
    auto t0 = std::chrono::steady_clock::now();
    // One move to go: about half of the three seconds, never all of them.
    e.send("go wtime 3000 btime 3000 movestogo 1");
    std::string move = move_of(e.wait_for_prefix("bestmove ", 10));
    EXPECT_TRUE(is_legal_text(START, {"e2e4"}, move)) << move;
    // All 3 seconds would exceed this bound. Half of them, as the comment above expects, stays
    // well inside it.
    EXPECT_LT(seconds_since(t0), 2.5);
    t0 = std::chrono::steady_clock::now();
    e.send("go wtime 500 btime 500 winc 200 binc 200");
    move = move_of(e.wait_for_prefix("bestmove ", 10));
    EXPECT_TRUE(is_legal_text(START, {"e2e4"}, move)) << move;
    // 500 ms left plus a 200 ms increment: the move must come within 0.7 s.
    EXPECT_LT(seconds_since(t0), 0.7);
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, CastlingIsReadInBothNotations) {
    const std::vector<std::string> before = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6"};
    // "e1h1" is castling written as the king taking its rook. Both spellings must be accepted.
    for (const char* castle : {"e1g1", "e1h1"}) {
        EngineProcess e({"-use_hce"});
        ASSERT_TRUE(e.skip_startup());
        std::string line = "position startpos moves";
        for (auto& m : before) line += " " + m;
        e.send(line + " " + castle);
        e.send("go depth 5");
        std::string move = move_of(e.wait_for_prefix("bestmove ", 20));
        auto played = before;
        // Both spellings are checked against a game recorded with e1g1, so they must lead to the
        // same position.
        played.push_back("e1g1");
        EXPECT_TRUE(is_legal_text(START, played, move)) << castle << ": " << move;
        // Any "illegal move" report means the castling text was rejected.
        for (auto& l : e.lines()) EXPECT_EQ(l.find("illegal move"), std::string::npos) << l;
        e.send("quit");
        EXPECT_EQ(e.finish(), 0);
    }
}

TEST(SearchSession, Chess960CastlingWithKingAndRookSwapping) {
    // King f1 and rook g1: castling short swaps them, written king takes rook.
    const std::string fen = "1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1";
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    e.send("setoption name UCI_Chess960 value true");
    e.send("position fen " + fen + " moves f1g1");
    e.send("go depth 6");
    std::string move = move_of(e.wait_for_prefix("bestmove ", 20));
    EXPECT_TRUE(is_legal_text(fen, {"f1g1"}, move)) << move;
    // After the castling White's king stands on g1 and the rook on f1: the
    // rook moves on, the king cannot castle again.
    e.send("position fen " + fen + " moves f1g1 a7a6 f1e1");
    // The king returning from g1 onto its rook's square would be castling again. It must be
    // reported, and it is the only report allowed.
    e.send("position fen " + fen + " moves f1g1 a7a6 g1f1");
    // The readyok reply ensures both position commands have been processed before the lines are
    // read.
    e.send("isready");
    ASSERT_TRUE(e.wait_for_prefix("readyok"));
    std::vector<std::string> illegal;
    for (auto& l : e.lines())
        if (l.find("illegal move") != std::string::npos) illegal.push_back(l);
    EXPECT_EQ(illegal, std::vector<std::string>{"info string illegal move g1f1"});
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, ARepeatedRootIsAnnouncedAndStillSearched) {
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    // Both knights go out and back twice, so the start position occurs for the third time.
    e.send("position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8");
    e.send("go depth 5");
    // The draw is announced first, and the search to depth 5 still follows.
    EXPECT_TRUE(e.wait_for_prefix("info string Draw!", 10));
    // The front end still gets its move, found by a search to the depth asked.
    EXPECT_TRUE(e.wait_for_prefix("info depth 5 ", 10));
    EXPECT_TRUE(e.wait_for_prefix("bestmove ", 10));
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, StrengthLimitSlowsTheSearchDown) {
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    e.send("position startpos");
    e.send("go movetime 400");
    ASSERT_TRUE(e.wait_for_prefix("bestmove ", 10));
    // Node count of the same 400 ms search at full strength, used as the comparison baseline.
    long long full = field(info_lines(e).back(), "nodes");
    // About 14 nodes a second: after depth 1 the main worker mostly sleeps.
    e.send("setoption name UCI_LimitStrength value true");
    e.send("setoption name UCI_Elo value 1500");
    e.send("go movetime 400");
    std::string move = move_of(e.wait_for_prefix("bestmove ", 10));
    EXPECT_TRUE(is_legal_text(START, {}, move)) << move;
    long long slow = field(info_lines(e).back(), "nodes");
    // The limited search must use fewer than a twentieth of the full-strength nodes.
    EXPECT_GT(full, 20 * slow) << full << " against " << slow;
    EXPECT_LT(slow, 2000);
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

TEST(SearchSession, SelectivityShapesTheMarginTables) {
    EngineProcess e({"-use_hce"});
    ASSERT_TRUE(e.skip_startup());
    // Each _show prints the margin tables, first with the default selectivity and then with 50.
    e.send("_show");
    e.send("setoption name Selectivity value 50");
    e.send("_show");
    e.send("isready");
    ASSERT_TRUE(e.wait_for_prefix("readyok"));
    std::vector<std::string> fp;
    for (auto& l : e.lines())
        if (starts_with(l, "FP_margins= ")) fp.push_back(l);
    // Exactly one FP_margins line is expected per _show.
    ASSERT_EQ(fp.size(), 2u);
    EXPECT_EQ(fp[0], "FP_margins=  100 200 300 400 9000 9000 9000");
    // At 50 each finite margin is one and a half times its default, for example 100 becomes 150.
    // The 9000 entries stay unchanged.
    EXPECT_EQ(fp[1], "FP_margins=  150 300 450 600 9000 9000 9000");
    e.send("quit");
    EXPECT_EQ(e.finish(), 0);
}

}  // namespace
