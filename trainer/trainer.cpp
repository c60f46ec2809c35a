#include "trainer.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <random>
#include <thread>
#include "eval/network.h"
#include "search/thread.h"
#include "tools/training_data.h"
#include "position/attacks.h"
#include "position/position.h"

namespace {

constexpr int FEATURE_ROWS = 2 * 768;
constexpr int SQUARE_ROWS = 768;  // piece and square, either material bucket
constexpr int PIECE_ROWS = 12;    // piece (own or other side), any square
// Units of the loaded integer network per float unit: the accumulators
// carry 256 per unit and the output weights 4096, so that their product
// is the 2^20 the engine divides by.
constexpr float ACC_UNIT = 256.0f, OUT_UNIT = 4096.0f;
constexpr float SIGMOID_SCALE = 0.005f;

constexpr int piece_base[8] = {0, 64, 128, 192, 256, 320, 0, 0};  // by piece type

inline float leaky(float x) { return x >= 0 ? x : x / 64.0f; }

int material(const int count[6]) {
    // count by type index: 1 pawn .. 5 queen
    int s = 3 * (count[2] + count[3]) + 5 * count[4];
    return s + count[5] * (s ? 10 : 6);
}

struct Gradients {
    std::vector<float> features, bias, own, other;
    std::vector<uint8_t> touched;  // feature rows seen in this batch
    double loss = 0;
    void reset(int width, int buckets) {
        features.assign(size_t(FEATURE_ROWS) * width, 0.0f);
        bias.assign(size_t(width), 0.0f);
        own.assign(size_t(buckets) * width, 0.0f);
        other.assign(size_t(buckets) * width, 0.0f);
        touched.assign(FEATURE_ROWS, 0);
        loss = 0;
    }
};

void init_moments(Moments& a, size_t n) {
    a.m.assign(n, 0.0f);
    a.v.assign(n, 0.0f);
}

// One Adam step over weights from..to, with AdamW's decoupled decay of
// decay x lr of each weight (0 for none). c1 and c2 undo the moments'
// start at zero.
void adam_step(Moments& a, float* w, const float* g, size_t from, size_t to, float lr, float c1, float c2,
               float decay) {
    const float b1 = 0.9f, b2 = 0.999f, eps = 1e-8f;
    const float shrink = 1.0f - lr * decay;
    float* m = a.m.data();
    float* v = a.v.data();
    for (size_t i = from; i < to; i++) {
        m[i] = b1 * m[i] + (1 - b1) * g[i];
        v[i] = b2 * v[i] + (1 - b2) * g[i] * g[i];
        w[i] = w[i] * shrink - lr * (m[i] / c1) / (std::sqrt(v[i] / c2) + eps);
    }
}

// Eight floats in one register (two halves on a build without AVX). The
// feature rows are summed a block of BLOCK floats at a time, held in
// registers across all of a sample's rows, instead of loading and storing
// the whole accumulator once a row; each float's sum keeps its order.
typedef float f8 __attribute__((vector_size(32)));
constexpr int BLOCK = 32;
inline f8 load8(const float* p) {
    f8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store8(float* p, f8 v) { std::memcpy(p, &v, sizeof v); }
inline f8 slope8(f8 x) {
    const f8 one = {1, 1, 1, 1, 1, 1, 1, 1};
    return x >= 0 ? one : one / 64;
}
inline f8 leaky8(f8 x) { return x * slope8(x); }

// acc = bias + the sample's rows, for both perspectives.
void sum_rows(const Model& m, const Sample& s, float* acc_own, float* acc_other) {
    const int w = m.width;
    if (w % BLOCK) {
        std::copy(m.bias.begin(), m.bias.end(), acc_own);
        std::copy(m.bias.begin(), m.bias.end(), acc_other);
        for (int i = 0; i < s.count; i++) {
            const float* r1 = &m.features[size_t(s.own[i]) * w];
            const float* r2 = &m.features[size_t(s.other[i]) * w];
            for (int j = 0; j < w; j++) {
                acc_own[j] += r1[j];
                acc_other[j] += r2[j];
            }
        }
        return;
    }
    for (int c = 0; c < w; c += BLOCK) {
        f8 a[BLOCK / 8], b[BLOCK / 8];
        for (int k = 0; k < BLOCK / 8; k++) a[k] = b[k] = load8(&m.bias[size_t(c + 8 * k)]);
        for (int i = 0; i < s.count; i++) {
            const float* r1 = &m.features[size_t(s.own[i]) * w + size_t(c)];
            const float* r2 = &m.features[size_t(s.other[i]) * w + size_t(c)];
            for (int k = 0; k < BLOCK / 8; k++) {
                a[k] += load8(r1 + 8 * k);
                b[k] += load8(r2 + 8 * k);
            }
        }
        for (int k = 0; k < BLOCK / 8; k++) {
            store8(acc_own + c + 8 * k, a[k]);
            store8(acc_other + c + 8 * k, b[k]);
        }
    }
}

// The sample's rows of the gradient take d_own and d_other.
void spread_rows(const Sample& s, const float* d_own, const float* d_other, int w, float* grad) {
    if (w % BLOCK) {
        for (int i = 0; i < s.count; i++) {
            float* r1 = &grad[size_t(s.own[i]) * w];
            float* r2 = &grad[size_t(s.other[i]) * w];
            for (int j = 0; j < w; j++) {
                r1[j] += d_own[j];
                r2[j] += d_other[j];
            }
        }
        return;
    }
    for (int c = 0; c < w; c += BLOCK) {
        f8 a[BLOCK / 8], b[BLOCK / 8];
        for (int k = 0; k < BLOCK / 8; k++) {
            a[k] = load8(d_own + c + 8 * k);
            b[k] = load8(d_other + c + 8 * k);
        }
        for (int i = 0; i < s.count; i++) {
            float* r1 = &grad[size_t(s.own[i]) * w + size_t(c)];
            for (int k = 0; k < BLOCK / 8; k++) store8(r1 + 8 * k, load8(r1 + 8 * k) + a[k]);
            // own and other rows may be the same row: each is added in turn.
            float* r2 = &grad[size_t(s.other[i]) * w + size_t(c)];
            for (int k = 0; k < BLOCK / 8; k++) store8(r2 + 8 * k, load8(r2 + 8 * k) + b[k]);
        }
    }
}

// Forward pass: the accumulators before activation and the output in cp.
float forward(const Model& m, const Sample& s, float* acc_own, float* acc_other) {
    const int w = m.width;
    sum_rows(m, s, acc_own, acc_other);
    const float* a = &m.own[size_t(s.bucket) * w];
    const float* b = &m.other[size_t(s.bucket) * w];
    float out = 0;
    if (w % BLOCK) {
        for (int j = 0; j < w; j++) out += a[j] * leaky(acc_own[j]) + b[j] * leaky(acc_other[j]);
    } else {
        f8 sum = {};
        for (int j = 0; j < w; j += 8)
            sum += load8(a + j) * leaky8(load8(acc_own + j)) + load8(b + j) * leaky8(load8(acc_other + j));
        for (int k = 0; k < 8; k++) out += sum[k];
    }
    return out * float(m.output_scale);
}

// Gradients of the squared error over the samples named by order[0..n).
void backward(const Model& m, const Sample* samples, const uint32_t* order, size_t n, Gradients& g) {
    const int w = m.width;
    std::vector<float> acc_own(static_cast<size_t>(w)), acc_other(static_cast<size_t>(w)), d_own(static_cast<size_t>(w)), d_other(static_cast<size_t>(w));
    for (size_t k = 0; k < n; k++) {
        const Sample& s = samples[order[k]];
        float out = forward(m, s, acc_own.data(), acc_other.data());
        float p = 1.0f / (1.0f + std::exp(-SIGMOID_SCALE * out));
        float err = p - s.target;
        g.loss += double(err) * err;
        float d_out = 2 * err * p * (1 - p) * SIGMOID_SCALE * float(m.output_scale);
        const float* a = &m.own[size_t(s.bucket) * w];
        const float* b = &m.other[size_t(s.bucket) * w];
        float* ga = &g.own[size_t(s.bucket) * w];
        float* gb = &g.other[size_t(s.bucket) * w];
        if (w % BLOCK) {
            for (int j = 0; j < w; j++) {
                ga[j] += d_out * leaky(acc_own[j]);
                gb[j] += d_out * leaky(acc_other[j]);
                d_own[j] = d_out * a[j] * (acc_own[j] >= 0 ? 1.0f : 1.0f / 64);
                d_other[j] = d_out * b[j] * (acc_other[j] >= 0 ? 1.0f : 1.0f / 64);
                g.bias[j] += d_own[j] + d_other[j];
            }
        } else {
            float* bias = g.bias.data();
            for (int j = 0; j < w; j += 8) {
                const f8 x = load8(&acc_own[size_t(j)]), y = load8(&acc_other[size_t(j)]);
                store8(ga + j, load8(ga + j) + d_out * leaky8(x));
                store8(gb + j, load8(gb + j) + d_out * leaky8(y));
                const f8 dx = d_out * load8(a + j) * slope8(x), dy = d_out * load8(b + j) * slope8(y);
                store8(&d_own[size_t(j)], dx);
                store8(&d_other[size_t(j)], dy);
                store8(bias + j, load8(bias + j) + (dx + dy));
            }
        }
        spread_rows(s, d_own.data(), d_other.data(), w, g.features.data());
        for (int i = 0; i < s.count; i++) g.touched[size_t(s.own[i])] = g.touched[size_t(s.other[i])] = 1;
    }
}

double loss_of(const Model& m, const Sample* samples, size_t n) {
    std::vector<float> a(static_cast<size_t>(m.width)), b(static_cast<size_t>(m.width));
    double sum = 0;
    for (size_t k = 0; k < n; k++) {
        float p = 1.0f / (1.0f + std::exp(-SIGMOID_SCALE * forward(m, samples[k], a.data(), b.data())));
        sum += double(p - samples[k].target) * (p - samples[k].target);
    }
    return n ? sum / double(n) : 0;
}

// The file holds four times the loaded value in 16 bits, so a weight is
// cut at +-8191; clamped counts those, which a longer run may reach.
inline int16_t quantised(float v, float unit, int& clamped) {
    long q = std::lround(v * unit);
    if (q > 8191 || q < -8191) clamped++;
    return int16_t(q > 8191 ? 8191 : q < -8191 ? -8191 : q);
}

}  // namespace

void position_features(const Position& p, int16_t out[32]) {
    const int us = p.side;
    int flip = (file_of(p.king_sq[us]) < 4 ? 7 : 0) + (us == BLACK ? 56 : 0);
    int n = 0;
    for (int type = PAWN; type <= KING; type++)
        for (int colour = WHITE; colour <= BLACK; colour++) {
            Bitboard b = p.bb[make_piece(colour, type)];
            while (b && n < 32) {
                int sq = pop_lsb(b);
                out[n++] = int16_t((colour == us ? 0 : 384) + piece_base[type] + (sq ^ flip));
            }
        }
    while (n < 32) out[n++] = EMPTY_FEATURE;
}

bool sample_from_record(const FeatureRecord& r, Sample& s, int bucket_scheme) {
    int count[2][6] = {};
    int own_king = -1, other_king = -1;
    int n = 0;
    for (int i = 0; i < 32; i++) {
        int f = r.features[i];
        if (f < 0 || f >= 768) continue;
        int side = f >= 384 ? 1 : 0;  // 0 the side to move
        int piece = (f % 384) / 64;    // 0 king, 1 pawn .. 5 queen
        if (piece == 0) (side ? other_king : own_king) = f & 63;
        else count[side][piece]++;
        s.own[n++] = int16_t(f);
    }
    if (own_king < 0 || other_king < 0) return false;
    s.count = uint8_t(n);
    // In the side to move's frame its king stands on files e-h; the other
    // side's view mirrors the ranks, and the files when its king is on a-d.
    const int orient = (other_king & 7) < 4 ? 63 : 56;
    int total = material(count[0]) + material(count[1]);
    const int offset = total <= 20 ? 768 : 0;
    for (int i = 0; i < n; i++) {
        int f = s.own[i];
        int side = f >= 384 ? 1 : 0;
        s.other[i] = int16_t(offset + (side ? 0 : 384) + (f % 384 / 64) * 64 + ((f & 63) ^ orient));
        s.own[i] = int16_t(offset + f);
    }
    // The engine's own choice of output bucket; the two sides' order does
    // not matter to it.
    int16_t header[NN_HEADER_FIELDS] = {};
    header[NN_BUCKET_SCHEME] = int16_t(bucket_scheme);
    s.bucket = uint8_t(network_output_bucket(header, material(count[0]), material(count[1]), count[0][1], count[1][1]));
    s.target = r.target;
    return true;
}

void init_model(Model& m, int width, uint32_t seed, int buckets) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> feature(0.0f, 0.05f), out(0.0f, 0.5f / std::sqrt(float(width)));
    m.width = width;
    m.buckets = buckets;
    m.output_scale = DEFAULT_OUTPUT_SCALE;
    m.features.resize(size_t(FEATURE_ROWS) * width);
    for (float& v : m.features) v = feature(rng);
    m.bias.assign(size_t(width), 0.1f);
    m.own.resize(size_t(buckets) * width);
    m.other.resize(size_t(buckets) * width);
    for (float& v : m.own) v = out(rng);
    for (float& v : m.other) v = out(rng);
}

