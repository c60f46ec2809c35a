// vorn-trainer: trains a network from feature records (.ptb files made by
// vorn -bin2ptb) and writes it in the engine's network format.
//   vorn-trainer --data a.ptb [--data b.ptb] --out net.nn [--epochs 10]
//                [--width 1280] [--batch 16384] [--lr 0.001] [--seed 1]
//                [--validation 0.05] [--threads 2] [--compare 2000]
//                [--init start.nn] [--lr-end 0.0001]
// --lr-end makes the learning rate fall geometrically from --lr in the
// first epoch to this value in the last.
// --data takes feature records (.ptb, vorn -bin2ptb) with their target as
// made, or training records (.bin, vorn -epd2bin), whose target is blended
// here: --result-weight of the game result (0.25 unless given) and the
// rest of the search score; --result-gap G leaves out records whose search
// score's win probability lies G or more from the game's result (0.5
// unless given; above 1 keeps them all). --fit-scale prints, for each .bin
// file, the slope of sigmoid(k x score) that best predicts its game results.
// --score-scale multiplies every search score of .bin files before it
// becomes a target: a number, or "fit" for each file's fitted slope over
// the targets' 0.005. Without it a network learns its search's scores,
// which run larger than the static scores they came from, and its scores
// grow from one generation to the next; "fit" ties them to the results.
// --init trains on from a network file of the built-in layout instead of
// random weights (its width replaces --width).
// --rescale F with --init and --out and no --data writes the --init
// network with every score multiplied by F (the output layer's weights,
// not the file's output scale), without training.
// --compare N loads the written network into the engine and measures how
// far its integer scores lie from the float model's on N held-out samples.
// From scratch: --width W and --buckets 6|8 (output buckets by material,
// or by material and pawns); --schedule cosine makes the rate fall from
// --lr to --lr-end along a half cosine, step by step (geometric, once an
// epoch, unless given); --weight-decay D is AdamW's decoupled decay;
// --epoch-samples N makes an epoch N samples of a fresh shuffle instead of
// the whole training set.
// --checkpoint FILE writes the training state after every epoch and the
// best network so far to --out at every epoch that improves on the held-out
// samples; --resume FILE goes on from such a state (give the same --data,
// --epochs and schedule: the width and buckets come from the file).
// --run-epochs N or --minutes M end this run early, at an epoch's end
// (after N epochs, or the first to end past M minutes), so that one
// training can span sessions; the exit status is then 3.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "position/attacks.h"
#include "eval/network.h"
#include "position/zobrist.h"
#include "shell/settings.h"
#include "trainer.h"

// The --init network as a model; false, with a message, when it cannot be
// loaded or is not of the built-in layout.
static bool load_init_model(const std::string& init, Model& model) {
    set_default_settings();
    output_mode.noise = SILENT_NOISE;
    if (load_network(init.c_str(), 0.0f) == 1 && model_from_loaded_network(model)) return true;
    fprintf(stderr, "%s is not a network of the built-in layout\n", init.c_str());
    return false;
}

// Writes the model, warning of weights cut at the file's limit; false, with
// a message, when the file cannot be written.
static bool write_model(const Model& model, const std::string& out) {
    int clamped = 0;
    if (!write_network(model, out, &clamped)) {
        fprintf(stderr, "can't write %s\n", out.c_str());
        return false;
    }
    if (clamped)
        printf("warning: %d weights were beyond the file's limit of +-8191 and were cut to it\n", clamped);
    return true;
}

