// The files the tools write: never one of their own inputs, and a file
// named after the input is not replaced when one of that name exists.
#pragma once

// True when a and b name one file (the same file through another path
// included); false when either is missing and the names differ.
bool same_file(const char* a, const char* b);
// A name for an output derived from an input's name: wanted itself when
// no such file exists, otherwise wanted with -1, -2, ... before its
// extension, said in one line; false when every such name is taken.
bool unused_output_name(const char* wanted, char* out, int size);
