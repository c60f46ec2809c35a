// The game record as the shell uses it: the search's game block and the
// settings' level for its side to move.
#pragma once
#include "../search/game.h"
#include "settings.h"

// The settings' level for the game position's side to move.
inline SearchLimits game_level_limits() { return level_limits(settings, game_position().side, game_ply()); }
