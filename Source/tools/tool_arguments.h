// What the command line's tool switches name: the files a tool reads and
// writes, and its counts and rates. The start-up fills one record; each
// tool takes the arguments it needs.
#pragma once
#include <cstdint>

struct ToolArguments {
    char epd_in[140] = "";            // -anepd, -mkbook2, -epd2bin, -scoretraindata
    char pgn_in[140] = "";            // -mkbook, -scan_pgn
    char epd_out[140] = "tmp0.epd";   // -o: -anepd's and -scan_pgn's output
    char bin_file[141] = "";          // training records of the record tools
    int64_t train_positions = 400000000;  // -gentraindata's count
    // Input files of -tdstats, -gencorrhist and -prune_nn: the path that
    // follows the switch (the old fixed names were another system's paths).
    char tdstats_input[200] = "";
    char corrhist_input[200] = "";
    char prune_input[200] = "";
    // -gentraindata: its openings ("mybook_6mv.epd" unless a name follows
    // the count), the share (per thousand) of moves replaced by a random
    // legal move (-genrandom), and the evaluation noise (-gennoise).
    char openings_input[200] = "mybook_6mv.epd";
    int random_move_permille = 0;
    int generator_noise = 99;
    // -mkopenings count file [book]: no book, random plies from the start.
    char openings_output[200] = "mybook_6mv.epd";
    int openings_wanted = 1000;
    char openings_book[200] = "";
    int frc_percent = 0;  // -mkfrc: the share of Double-Chess960 starts
};
