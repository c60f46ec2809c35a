// vorn-heldout: the fit of a network and of the hand-crafted evaluation
// to the training target on a training file (.bin) of games kept out of
// training.
//   vorn-heldout --data holdout.bin [--net file.nn] [--step 1]
#include <cstdio>
#include <cstdlib>
#include <string>
#include "eval/network.h"
#include "held_out.h"
#include "tool_start.h"

int main(int argc, char** argv) {
    start_training_tool();
    std::string data, net = "embedded";
    int step = 1;
    // Options are key-value pairs; a last key with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--data") data = v;
        else if (k == "--net") net = v;
        else if (k == "--step") step = atoi(v.c_str());
        else {
            fprintf(stderr, "unknown option %s\n", k.c_str());
            return 1;
        }
    }
    if (data.empty()) {
        fprintf(stderr, "usage: vorn-heldout --data FILE.bin [--net FILE.nn] [--step N]\n");
        return 1;
    }
    // The network must load before measuring, since held_out_losses evaluates with the engine's
    // loaded network; only a return of 1 counts as success.
    if (load_network(net.c_str(), 0.0f) != 1) {
        fprintf(stderr, "can't load the network %s\n", net.c_str());
        return 1;
    }
    // This fills training_records and training_count, which are released once the losses are
    // computed.
    if (read_training_file(data.c_str()) != 0) {
        fprintf(stderr, "can't read %s\n", data.c_str());
        return 1;
    }
    HeldOutLosses l = held_out_losses(training_records, training_count, step);
    release_training_file();
    // The position count covers only records that converted, not every step-th record read.
    printf("%lld positions: network %.5f, hand-crafted %.5f, recorded score %.5f\n", (long long)l.positions,
           l.network, l.handmade, l.recorded);
    printf("against the game results alone: network %.5f, hand-crafted %.5f, recorded score %.5f\n",
           l.network_result, l.handmade_result, l.recorded_result);
    printf("mean absolute score: network %.1f, hand-crafted %.1f, recorded score %.1f\n", l.network_size,
           l.handmade_size, l.recorded_size);
    // Every failure above exits with 1.
    return 0;
}
