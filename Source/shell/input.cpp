/*
 * Gathers bytes from a file descriptor into a LineReader's buffer and hands them out one line at a
 * time without blocking, along with the word splitter used on those lines. poll_line alternates
 * between take_line, which works only on bytes already buffered, and a single read when select
 * reports data. An over-long line puts the reader into a discarding state that swallows bytes up
 * to the next newline.
 */
#include "input.h"
#include <sys/select.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

void init_line_reader(LineReader& r, int fd) {
    r.fd = fd;
    r.length = 0;
    r.discarding = false;
    r.at_end = false;
}

static bool readable(int fd) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv = {0, 0};
    // A zero timeout makes select only report whether a read would return data now.
    return select(fd + 1, &set, nullptr, nullptr, &tv) > 0;
}

static void drop_front(LineReader& r, int n) {
    memmove(r.buffer, r.buffer + n, size_t(r.length - n));
    r.length -= n;
}

static void copy_out(const LineReader& r, int n, char* out, int size) {
    if (n > size - 1) n = size - 1;
    memcpy(out, r.buffer, size_t(n));
    out[n] = 0;
}

// Takes one line out of the buffer when it holds a whole one (1), or
// drops the start of a line too long for out or for the buffer
// (LINE_TOO_LONG); the rest of that line is then discarded as it comes.
static int take_line(LineReader& r, char* out, int size) {
    if (r.discarding) {
        char* nl = static_cast<char*>(memchr(r.buffer, '\n', size_t(r.length)));
        if (!nl) {
            r.length = 0;
            return 0;
        }
        drop_front(r, int(nl - r.buffer) + 1);
        r.discarding = false;
    }
    char* nl = static_cast<char*>(memchr(r.buffer, '\n', size_t(r.length)));
    const int n = nl ? int(nl - r.buffer) : r.length;
    // A line is refused as soon as it is known to be too long, even before its newline arrives:
    // with size 256, 300 buffered bytes without a newline are refused at once.
    if (n > size - 1 || (!nl && r.length == int(sizeof r.buffer))) {
        out[0] = 0;
        if (nl) {
            drop_front(r, n + 1);
        } else {
            r.length = 0;
            r.discarding = true;
        }
        return LINE_TOO_LONG;
    }
    if (!nl) return 0;
    copy_out(r, n, out, size);
    drop_front(r, n + 1);
    return 1;
}

int poll_line(LineReader& r, char* out, int size) {
    for (;;) {
        if (int taken = take_line(r, out, size)) return taken;
        if (r.at_end) {
            if (r.length > 0 && !r.discarding) {
                copy_out(r, r.length, out, size);
                r.length = 0;
                return 1;
            }
            r.length = 0;
            return -1;
        }
        if (!readable(r.fd)) return 0;
        // The read always has room: a full buffer is emptied by take_line above, either as a line
        // or as LINE_TOO_LONG.
        ssize_t n = read(r.fd, r.buffer + r.length, sizeof r.buffer - size_t(r.length));
        if (n < 0) {
            // An interrupted or would-block read waits for the next poll; any other error counts
            // as end of input.
            if (errno == EINTR || errno == EAGAIN) return 0;
            r.at_end = true;
        } else if (n == 0) {
            r.at_end = true;
        } else {
            r.length += int(n);
        }
    }
}

const char* take_word(const char* s, char* word) {
    while (*s == ' ' || *s == '\t') s++;
    int n = 0;
    // Stops at a carriage return too, so a line ending in CR LF leaves no stray character in the
    // last word.
    for (; *s && *s != ' ' && *s != '\t' && *s != '\r' && *s != '\n'; s++)
        if (n < WORD_CHARS) word[n++] = *s;
    word[n] = 0;
    return *s ? s + 1 : s;
}
