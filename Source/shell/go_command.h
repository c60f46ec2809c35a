// The protocol's go command read into the limits of one search: a pure
// function of the command's words, the session's clock as the earlier go
// commands left it, and the engine's standing settings.
#pragma once
#include <cstdint>
#include "../search/search_limits.h"

struct Position;

// The clock of a UCI session, carried from one go to the next.
struct SessionClock {
    int16_t moves_per_control = CLOCK_SUDDEN_DEATH;  // of the last go
    int16_t moves_to_go = 0;
    float base_time = 60.0f;  // a fixed-limit go's time
    float increment = 0.0f;   // the mover's, as last given
    float time_left[2] = {60.0f, 60.0f};
};

// What a go reads besides its words: the clock, the side to move, its
// position (for searchmoves) and the settings no go changes.
struct GoContext {
    SessionClock clock;
    int side = 0;
    const Position* position = nullptr;
    int16_t max_depth = MAX_SEARCH_DEPTH;  // the session's own limits (command line)
    int64_t max_nodes = NO_NODE_LIMIT;
    int64_t node_check = NO_NODE_LIMIT;
    int16_t stop_depth = MAX_SEARCH_DEPTH;
    int16_t move_overhead = 50;
    bool ponder_option = false;
};

struct GoCommand {
    SearchLimits limits;
    SessionClock clock;  // the clock as this go leaves it
    bool infinite = false;  // the result waits for stop
    bool ponder = false;    // go ponder: the result waits for ponderhit or stop
};

GoCommand parse_go(const char* text, const GoContext& context);
