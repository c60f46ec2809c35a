// The fixed 20-position benchmark: time, nodes and speed of a search of
// each position.
#pragma once

#include "../search/search_limits.h"

// threaded: the search runs in worker threads (-bench) or on the calling
// thread (-pbench); level: the command line's limits (depth 17 unless it
// sets one); engine_name heads the report.
void run_benchmark(bool threaded, const SearchLimits& level, const char* engine_name);
