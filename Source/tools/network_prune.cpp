/*
 * Builds a narrower network from the loaded one. It evaluates every training record's position and
 * sums, for each accumulator unit, the squared product of its activation and output weight. It
 * then keeps the PRUNED_WIDTH units with the largest mean sums. Their feature weights, biases and
 * output weights are written, scaled by 4 and clamped to ±4096, under a header of the new width.
 * The training records are read before the statistics are gathered and released afterwards.
 */
#include "network_prune.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "../eval/network.h"
#include "../search/thread.h"
#include "training_data.h"

int prune_network(const char* training_file, const char* output) {
    printf("%s\n", training_file);
    const Network& n = network;
    // Pruning runs only when both accumulators have the same width and that width exceeds
    // PRUNED_WIDTH. Every early exit returns 0.
    if (n.o <= PRUNED_WIDTH || n.u != n.o) {
        printf("the network is %d wide: nothing to prune to %d, nothing written\n", n.o, PRUNED_WIDTH);
        return 0;
    }
    if (read_training_file(training_file) != 0) {
        printf("can't read training records from %s, nothing written\n", training_file);
        return 0;
    }
    SearchThread& t = *thread_table[0];
    // The statistics use the first search thread's position and evaluation state.
    attach_position(t);

    printf("Collecting stats ...\n");
    std::vector<float> stats[2];
    for (int64_t i = 0; i < training_count; i++) {
        float target;
        if (!record_to_position(training_records, i, t.pos, &target)) continue;
        // The statistics are sized at the first usable record, so they stay empty when no record
        // converts, and that case is reported further down.
        if (stats[0].empty()) {
            stats[0].assign(size_t(n.o), 0.0f);
            stats[1].assign(size_t(n.u), 0.0f);
        }
        t.eval.ply = 1;
        network_eval(t.pos, t.eval);
        auto* s = static_cast<NetworkState*>(t.eval.network);
        if (!s) continue;
        network_activations(*s);
        for (int k = 0; k < 2; k++) {
            const int16_t* act = k == WHITE ? s->white_act : s->black_act;
            // Each perspective's activations are paired with block_a when that perspective is the
            // side to move, and with block_b otherwise.
            const int16_t* row = k == t.pos.side ? n.block_a : n.block_b;
            int size = k == WHITE ? n.o : n.u;
            for (int j = 0; j < size; j++) {
                float c = float(act[j]) * float(row[j]);
                // The 1e-6 factor keeps the sums small; for example, an activation of 100 with a
                // weight of 50 adds 25.
                stats[k][size_t(j)] += c * c * 0.000001f;
            }
        }
    }
    release_training_file();

    if (stats[0].empty()) {
        printf("no usable position in %s, nothing written\n", training_file);
        return 0;
    }
    printf("Writing pruned net to %s ...\n", output);
    const int64_t rows = int64_t(768) * n.buckets;
    // There are 768 feature rows per bucket for each kept unit, plus 18 further values per unit:
    // two biases and eight entries each of block_a and block_b.
    const int64_t count = rows * PRUNED_WIDTH + 18 * PRUNED_WIDTH;
    std::vector<float> out;
    try {
        out.assign(size_t(count), 0.0f);
    } catch (...) {
        printf("out of memory, nothing written\n");
        return 0;
    }
    float* bias_w = out.data() + rows * PRUNED_WIDTH;
    float* bias_b = bias_w + PRUNED_WIDTH;
    float* block_a = bias_b + PRUNED_WIDTH;
    float* block_b = block_a + 8 * PRUNED_WIDTH;
    // Greedy choice: each pass takes the unit with the largest mean and then zeroes it, so the
    // next pass takes the next largest. Ties go to the lower index.
    for (int j = 0; j < PRUNED_WIDTH; j++) {
        int best = 0;
        float best_value = -1;
        for (int i = 0; i < n.o; i++) {
            float v = (stats[0][size_t(i)] + stats[1][size_t(i)]) / 2;
            if (v > best_value) best_value = v, best = i;
        }
        stats[0][size_t(best)] = stats[1][size_t(best)] = 0;
        // Copies feature column best of the loaded network into column j of the new one.
        for (int64_t r = 0; r < rows; r++) out[size_t(r * PRUNED_WIDTH + j)] = n.features[r * n.o + best];
        bias_w[j] = n.white_bias[best];
        bias_b[j] = n.black_bias[best];
        for (int b = 0; b < 8; b++) {
            block_a[b * PRUNED_WIDTH + j] = n.block_a[int64_t(b) * n.o + best];
            block_b[b * PRUNED_WIDTH + j] = n.block_b[int64_t(b) * n.u + best];
        }
    }

    int16_t header[NN_HEADER_FIELDS];
    for (int i = 0; i < NN_HEADER_FIELDS; i++) header[i] = n.header[i];
    header[NN_WHITE_ACC] = header[NN_BLACK_ACC] = PRUNED_WIDTH;
    header[NN_WEIGHT_DIVISOR] = 4096;
    // The material and hidden layers are not carried over.
    header[NN_MATERIAL] = header[NN_HIDDEN] = 0;
    std::vector<int16_t> stored(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; i++) {
        // Each value is multiplied by 4, rounded and clamped; for example, 0.3 becomes 1, and 2000
        // becomes 4096.
        long v = std::lround(4.0 * double(out[size_t(i)]));
        stored[size_t(i)] = int16_t(v > 4096 ? 4096 : v < -4096 ? -4096 : v);
    }
    // Returns whatever save_network returns for the new header and weights.
    return save_network(output, header, stored.data(), count);
}