bool model_from_loaded_network(Model& m) {
    const Network& n = network;
    const int16_t* h = n.header;
    const int buckets = h[NN_BUCKET_SCHEME];
    if (h[NN_VERSION] != 805 || h[NN_INPUT_BUCKETS] != 2 || (buckets != 6 && buckets != 8) || n.o != n.u ||
        n.m != 0 || n.h != 0 || n.o < 1 || n.rows < buckets || h[NN_OUTPUT_SCALE] < 1)
        return false;
    const int w = n.o;
    m.width = w;
    m.buckets = buckets;
    m.output_scale = h[NN_OUTPUT_SCALE];
    m.features.resize(size_t(FEATURE_ROWS) * w);
    for (size_t i = 0; i < m.features.size(); i++) m.features[i] = float(n.features[i]) / ACC_UNIT;
    m.bias.resize(size_t(w));
    for (int j = 0; j < w; j++) m.bias[size_t(j)] = float(n.white_bias[j]) / ACC_UNIT;
    m.own.resize(size_t(buckets) * w);
    m.other.resize(size_t(buckets) * w);
    for (size_t i = 0; i < m.own.size(); i++) {
        m.own[i] = float(n.block_a[i]) / OUT_UNIT;
        m.other[i] = float(n.block_b[i]) / OUT_UNIT;
    }
    return true;
}

