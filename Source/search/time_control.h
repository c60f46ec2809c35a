// When the search stops: the clock and the target time.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<float> elapsed_now;  // seconds since the search started
extern std::atomic<float> target_time;
// The node count after which the node and depth limits are tested, this search.
extern int64_t search_node_check;

// With reset the clock starts at 0; otherwise elapsed_now is brought up to
// date. Returns the elapsed seconds.
float read_clock(bool reset);
// The search's stop rules, all of them here:
// - the clock: recomputes the target time and sets the stop flag when it
//   is reached (the main thread's poll and the throttle call it);
void check_time();
// - the node and stop-depth limits, tested by the main worker as it counts
//   nodes; true when the search must stop;
bool node_limits_reached(int64_t nodes, int iteration_depth);
// - the end of an iteration: the depth limit, a mate found within the
//   depth searched, or the end of the history or ply stack.
bool iteration_limits_reached(int N, int score, int game_plies, int max_depth);
