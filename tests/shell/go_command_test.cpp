// The go command read into search limits, on text alone.
#include <gtest/gtest.h>
#include "../support/test_position.h"
#include "position/notation.h"
#include "shell/go_command.h"

namespace {

struct Case {
    const char* text;
    int side;
    int16_t moves_per_control, moves_to_go, max_depth;
    int64_t max_nodes;
    float base_time, time_left, increment;
    int mate_moves;
};

TEST(ParseGo, EachCommandGivesItsLimits) {
    const float U = UNLIMITED_SECONDS;
    const int64_t N = NO_NODE_LIMIT;
    const Case cases[] = {
        // The clock in seconds, the mover's increment, n moves a period.
        {"wtime 3000 btime 4000 winc 100 binc 200 movestogo 20", 0, 40, 20, 80, N, 60, 3.0f, 0.1f, 0},
        {"wtime 3000 btime 4000 winc 100 binc 200", 1, CLOCK_SUDDEN_DEATH, 0, 80, N, 60, 4.0f, 0.2f, 0},
        // A negative clock is 0; the words' order does not matter.
        {"binc 50 btime -50 wtime 900", 1, CLOCK_SUDDEN_DEATH, 0, 80, N, 60, 0.0f, 0.05f, 0},
        // Depth is capped at 80 and has no clock.
        {"depth 200", 0, CLOCK_PER_MOVE, 0, 80, N, U, 60, 0, 0},
        {"depth 7", 0, CLOCK_PER_MOVE, 0, 7, N, U, 60, 0, 0},
        {"nodes 5000", 0, CLOCK_PER_MOVE, 0, 80, 5000, U, 60, 0, 0},
        {"nodes -5", 0, CLOCK_PER_MOVE, 0, 80, 0, U, 60, 0, 0},
        {"movetime 250", 0, CLOCK_PER_MOVE, 0, 80, N, 0.25f, 60, 0, 0},
        // movetime is applied after depth, whichever comes first.
        {"movetime 250 depth 9", 0, CLOCK_PER_MOVE, 0, 9, N, 0.25f, 60, 0, 0},
        {"infinite", 0, CLOCK_PER_MOVE, 0, 80, N, U, 60, 0, 0},
        // A mate in 3 without a clock: no time limit, depth a few plies past it.
        {"mate 3", 0, CLOCK_PER_MOVE, 0, 12, N, U, 60, 0, 3},
        {"mate 99 wtime 5000 btime 5000", 0, CLOCK_SUDDEN_DEATH, 0, 66, N, 60, 5.0f, 0, 30},
        {"mate 2 depth 4", 0, CLOCK_PER_MOVE, 0, 4, N, U, 60, 0, 2},
        // Unknown words and a missing value.
        {"banana depth", 0, CLOCK_PER_MOVE, 0, 0, N, U, 60, 0, 0},
    };
    for (const Case& c : cases) {
        GoContext context;
        context.side = c.side;
        const GoCommand go = parse_go(c.text, context);
        const SearchLimits& l = go.limits;
        EXPECT_EQ(l.moves_per_control, c.moves_per_control) << c.text;
        EXPECT_EQ(l.moves_to_go, c.moves_to_go) << c.text;
        EXPECT_EQ(l.max_depth, c.max_depth) << c.text;
        EXPECT_EQ(l.max_nodes, c.max_nodes) << c.text;
        EXPECT_FLOAT_EQ(l.base_time, c.base_time) << c.text;
        EXPECT_FLOAT_EQ(l.time_left, c.time_left) << c.text;
        EXPECT_FLOAT_EQ(l.increment, c.increment) << c.text;
        EXPECT_EQ(l.mate_moves, c.mate_moves) << c.text;
    }
}

TEST(ParseGo, TheClockCarriesFromOneGoToTheNext) {
    GoContext context;
    // The session's own limits and standing settings reach the search.
    context.max_depth = 12;
    context.move_overhead = 70;
    context.ponder_option = true;
    GoCommand go = parse_go("wtime 8000 btime 9000 winc 500", context);
    EXPECT_EQ(go.limits.max_depth, 12);
    EXPECT_EQ(go.limits.move_overhead, 70);
    EXPECT_TRUE(go.limits.ponder);
    // A bare go after it plays on that clock ...
    context.clock = go.clock;
    go = parse_go("", context);
    EXPECT_FLOAT_EQ(go.limits.time_left, 8.0f);
    EXPECT_FLOAT_EQ(go.limits.increment, 0.5f);
    // ... but after a fixed-limit go on the new-game clock.
    context.clock = parse_go("depth 3", context).clock;
    go = parse_go("ponder", context);
    EXPECT_TRUE(go.ponder);
    EXPECT_FALSE(go.infinite);
    EXPECT_FLOAT_EQ(go.limits.time_left, 60.0f);
    EXPECT_FLOAT_EQ(go.limits.increment, 0.0f);
    EXPECT_TRUE(parse_go("infinite", context).infinite);
}

TEST(ParseGo, SearchmovesKeepsTheLegalMovesNamed) {
    init_engine_tables();
    TestBoard b(start_fen);
    GoContext context;
    context.position = &b.pos();
    // Words that name no legal move are passed over; repeats count once.
    const SearchLimits l = parse_go("depth 5 searchmoves e2e4 d2d4 e2e4 e7e5 zz", context).limits;
    EXPECT_EQ(l.max_depth, 5);
    ASSERT_EQ(l.root_move_count, 2);
    EXPECT_TRUE(root_move_allowed(l, legal_move_from_text(b.pos(), "e2e4")));
    EXPECT_TRUE(root_move_allowed(l, legal_move_from_text(b.pos(), "d2d4")));
    EXPECT_FALSE(root_move_allowed(l, legal_move_from_text(b.pos(), "a2a3")));
    EXPECT_EQ(parse_go("wtime 1000", context).limits.root_move_count, 0);
}

}  // namespace
