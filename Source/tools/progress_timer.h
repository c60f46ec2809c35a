// The progress lines of the long tools: one every few seconds, so that a
// run over a large file shows it is alive and how far it has come.
#pragma once
#include <chrono>

constexpr double PROGRESS_EVERY_SECONDS = 5;

struct ProgressTimer {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    // True (and the clock restarted) once the interval has passed.
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - last).count() < PROGRESS_EVERY_SECONDS) return false;
        last = now;
        return true;
    }
};
