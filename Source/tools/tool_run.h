// What the command-line tools share while one runs: the request to stop
// (a termination signal, or a tool that has finished its work), which the
// search sees through the tools' search host; the host reads no input, so
// a tool runs the same with or without a terminal or a closed input.
#pragma once
#include <atomic>

extern std::atomic<bool> tool_stop;
// Makes the searches of the tools run without input polling, stopped by
// tool_stop alone.
void begin_tool_run();
