/*
 * Keeps the loaded training records and converts between records, boards, FEN text and network
 * features. read_training_file fills training_records and training_count from a .bin file, and
 * release_training_file empties them. record_to_position turns one record into a Position and a
 * blended target, refusing unusable boards. Scores become win probabilities on a logistic curve,
 * and result_to_score inverts it. RecordBuffer grows a tool's own record list by doubling, capped
 * at MAX_TRAINING_RECORDS.
 */
#include "training_data.h"
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "../eval/network.h"
#include "../position/attacks.h"
#include "../position/position.h"
#include "../search/thread.h"
#include "../system/output.h"
#include "board_text.h"

TrainingRecord* training_records = nullptr;
int64_t training_count = 0;

// Score 0 gives 0.5; score 200 gives 1/(1+e^-1), about 0.731.
double score_to_probability(double score) { return 1.0 / (1.0 + std::exp(-0.005 * score)); }

int result_to_score(float fraction) {
    const float lo = 0.000001f, hi = 0.999999f;
    // The clamp keeps the logarithm finite. Example: 0.75 gives -200·ln(1/3), about 219.7,
    // truncated to 219.
    float x = fraction < lo ? lo : fraction > hi ? hi : fraction;
    double s = std::trunc(-200.0 * std::log(1.0 / double(x) - 1.0));
    return int(s < -3000 ? -3000 : s > 3000 ? 3000 : s);
}

void release_training_file() {
    free(training_records);
    training_records = nullptr;
    training_count = 0;
}

int read_training_file(const char* name) {
    // A name without ".bin" returns 1 before any loaded records are released.
    if (!strstr(name, ".bin")) return 1;
    release_training_file();
    srand(unsigned(time(nullptr)));
    struct stat st;
    FILE* f = fopen(name, "rb");
    if (!f || fstat(fileno(f), &st) != 0) {
        if (f) fclose(f);
        engine_printf("can't open %s", name);
        return 2;
    }
    // Room for the records the file holds (up to the record limit), not
    // the fixed 18 GB block: the same records, on machines of any size.
    int64_t records = int64_t(st.st_size) / int64_t(sizeof(TrainingRecord));
    if (records > MAX_TRAINING_RECORDS) records = MAX_TRAINING_RECORDS;
    size_t bytes = size_t(records) * sizeof(TrainingRecord);
    // An empty file still gets one byte, so a null pointer only means the allocation failed.
    training_records = static_cast<TrainingRecord*>(malloc(bytes ? bytes : 1));
    if (!training_records) {
        fclose(f);
        return 3;
    }
    bool loud = output_mode.noise < SILENT_NOISE;
    if (loud) printf("allocated %.0f Mbytes for training data.\n", double(bytes) / 1e6);
    // fread may return fewer records than were allocated; training_count holds only those read.
    training_count = int64_t(fread(training_records, sizeof(TrainingRecord), size_t(records), f));
    fclose(f);
    if (loud) printf("read %d positions from %s.\n\n", int(training_count), name);
    // A file cut short (or not made of records) ends in part of a record;
    // the whole records are used and the rest is named, not silently lost.
    long long rest = (long long)(st.st_size) - (long long)(training_count) * (long long)(sizeof(TrainingRecord));
    // Example: a 100-byte file gives 2 records and 20 bytes left. Past the record limit, rest also
    // counts the records not read.
    if (rest > 0) printf("ignored %lld bytes at the end of %s: not a whole record.\n", rest, name);
    return 0;
}

void record_fen(const TrainingRecord& r, char* out) {
    uint8_t codes[64];
    // Square sq's 4-bit code is in byte sq/2, in the low nibble for even squares: square 5 is the
    // high nibble of byte 2.
    for (int sq = 0; sq < 64; sq++) codes[sq] = uint8_t((r.board[sq / 2] >> (4 * (sq & 1))) & 15);
    board_to_fen(codes, r.castle_side >> 4 & 1, r.castle_side & 15, r.ep_square, out);
}

int set_record_position(const TrainingRecord& r, Position& p) {
    // The record becomes FEN text, so that the board reader checks it.
    char fen[100];
    record_fen(r, fen);
    // set_fen's 0 means the board was accepted, so the result is 1 then.
    return set_fen(p, fen) == 0;
}

float blended_target(int search_score, int result_score, float result_weight) {
    // Example: search 0 and result 200 with weight 0.25 give 0.25·0.731 + 0.75·0.5, about 0.558.
    const double ps = score_to_probability(search_score), pr = score_to_probability(result_score);
    return float(result_weight * pr + (1 - result_weight) * ps);
}

// The record's static_score serves as the search part of the blend here.
float record_target(const TrainingRecord& r) { return blended_target(r.static_score, r.result, 0.25f); }

