/*
 * Picks output file names so that a tool neither writes over one of its inputs nor replaces an
 * existing file. same_file compares device and inode when both paths exist. unused_output_name
 * returns the wanted name if it is free, otherwise the first free numbered variant, and prints
 * which name it chose.
 */
#include "output_files.h"
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool same_file(const char* a, const char* b) {
    struct stat sa, sb;
    // When either stat fails, only the path strings are compared, so "a.bin" and "./a.bin" count
    // as different files while one of them is missing.
    if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return strcmp(a, b) == 0;
}

bool unused_output_name(const char* wanted, char* out, int size) {
    struct stat st;
    if (stat(wanted, &st) != 0) {
        snprintf(out, size_t(size), "%s", wanted);
        return true;
    }
    // The extension is what follows the last dot of the file's own name.
    const char* slash = strrchr(wanted, '/');
    // The dot is searched only after the last slash: for "out.d/data" there is no extension, so
    // the numbered name is "out.d/data-1", not "out-1.d/data".
    const char* dot = strrchr(slash ? slash + 1 : wanted, '.');
    const int stem = dot ? int(dot - wanted) : int(strlen(wanted));
    // Tries k = 1 to 999. For "data.bin" the stem is 4, giving "data-1.bin", "data-2.bin" and so
    // on.
    for (int k = 1; k < 1000; k++) {
        snprintf(out, size_t(size), "%.*s-%d%s", stem, wanted, k, dot ? dot : "");
        if (stat(out, &st) != 0) {
            printf("%s exists: writing %s\n", wanted, out);
            return true;
        }
    }
    printf("%s and its numbered names exist: nothing written\n", wanted);
    return false;
}
