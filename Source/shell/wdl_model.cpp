#include "wdl_model.h"
#include <algorithm>
#include <cmath>
#include "../position/position.h"
#include "../search/search.h"

namespace {

// win = 1 / (1 + exp((a - s) / b)), loss = 1 / (1 + exp((a + s) / b)),
// with a and b quadratic in t = material / 58 (58: the start position's).
// Fitted on network 13's games against itself at 2 000 nodes a move,
// without random moves (docs/training.md, the WDL model).
constexpr double A[3] = {310.16, -485.74, 268.95};
constexpr double B[3] = {80.47, -9.22, 76.56};
constexpr int MATERIAL_LIMIT = 78;

}  // namespace

int wdl_material(const Position& p) {
    int m = 0;
    for (int c = 0; c < 2; c++)
        m += piece_count(p, c, PAWN) + 3 * (piece_count(p, c, KNIGHT) + piece_count(p, c, BISHOP)) +
             5 * piece_count(p, c, ROOK) + 9 * piece_count(p, c, QUEEN);
    return m;
}

Wdl wdl_of(int score, int material) {
    if (score >= MATE_BOUND) return {1000, 0, 0};
    if (score <= -MATE_BOUND) return {0, 0, 1000};
    const double t = std::min(material, MATERIAL_LIMIT) / 58.0;
    const double a = A[0] + A[1] * t + A[2] * t * t;
    const double b = std::max(1.0, B[0] + B[1] * t + B[2] * t * t);
    const double s = std::clamp(score, -4000, 4000);
    const int win = int(std::lround(1000 / (1 + std::exp((a - s) / b))));
    const int loss = int(std::lround(1000 / (1 + std::exp((a + s) / b))));
    return {win, std::max(0, 1000 - win - loss), std::min(loss, 1000 - win)};
}
