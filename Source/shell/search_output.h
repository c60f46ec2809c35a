// The search's lines as the front end reads them: UCI "info" lines, or the
// console's own columns.
#pragma once
#include "../search/search_control.h"

#include <cstddef>

// A score as the console shows it: centipawns, or #n / #-n for a mate in
// n moves (the protocol's count).
void score_for_people(int score, char* out, size_t size);
// Prints one report of the running search in the protocol in use.
void print_search_report(const SearchReport& r);
// The console's "Hash fill=" line of the last search.
void print_table_counters();
