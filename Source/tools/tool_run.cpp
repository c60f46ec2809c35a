/*
 * Points the search host at the tools' game block, with no input polling and tool_stop as the quit
 * test.
 */
#include "tool_run.h"
#include "../search/game.h"
#include "../search/search_control.h"

std::atomic<bool> tool_stop{false};

static bool tool_stopping() { return tool_stop.load(std::memory_order_relaxed); }

void begin_tool_run() {
    SearchHost host = search_host();
    host.game = game_block;
    host.poll_input = nullptr;
    host.quitting = tool_stopping;
    set_search_host(host);
}