void rescale_output(Model& m, float factor) {
    for (float& v : m.own) v *= factor;
    for (float& v : m.other) v *= factor;
}

float predict(const Model& m, const Sample& s) {
    std::vector<float> a(static_cast<size_t>(m.width)), b(static_cast<size_t>(m.width));
    return forward(m, s, a.data(), b.data());
}

namespace {

// The learning rate after progress (0 at the start, 1 at the end) of the
// run; epoch is the epoch under way.
float learning_rate_at(const TrainerConfig& c, int epoch, double progress) {
    const float start = c.learning_rate, end = c.final_learning_rate;
    if (end <= 0) return start;
    if (c.schedule == Schedule::COSINE)
        return end + (start - end) * float(0.5 * (1.0 + std::cos(3.14159265358979 * progress)));
    // Large steps find the shape early; small ones settle it at the end.
    return c.epochs > 1 ? start * std::pow(end / start, float(epoch) / float(c.epochs - 1)) : start;
}

void start_state(const Model& m, TrainingState& s) {
    const size_t w = size_t(m.width);
    // Factorised rows: the network's row for a feature is its own row plus
    // one shared by both material buckets (the same piece on the same
    // square) plus one shared by every square (the same piece anywhere).
    // The shared rows learn from every position, so a piece's worth is
    // known even where the own row has seen few positions; they are merged
    // into the network's rows after every step.
    s.base = m.features;
    s.square.assign(size_t(SQUARE_ROWS) * w, 0.0f);
    s.piece.assign(size_t(PIECE_ROWS) * w, 0.0f);
    init_moments(s.features, m.features.size());
    init_moments(s.squares, s.square.size());
    init_moments(s.pieces, s.piece.size());
    init_moments(s.bias, m.bias.size());
    init_moments(s.own, m.own.size());
    init_moments(s.other, m.other.size());
    s.epochs_done = 0;
    s.steps = 0;
    s.best_validation = -1;
    s.best = m;
}

}  // namespace

