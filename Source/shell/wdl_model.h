// Win, draw and loss chances for a score, as UCI_ShowWDL reports them: a
// model of Vorn's own self-play games, where a score of the same size is
// more often a draw with little material on the board and more often
// decisive with much (tools/training/fit_wdl.py fits it; docs/training.md
// says on which games).
#pragma once

struct Position;

struct Wdl {
    int win, draw, loss;  // per mille, adding up to 1000
};

// The chances of the side to move for a score in centipawns (mate scores
// included) with the given material on the board.
Wdl wdl_of(int score, int material);
// The material the model counts: pawns 1, knights and bishops 3, rooks 5,
// queens 9, both sides.
int wdl_material(const Position& p);
