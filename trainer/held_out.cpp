/*
 * Measures how far, as win probabilities, the loaded network's score, the hand-crafted score and
 * the record's stored score lie from each sampled record's target and from its game result. It
 * also measures their mean absolute size. One search thread holds the position and evaluation
 * state for every sample. The sums are divided by the number of positions used once the pass ends.
 */
#include "held_out.h"
#include <cstdlib>
#include "eval/hce.h"
#include "eval/network.h"
#include "search/thread.h"

HeldOutLosses held_out_losses(const TrainingRecord* records, int64_t count, int step) {
    HeldOutLosses out;
    SearchThread* t = new_tool_block();
    if (!t) return out;
    // A step below 1 is taken as 1.
    for (int64_t i = 0; i < count; i += step < 1 ? 1 : step) {
        float target;
        // Records that do not convert are skipped and left out of the count.
        if (!record_to_position(records, i, t->pos, &target)) continue;
        t->eval.ply = 1;
        const int net = network_eval(t->pos, t->eval);
        if (net == -10001) break;  // no network buffers
        t->eval.ply = 1;
        const int hce = hce_eval(t->pos, t->eval);
        const double result = score_to_probability(records[i].result);
        auto err = [&](double score, double against) {
            const double d = score_to_probability(score) - against;
            return d * d;
        };
        // Each error is the squared difference of probabilities, e.g. 0.6 against 0.5 adds 0.01.
        out.network += err(net, target);
        out.handmade += err(hce, target);
        out.recorded += err(records[i].static_score, target);
        out.network_result += err(net, result);
        out.handmade_result += err(hce, result);
        out.recorded_result += err(records[i].static_score, result);
        out.network_size += std::abs(net);
        out.handmade_size += std::abs(hce);
        out.recorded_size += std::abs(int(records[i].static_score));
        out.positions++;
    }
    free_tool_block(t);
    // With no usable positions every figure stays 0.
    if (out.positions) {
        for (double* v : {&out.network, &out.handmade, &out.recorded, &out.network_result, &out.handmade_result,
                          &out.recorded_result, &out.network_size, &out.handmade_size, &out.recorded_size})
            *v /= double(out.positions);
    }
    return out;
}