double train(Model& m, std::vector<Sample>& samples, size_t held, const TrainerConfig& config, TrainingState* state) {
    // The held-out samples are the last ones as given, not a random pick:
    // positions of one game are close relatives, and with a random split a
    // network that learns the games by heart looks as if it had learnt
    // chess. Files hold their games one after the other.
    if (held > samples.size()) held = samples.size();
    const size_t n_train = samples.size() - held;
    const Sample* valid = samples.data() + n_train;
    const int threads = config.threads < 1 ? 1 : config.threads;
    std::vector<Gradients> grads(static_cast<size_t>(threads));
    for (auto& g : grads) g.reset(m.width, m.buckets);
    TrainingState fresh;
    TrainingState& st = state ? *state : fresh;
    // A state that holds no rows yet starts from the model as given.
    if (st.base.empty()) start_state(m, st);
    const size_t w = size_t(m.width);
    std::vector<float> g_square(st.square.size()), g_piece(st.piece.size());
    const size_t per_epoch =
        config.epoch_samples > 0 && size_t(config.epoch_samples) < n_train ? size_t(config.epoch_samples) : n_train;
    const size_t batch = size_t(config.batch < 1 ? 1 : config.batch);
    const size_t batches = (per_epoch + batch - 1) / batch;
    const double total_steps = double(batches) * config.epochs;
    std::vector<uint32_t> order(n_train);
    double validation = st.best_validation;
    if (st.best_validation < 0) validation = st.best_validation = loss_of(m, valid, held);
    const float decay = config.weight_decay;
    const auto run_start = std::chrono::steady_clock::now();
    const int first_epoch = st.epochs_done;
    for (int epoch = first_epoch; epoch < config.epochs; epoch++) {
        const double minutes_so_far =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count() / 60;
        if ((config.run_epochs > 0 && epoch - first_epoch >= config.run_epochs) ||
            (config.run_minutes > 0 && minutes_so_far >= config.run_minutes)) {
            if (!config.quiet) printf("stopped after epoch %d of %d, to go on from the checkpoint\n", epoch, config.epochs);
            break;
        }
        // Each epoch's order comes from its own seed, so that a run resumed
        // from a checkpoint goes on as it would have.
        std::mt19937 rng(config.seed * 1000003u + uint32_t(epoch));
        for (size_t i = 0; i < n_train; i++) order[i] = uint32_t(i);
        std::shuffle(order.begin(), order.end(), rng);
        const auto started = std::chrono::steady_clock::now();
        double train_loss = 0;
        float lr = 0;
        for (size_t b = 0; b < batches; b++) {
            const size_t start = b * batch, n = std::min(batch, per_epoch - start);
            lr = learning_rate_at(config, epoch, (double(epoch) * double(batches) + double(b)) / total_steps);
            std::vector<std::thread> pool;
            size_t per = (n + size_t(threads) - 1) / size_t(threads);
            for (int t = 0; t < threads; t++) {
                size_t from = start + size_t(t) * per, count = from < start + n ? std::min(per, start + n - from) : 0;
                pool.emplace_back(
                    [&, t, from, count] { backward(m, samples.data(), order.data() + from, count, grads[size_t(t)]); });
            }
            for (auto& th : pool) th.join();
            Gradients& g = grads[0];
            const float scale = 1.0f / float(n);
            for (int t = 1; t < threads; t++) {
                Gradients& o = grads[size_t(t)];
                for (size_t r = 0; r < size_t(FEATURE_ROWS); r++) {
                    if (!o.touched[r]) continue;
                    g.touched[r] = 1;
                    for (size_t j = 0; j < w; j++) g.features[r * w + j] += o.features[r * w + j];
                }
                for (size_t j = 0; j < g.bias.size(); j++) g.bias[j] += o.bias[j];
                for (size_t j = 0; j < g.own.size(); j++) g.own[j] += o.own[j], g.other[j] += o.other[j];
                g.loss += o.loss;
            }
            train_loss += g.loss;
            for (float& v : g.bias) v *= scale;
            for (float& v : g.own) v *= scale;
            for (float& v : g.other) v *= scale;
            st.steps++;
            const float c1 = 1 - std::pow(0.9f, float(st.steps)), c2 = 1 - std::pow(0.999f, float(st.steps));
            // Only the feature rows this batch touched are updated (and
            // decayed); their gradients also go to the shared rows they
            // take part in.
            std::fill(g_square.begin(), g_square.end(), 0.0f);
            std::fill(g_piece.begin(), g_piece.end(), 0.0f);
            for (size_t r = 0; r < size_t(FEATURE_ROWS); r++) {
                if (!g.touched[r]) continue;
                float* gr = &g.features[r * w];
                float* gs = &g_square[(r % SQUARE_ROWS) * w];
                float* gp = &g_piece[(r % SQUARE_ROWS / 64) * w];
                for (size_t j = 0; j < w; j++) {
                    gr[j] *= scale;
                    gs[j] += gr[j];
                    gp[j] += gr[j];
                }
                adam_step(st.features, st.base.data(), g.features.data(), r * w, r * w + w, lr, c1, c2, decay);
            }
            adam_step(st.squares, st.square.data(), g_square.data(), 0, st.square.size(), lr, c1, c2, decay);
            adam_step(st.pieces, st.piece.data(), g_piece.data(), 0, st.piece.size(), lr, c1, c2, decay);
            for (size_t r = 0; r < size_t(FEATURE_ROWS); r++) {
                const float* bs = &st.base[r * w];
                const float* q = &st.square[(r % SQUARE_ROWS) * w];
                const float* pc = &st.piece[(r % SQUARE_ROWS / 64) * w];
                float* out = &m.features[r * w];
                for (size_t j = 0; j < w; j++) out[j] = bs[j] + q[j] + pc[j];
            }
            adam_step(st.bias, m.bias.data(), g.bias.data(), 0, m.bias.size(), lr, c1, c2, 0.0f);
            adam_step(st.own, m.own.data(), g.own.data(), 0, m.own.size(), lr, c1, c2, decay);
            adam_step(st.other, m.other.data(), g.other.data(), 0, m.other.size(), lr, c1, c2, decay);
            for (int t = 0; t < threads; t++) {
                Gradients& o = grads[size_t(t)];
                for (size_t r = 0; r < size_t(FEATURE_ROWS); r++)
                    if (o.touched[r]) std::fill(o.features.begin() + long(r * w), o.features.begin() + long(r * w + w), 0.0f);
                std::fill(o.touched.begin(), o.touched.end(), 0);
                std::fill(o.bias.begin(), o.bias.end(), 0.0f);
                std::fill(o.own.begin(), o.own.end(), 0.0f);
                std::fill(o.other.begin(), o.other.end(), 0.0f);
                o.loss = 0;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        validation = loss_of(m, valid, held);
        st.epochs_done = epoch + 1;
        const bool better = validation < st.best_validation || epoch == 0;
        if (better) {
            st.best_validation = validation;
            st.best = m;
        }
        if (!config.quiet)
            printf("epoch %d: train loss %.6f, validation loss %.6f, learning rate %g, %.0f samples a second\n",
                   epoch + 1, per_epoch ? train_loss / double(per_epoch) : 0.0, validation, double(lr),
                   seconds > 0 ? double(per_epoch) / seconds : 0.0);
        if (better && !config.best_network.empty() && !write_network(m, config.best_network))
            fprintf(stderr, "can't write %s\n", config.best_network.c_str());
        if (!config.checkpoint.empty() && !save_checkpoint(config.checkpoint, m, st))
            fprintf(stderr, "can't write the checkpoint %s\n", config.checkpoint.c_str());
    }
    // The epoch that did best on the held-out samples is kept.
    if (held && st.best_validation < validation) {
        m = st.best;
        validation = st.best_validation;
        if (!config.quiet) printf("kept the epoch with validation loss %.6f\n", validation);
    }
    return validation;
}

namespace {

constexpr char CHECKPOINT_MAGIC[8] = {'V', 'O', 'R', 'N', 'C', 'K', 'P', '1'};

bool write_floats(FILE* f, const std::vector<float>& v) {
    const uint64_t n = v.size();
    return fwrite(&n, sizeof n, 1, f) == 1 && fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
}

bool read_floats(FILE* f, std::vector<float>& v, size_t expected) {
    uint64_t n = 0;
    if (fread(&n, sizeof n, 1, f) != 1 || n != expected) return false;
    v.resize(expected);
    return fread(v.data(), sizeof(float), expected, f) == expected;
}

// The blocks of a model and of a state in file order, with their sizes.
template <typename M, typename S, typename F>
bool each_block(M& m, S& s, F f) {
    const size_t w = size_t(m.width), out = size_t(m.buckets) * w, rows = size_t(FEATURE_ROWS) * w;
    const size_t squares = size_t(SQUARE_ROWS) * w, pieces = size_t(PIECE_ROWS) * w;
    return f(m.features, rows) && f(m.bias, w) && f(m.own, out) && f(m.other, out) && f(s.base, rows) &&
           f(s.square, squares) && f(s.piece, pieces) && f(s.features.m, rows) && f(s.features.v, rows) &&
           f(s.squares.m, squares) && f(s.squares.v, squares) && f(s.pieces.m, pieces) && f(s.pieces.v, pieces) &&
           f(s.bias.m, w) && f(s.bias.v, w) && f(s.own.m, out) && f(s.own.v, out) && f(s.other.m, out) &&
           f(s.other.v, out) && f(s.best.features, rows) && f(s.best.bias, w) && f(s.best.own, out) &&
           f(s.best.other, out);
}

}  // namespace

bool save_checkpoint(const std::string& path, const Model& m, const TrainingState& s) {
    const std::string temporary = path + ".part";
    FILE* f = fopen(temporary.c_str(), "wb");
    if (!f) return false;
    const int32_t sizes[4] = {m.width, m.buckets, m.output_scale, s.epochs_done};
    bool ok = fwrite(CHECKPOINT_MAGIC, 1, 8, f) == 8 && fwrite(sizes, sizeof sizes, 1, f) == 1 &&
              fwrite(&s.steps, sizeof s.steps, 1, f) == 1 && fwrite(&s.best_validation, sizeof(double), 1, f) == 1;
    ok = ok && each_block(m, s, [&](const std::vector<float>& v, size_t) { return write_floats(f, v); });
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) remove(temporary.c_str());
    return ok;
}

bool load_checkpoint(const std::string& path, Model& m, TrainingState& s) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[8];
    int32_t sizes[4];
    bool ok = fread(magic, 1, 8, f) == 8 && memcmp(magic, CHECKPOINT_MAGIC, 8) == 0 &&
              fread(sizes, sizeof sizes, 1, f) == 1 && fread(&s.steps, sizeof s.steps, 1, f) == 1 &&
              fread(&s.best_validation, sizeof(double), 1, f) == 1;
    ok = ok && sizes[0] >= 1 && sizes[0] <= 8192 && (sizes[1] == 6 || sizes[1] == 8) && sizes[2] >= 1 &&
         sizes[3] >= 0;
    if (ok) {
        m.width = s.best.width = sizes[0];
        m.buckets = s.best.buckets = sizes[1];
        m.output_scale = s.best.output_scale = sizes[2];
        s.epochs_done = sizes[3];
        ok = each_block(m, s, [&](std::vector<float>& v, size_t n) { return read_floats(f, v, n); });
        ok = ok && fgetc(f) == EOF;
    }
    fclose(f);
    return ok;
}

