// Training the built-in network layout from feature records: a float model
// that mirrors the engine's integer inference, Adam with sparse updates of
// the feature rows, and quantisation into the engine's network file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Position;

#include "tools/training_data.h"

// The feature record is the engine's (vorn -bin2ptb writes it): the side
// to move's 32 feature numbers, 8193 in empty slots, and the target.
constexpr int16_t EMPTY_FEATURE = NO_FEATURE;

// A training sample as the model reads it: both perspectives' feature
// rows (input bucket already applied) and the output bucket.
struct Sample {
    int16_t own[32], other[32];
    uint8_t count;
    uint8_t bucket;
    float target;
};

// Side-to-move features of a position, in the record's order and frame.
void position_features(const Position& p, int16_t out[32]);
// Both perspectives and the buckets from a record, the output bucket by
// the file's scheme (6: material; 8: material and pawns); false for a
// record without a king of each side.
bool sample_from_record(const FeatureRecord& r, Sample& s, int bucket_scheme = 6);

// How the learning rate falls from learning_rate to final_learning_rate:
// stepped geometrically once an epoch, or along a half cosine, step by step.
enum class Schedule { GEOMETRIC, COSINE };

struct TrainerConfig {
    int width = 1280;
    int buckets = 6;  // the output-bucket scheme of a new model: 6 or 8
    int epochs = 10;
    // Samples an epoch takes (a fresh shuffle of the whole training set
    // each time); 0 for all of them.
    int64_t epoch_samples = 0;
    int batch = 16384;
    float learning_rate = 0.001f;
    float final_learning_rate = 0;  // the last epoch's rate; 0 keeps the rate constant
    Schedule schedule = Schedule::GEOMETRIC;
    // AdamW's decoupled weight decay, a share of each weight per unit of
    // learning rate; biases are not decayed.
    float weight_decay = 0;
    float validation = 0.05f;
    uint32_t seed = 1;
    int threads = 2;
    bool quiet = false;
    // When named: the training state written after every epoch (resumed
    // with load_checkpoint), and the network written at every epoch that
    // does best on the held-out samples, so that a run cut off keeps both.
    std::string checkpoint;
    std::string best_network;
    // A run may stop early, at an epoch's end, to go on from its
    // checkpoint later: after run_epochs epochs, or at the first epoch
    // that ends past run_minutes (0: no such limit).
    int run_epochs = 0;
    double run_minutes = 0;
};

// Centipawns per unit of the output before the sigmoid, for a new model.
constexpr int DEFAULT_OUTPUT_SCALE = 300;

struct Model {
    int width = 0;
    int buckets = 6;  // output buckets: 6 or 8, the file's bucket scheme
    // The file's output scale, kept so that a network tuned to another
    // scale trains on and is written with its own.
    int output_scale = DEFAULT_OUTPUT_SCALE;
    std::vector<float> features;  // 1536 rows of width (two input buckets of 768)
    std::vector<float> bias;      // shared by both perspectives
    std::vector<float> own, other;  // an output row of width per bucket
};

// Adam's running moments for one block of weights.
struct Moments {
    std::vector<float> m, v;
};

// Everything a training needs to go on where it stopped: the factorised
// feature rows (base + square + piece make the model's rows), the
// optimiser's moments, the progress and the best model so far.
struct TrainingState {
    std::vector<float> base, square, piece;
    Moments features, squares, pieces, bias, own, other;
    int epochs_done = 0;
    int64_t steps = 0;
    double best_validation = -1;  // -1 until an epoch is done
    Model best;
};

// Writes the model and the state (through a temporary file, so that a run
// cut off while writing keeps the previous one); true on success.
bool save_checkpoint(const std::string& path, const Model& m, const TrainingState& s);
// Reads a checkpoint; false, leaving m and s unusable, when the file is
// missing, truncated or not a checkpoint.
bool load_checkpoint(const std::string& path, Model& m, TrainingState& s);

void init_model(Model& m, int width, uint32_t seed, int buckets = 6);
// The model of the network the engine has loaded, to train further from
// it; false unless the network has the built-in layout.
bool model_from_loaded_network(Model& m);
// Multiplies every score of the model by factor, folded into the output
// layer so that the file keeps its output scale. Fine-tuning on the
// network's own search scores makes its scores grow from one generation
// to the next; the search's margins, set in centipawns, want them back.
void rescale_output(Model& m, float factor);
// Centipawns the float model predicts for a sample, for the side to move.
float predict(const Model& m, const Sample& s);
// Trains on the samples; the last held of them (in the order given) are
// held out. Returns the validation loss of the model kept (the epoch that
// did best on them). With a state from load_checkpoint the training goes
// on from its epoch (the samples and config should be the run's own); an
// empty state is started from the model and left as the run ends.
double train(Model& m, std::vector<Sample>& samples, size_t held, const TrainerConfig& config,
             TrainingState* state = nullptr);
// Writes the model as a network file the engine loads; true on success.
// clamped_weights, when given, receives the number of weights cut at the
// file's limit.
bool write_network(const Model& m, const std::string& path, int* clamped_weights = nullptr);
// How far the engine's integer inference of a network file lies from the
// float model on samples: mean and largest difference in centipawns, over
// the samples whose float score is inside the engine's limit.
struct Agreement {
    double mean = 0, worst = 0;
    int compared = 0;
};
// Loads the file into the engine (it stays loaded); false when it fails.
bool compare_with_engine(const Model& m, const Sample* samples, size_t n, const std::string& path, Agreement& out);

// How the records of a .bin file become samples: each target the blend
// above, the search score first multiplied by score_scale; records whose
// score and result lie max_result_gap or more apart are left out.
struct RecordReading {
    float result_weight = 0.25f;
    double score_scale = 1.0;
    int buckets = 6;
    double max_result_gap = CONTRADICTING_RESULT;
};
// Samples from a file of 40-byte training records (vorn -epd2bin); false
// when the file cannot be read.
bool read_record_file(const std::string& path, const RecordReading& how, std::vector<Sample>& out);
// How well the search scores of records predict their game results: the
// slope k of sigmoid(k x score) with the least squared error, that error,
// and the error at the slope the targets use (0.005).
struct ScaleFit {
    double slope = 0, best = 0, at_trained = 0;
};
ScaleFit fit_result_scale(const TrainingRecord* records, int64_t n);

// Reads a file of feature records.
bool read_feature_file(const std::string& path, std::vector<FeatureRecord>& out);
