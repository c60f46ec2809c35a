// The console dialect for a person at a terminal.
#pragma once
#include "../position/position.h"

// The driver plays the found move on the game board (engine_plays), and
// keeps playing both sides (self_play).
extern int engine_plays, self_play;

void console_command(const char* line);
// Counts the move paths of depth plies from the game position; with divide,
// each root move's count first. Stops on ".", "stop" or "quit".
void run_perft(int depth, bool divide);
// The last move, the quiescence score and the term trace of the game position.
void evaluation_report();

// The position of the last console search (key and side), whose best move
// starts the pv line: the table keeps no entry for the root itself.
extern uint64_t searched_key;
extern int searched_side;