bool write_network(const Model& m, const std::string& path, int* clamped_weights) {
    int clamped = 0;
    const int w = m.width;
    int16_t header[NN_HEADER_FIELDS] = {805,       4096, int16_t(m.output_scale), 2, int16_t(m.buckets), 0, 0,
                                        int16_t(w), int16_t(w), 0, 0, 0};
    const int64_t count = network_weight_count(header);
    std::vector<int16_t> q(static_cast<size_t>(count), 0);
    size_t at = 0;
    for (float v : m.features) q[at++] = quantised(v, ACC_UNIT, clamped);
    for (int k = 0; k < 2; k++)
        for (float v : m.bias) q[at++] = quantised(v, ACC_UNIT, clamped);
    for (int row = 0; row < 8; row++)
        for (int j = 0; j < w; j++)
            q[at++] = row < m.buckets ? quantised(m.own[size_t(row * w + j)], OUT_UNIT, clamped) : 0;
    for (int row = 0; row < 8; row++)
        for (int j = 0; j < w; j++)
            q[at++] = row < m.buckets ? quantised(m.other[size_t(row * w + j)], OUT_UNIT, clamped) : 0;
    if (clamped_weights) *clamped_weights = clamped;
    if (int64_t(at) != count) return false;
    for (int16_t& v : q) v = int16_t(v * 4);
    return save_network(path.c_str(), header, q.data(), count) == 1;
}

