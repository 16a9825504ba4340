// The wall clock, sleeps and units of time. For any thread.
#pragma once

#include <ctime>

namespace morvik::time {

unsigned long long time_now_msec();
unsigned long long time_now_sec();

// A signal ends a sleep early.
void sleep_msec(unsigned long long ms);
void sleep_sec(unsigned long long s);

// The moment `ms` from now, as the timed waits of POSIX want it.
timespec timeout_timespec(unsigned long long ms);

// Both wrap beyond 49 days.
constexpr unsigned int sec_to_msec(unsigned int s) {
    return s * 1000U;
}
constexpr unsigned int min_to_msec(unsigned int m) {
    return m * 60'000U;
}

}  // namespace morvik::time
