#include "clock.h"
#include <sys/select.h>
#include <ctime>
#include <thread>

void sleep_ms(int ms) {
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    // select sleeps without a signal handler's help and wakes on time.
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    select(0, nullptr, nullptr, nullptr, &tv);
}

double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}