void position_to_record(const Position& p, TrainingRecord& r) {
    // Clearing first leaves the result and scores 0 and lets the board nibbles be ORed in.
    memset(&r, 0, sizeof r);
    for (int sq = 0; sq < 64; sq++) r.board[sq / 2] |= uint8_t((p.board[sq] & 15) << (4 * (sq & 1)));
    r.castle_side = uint8_t((p.castle & 15) | (p.side << 4));
    // Any en passant value of 64 or above is stored as 64.
    r.ep_square = p.ep_square < 64 ? p.ep_square : 64;
}

int record_to_position(const TrainingRecord* records, int64_t i, Position& p, float* target, double max_gap) {
    const TrainingRecord& r = records[i];
    if (!set_record_position(r, p)) return 0;

    if (p.king_sq[WHITE] == NO_SQ || p.king_sq[BLACK] == NO_SQ) return 0;
    for (int c = 0; c < 2; c++)
        if (!(p.bb[c * 8] & ~p.bb[make_piece(c, KING)])) return 0;
    // A board where the side not to move has its king attacked is refused.
    if (is_attacked(p, p.king_sq[p.side ^ 1], p.side)) return 0;
    double ps = score_to_probability(r.static_score), pr = score_to_probability(r.result);
    // Example: static 600 (about 0.953) against result -600 (about 0.047) differ by 0.906, so the
    // record is refused at the default gap of 0.5.
    if (std::fabs(ps - pr) >= max_gap) return 0;
    if (p.thread) p.thread->seed = p.thread->seed * 1664525u + 1013904223u;
    if (target) *target = record_target(r);
    return 1;
}

void position_features(const Position& p, FeatureRecord& f) {
    // Piece bases by type: pawn 64, knight 128, bishop 192, rook 256, queen 320, king 0.
    static const int piece_base[8] = {0, 64, 128, 192, 256, 320, 0, 0};
    const int us = p.side;
    // Files are mirrored with ^7 when bit 2 of the mover's king square is clear; a king square of
    // 64 or more keeps them.
    int flip = (p.king_sq[us] < 64 && !(p.king_sq[us] & 4)) ? 7 : 0;
    if (us == BLACK) flip += 56;
    int n = 0;
    for (int type = PAWN; type <= KING; type++)
        for (int colour = WHITE; colour <= BLACK; colour++)
            for (int sq = 0; sq < 64; sq++) {
                // Only the first 32 matching pieces are written; any further ones are skipped.
                if (p.board[sq] != make_piece(colour, type) || n >= 32) continue;
                // Example: a piece of the side not to move with piece_base 128 on square 10 and
                // flip 0 gets 384 + 128 + 10 = 522.
                f.features[n++] = int16_t((colour == us ? 0 : 384) + piece_base[type] + (sq ^ flip));
            }
    for (; n < 32; n++) f.features[n] = NO_FEATURE;
}

bool reserve_records(RecordBuffer& b, int64_t n) {
    if (n <= b.capacity) return true;
    if (n > MAX_TRAINING_RECORDS) n = MAX_TRAINING_RECORDS;
    // When the capped size is no more than the present capacity, the limit is reached and false is
    // returned.
    if (n <= b.capacity) return false;
    auto* grown = static_cast<TrainingRecord*>(realloc(b.data, size_t(n) * sizeof(TrainingRecord)));
    if (!grown) return false;
    b.data = grown;
    b.capacity = n;
    return true;
}

bool add_record(RecordBuffer& b, const TrainingRecord& r) {
    if (b.count >= b.capacity) {
        // The first growth is to 65536 records, then each growth doubles: 131072, 262144 and so
        // on.
        int64_t want = b.capacity < 65536 ? 65536 : b.capacity * 2;
        if (!reserve_records(b, want)) return false;
    }
    b.data[b.count++] = r;
    return true;
}

void free_records(RecordBuffer& b) {
    free(b.data);
    // Count and capacity return to zero, so the buffer can be filled again.
    b = RecordBuffer{};
}

SearchThread* new_tool_block() {
    // calloc zeroes the block before attach_position and setup_move_lists run on it.
    auto* t = static_cast<SearchThread*>(calloc(1, sizeof(SearchThread)));
    if (!t) return nullptr;
    attach_position(*t);
    setup_move_lists(*t);
    return t;
}

void free_tool_block(SearchThread* t) {
    if (t) release_network_state(t->eval);
    free(t);
}

bool replace_extension(const char* name, const char* from, const char* to, char* out, int size) {
    const char* at = strstr(name, from);
    if (!at) return false;
    // Only the first match changes: "a.epd.epd" with ".epd" to ".bin" gives "a.bin.epd"; snprintf
    // cuts the result to size.
    snprintf(out, size_t(size), "%.*s%s%s", int(at - name), name, to, at + strlen(from));
    return true;
}