int main(int argc, char** argv) {
    // Runs take hours with the output going to a log: each line shows as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    init_tables();
    init_zobrist();
    TrainerConfig config;
    std::vector<std::string> data;
    std::string out;
    long compare = 2000;
    std::string init;
    RecordReading reading;
    bool fit_scale = false;
    bool scale_by_fit = false;
    double rescale = 0;
    std::string resume;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--data") data.push_back(v);
        else if (k == "--out") out = v;
        else if (k == "--epochs") config.epochs = atoi(v.c_str());
        else if (k == "--width") config.width = atoi(v.c_str());
        else if (k == "--batch") config.batch = atoi(v.c_str());
        else if (k == "--lr") config.learning_rate = float(atof(v.c_str()));
        else if (k == "--lr-end") config.final_learning_rate = float(atof(v.c_str()));
        else if (k == "--seed") config.seed = uint32_t(strtoul(v.c_str(), nullptr, 10));
        else if (k == "--validation") config.validation = float(atof(v.c_str()));
        else if (k == "--threads") config.threads = atoi(v.c_str());
        else if (k == "--compare") compare = atol(v.c_str());
        else if (k == "--init") init = v;
        else if (k == "--result-weight") reading.result_weight = float(atof(v.c_str()));
        else if (k == "--result-gap") reading.max_result_gap = atof(v.c_str());
        else if (k == "--fit-scale") fit_scale = v != "0";
        else if (k == "--score-scale" && v == "fit") scale_by_fit = true;
        else if (k == "--score-scale") reading.score_scale = atof(v.c_str());
        else if (k == "--rescale") rescale = atof(v.c_str());
        else if (k == "--buckets") config.buckets = atoi(v.c_str());
        else if (k == "--schedule" && (v == "cosine" || v == "geometric"))
            config.schedule = v == "cosine" ? Schedule::COSINE : Schedule::GEOMETRIC;
        else if (k == "--weight-decay") config.weight_decay = float(atof(v.c_str()));
        else if (k == "--epoch-samples") config.epoch_samples = atoll(v.c_str());
        else if (k == "--checkpoint") config.checkpoint = v;
        else if (k == "--resume") resume = v;
        else if (k == "--run-epochs") config.run_epochs = atoi(v.c_str());
        else if (k == "--minutes") config.run_minutes = atof(v.c_str());
        else {
            fprintf(stderr, "unknown argument %s\n", k.c_str());
            return 2;
        }
    }
    if (rescale != 0) {
        if (!(rescale > 0 && rescale <= 4) || init.empty() || out.empty() || !data.empty()) {
            fprintf(stderr, "usage: vorn-trainer --rescale F --init NET --out NET\n");
            return 2;
        }
        Model model;
        if (!load_init_model(init, model)) return 1;
        rescale_output(model, float(rescale));
        if (!write_model(model, out)) return 1;
        printf("wrote %s, its scores %.3f times those of %s\n", out.c_str(), rescale, init.c_str());
        return 0;
    }
    if (data.empty() || out.empty() || config.width < 1 || config.width > 8192 || config.batch < 1 ||
        reading.result_weight < 0 || reading.result_weight > 1 ||
        !(reading.score_scale > 0 && reading.score_scale <= 4) || !(reading.max_result_gap > 0) ||
        (config.buckets != 6 && config.buckets != 8) || config.weight_decay < 0 || config.epoch_samples < 0 ||
        (!resume.empty() && !init.empty())) {
        fprintf(stderr, "usage: vorn-trainer --data FILE.ptb --out NET [--epochs N] [--width W] ...\n");
        return 2;
    }
    // The model (and, resuming, the whole state) comes first: its bucket
    // scheme decides how the samples are read.
    Model model;
    TrainingState state;
    if (!resume.empty()) {
        if (!load_checkpoint(resume, model, state)) {
            fprintf(stderr, "%s is not a training checkpoint\n", resume.c_str());
            return 1;
        }
        printf("resuming %s: width %d, %d buckets, %d epochs done\n", resume.c_str(), model.width, model.buckets,
               state.epochs_done);
    } else if (init.empty()) {
        init_model(model, config.width, config.seed, config.buckets);
    } else {
        if (!load_init_model(init, model)) return 1;
    }
    config.width = model.width;
    config.buckets = model.buckets;
    config.best_network = config.checkpoint.empty() ? "" : out;
    // Each file's last games are held out for validation (train() holds
    // out the tail of the samples), so that every file has its share.
    std::vector<Sample> samples, held;
    set_default_settings();
    output_mode.noise = SILENT_NOISE;
    for (auto& d : data) {
        std::vector<Sample> part;
        const bool records_file = d.size() > 4 && d.compare(d.size() - 4, 4, ".bin") == 0;
        RecordReading file_reading = reading;
        file_reading.buckets = model.buckets;
        if (records_file && (fit_scale || scale_by_fit) && read_training_file(d.c_str()) == 0) {
            ScaleFit fit = fit_result_scale(training_records, training_count);
            printf("%s: results fit the scores best at slope %.4f (loss %.6f; at 0.005 %.6f)\n", d.c_str(), fit.slope,
                   fit.best, fit.at_trained);
            release_training_file();
            if (scale_by_fit) {
                file_reading.score_scale = fit.slope / 0.005;
                printf("%s: search scores multiplied by %.3f\n", d.c_str(), file_reading.score_scale);
            }
        }
        if (records_file) {
            if (!read_record_file(d, file_reading, part)) {
                fprintf(stderr, "can't read %s\n", d.c_str());
                return 1;
            }
        } else {
            std::vector<FeatureRecord> records;
            if (!read_feature_file(d, records)) {
                fprintf(stderr, "can't read %s\n", d.c_str());
                return 1;
            }
            part.reserve(records.size());
            for (auto& r : records) {
                Sample s;
                if (sample_from_record(r, s, model.buckets)) part.push_back(s);
            }
        }
        const size_t tail = size_t(double(part.size()) * config.validation);
        samples.insert(samples.end(), part.begin(), part.end() - long(tail));
        held.insert(held.end(), part.end() - long(tail), part.end());
    }
    const size_t held_count = held.size();
    samples.insert(samples.end(), held.begin(), held.end());
    held.clear();
    held.shrink_to_fit();
    printf("%zu samples\n", samples.size());
    double loss = train(model, samples, held_count, config, &state);
    if (!write_model(model, out)) return 1;
    printf("wrote %s, validation loss %.6f\n", out.c_str(), loss);
    // A run ended early by --minutes or --run-epochs says so in its status
    // (3), so that a script knows to run it again with --resume.
    const bool unfinished = state.epochs_done < config.epochs;
    if (compare > 0) {
        // The held-out samples are the last ones after training.
        const size_t held = std::min(held_count, size_t(compare));
        set_default_settings();
        output_mode.noise = SILENT_NOISE;
        Agreement a;
        if (!compare_with_engine(model, samples.data() + samples.size() - held, held, out, a)) {
            fprintf(stderr, "the engine did not load %s\n", out.c_str());
            return 1;
        }
        printf("engine against float model on %d held-out positions: mean %.2f cp, worst %.1f cp\n", a.compared,
               a.mean, a.worst);
    }
    return unfinished ? 3 : 0;
}