namespace {

// The training record of the position a sample was made from, seen from
// the side to move: its pieces white, White to move, in the record's frame
// (the network sees the same features there).
void sample_record(const Sample& s, TrainingRecord& r) {
    memset(&r, 0, sizeof r);
    for (int i = 0; i < s.count; i++) {
        const int f = s.own[i] % 768;
        const int index = (f % 384) / 64;  // 0 king, 1 pawn .. 5 queen
        const int code = (f < 384 ? WHITE : BLACK) * 8 + (index == 0 ? KING : index);
        r.board[(f & 63) / 2] |= uint8_t(code << (4 * (f & 1)));
    }
    r.castle_side = uint8_t(WHITE << 4);
    r.ep_square = 64;
}

}  // namespace

bool compare_with_engine(const Model& m, const Sample* samples, size_t n, const std::string& path, Agreement& out) {
    if (load_network(path.c_str(), 0.0f) != 1) return false;
    SearchThread* block = new_tool_block();
    if (!block) return false;
    out = Agreement();
    double sum = 0;
    for (size_t k = 0; k < n; k++) {
        TrainingRecord r;
        sample_record(samples[k], r);
        if (!set_record_position(r, block->pos)) continue;
        const float expect = predict(m, samples[k]);
        if (std::fabs(expect) >= 2900) continue;  // the engine clamps at 3000
        block->eval.ply = 1;  // a full refresh, no incremental update
        const double d = std::fabs(double(network_eval(block->pos, block->eval)) - expect);
        sum += d;
        out.worst = std::max(out.worst, d);
        out.compared++;
    }
    out.mean = out.compared ? sum / out.compared : 0;
    free_tool_block(block);
    return true;
}

