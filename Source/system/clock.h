// The wall clock and sleeping, for the search's timing and the tools'
// progress: below every other folder, so that any of them may use it.
#pragma once

// Seconds on the monotonic clock.
double now_seconds();
// Sleeps ms milliseconds; 0 only yields.
void sleep_ms(int ms);