bool read_record_file(const std::string& path, const RecordReading& how, std::vector<Sample>& out) {
    if (read_training_file(path.c_str()) != 0) return false;
    SearchThread* block = new_tool_block();
    if (!block) {
        release_training_file();
        return false;
    }
    out.reserve(out.size() + size_t(training_count));
    for (int64_t i = 0; i < training_count; i++) {
        // The engine's own test of a usable record: both kings, material
        // beside them, the side not to move not in check, and a score
        // within the reading's gap of the game's result.
        if (!record_to_position(training_records, i, block->pos, nullptr, how.max_result_gap)) continue;
        FeatureRecord f;
        position_features(block->pos, f);
        const TrainingRecord& r = training_records[i];
        const int score = int(std::lround(r.static_score * how.score_scale));
        f.target = blended_target(score, r.result, how.result_weight);
        Sample s;
        if (sample_from_record(f, s, how.buckets)) out.push_back(s);
    }
    free_tool_block(block);
    release_training_file();
    return true;
}

ScaleFit fit_result_scale(const TrainingRecord* records, int64_t n) {
    // Squared error of sigmoid(k x score) against the result, for k on a
    // fine grid; the error is smooth in k, so the grid's best is close.
    auto error = [&](double k) {
        double sum = 0;
        int64_t used = 0;
        for (int64_t i = 0; i < n; i++) {
            const int score = records[i].static_score;
            if (score <= -3000 || score >= 3000) continue;
            const double p = 1.0 / (1.0 + std::exp(-k * score));
            const double r = score_to_probability(records[i].result);
            sum += (p - r) * (p - r);
            used++;
        }
        return used ? sum / double(used) : 0.0;
    };
    ScaleFit fit;
    fit.at_trained = error(0.005);
    fit.best = fit.at_trained;
    fit.slope = 0.005;
    for (int step = 10; step <= 150; step++) {
        const double k = step * 0.0001, e = error(k);
        if (e < fit.best) fit.best = e, fit.slope = k;
    }
    return fit;
}

bool read_feature_file(const std::string& path, std::vector<FeatureRecord>& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    FeatureRecord r;
    while (fread(&r, sizeof r, 1, f) == 1) out.push_back(r);
    fclose(f);
    return true;
}
