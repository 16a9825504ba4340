#include "support/time.h"

#include <sys/time.h>

namespace morvik::time {
namespace {

constexpr unsigned long long msec_per_sec = 1000;
constexpr long usec_per_msec = 1000;
constexpr long nsec_per_usec = 1000;
constexpr long nsec_per_msec = 1'000'000;
constexpr long nsec_per_sec = 1'000'000'000;

timeval time_of_day() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

timespec duration_of(unsigned long long ms) {
    timespec duration{};
    duration.tv_sec = static_cast<time_t>(ms / msec_per_sec);
    duration.tv_nsec = static_cast<long>(ms % msec_per_sec) * nsec_per_msec;
    return duration;
}

}  // namespace

unsigned long long time_now_msec() {
    const timeval now = time_of_day();
    return static_cast<unsigned long long>(now.tv_sec) * msec_per_sec +
           static_cast<unsigned long long>(now.tv_usec / usec_per_msec);
}

unsigned long long time_now_sec() {
    return time_now_msec() / msec_per_sec;
}

void sleep_msec(unsigned long long ms) {
    const timespec duration = duration_of(ms);
    nanosleep(&duration, nullptr);
}

void sleep_sec(unsigned long long s) {
    timespec duration{};
    duration.tv_sec = static_cast<time_t>(s);
    nanosleep(&duration, nullptr);
}

timespec timeout_timespec(unsigned long long ms) {
    const timeval now = time_of_day();
    timespec deadline = duration_of(ms);
    const long nsec = deadline.tv_nsec + now.tv_usec * nsec_per_usec;
    deadline.tv_sec += now.tv_sec + nsec / nsec_per_sec;
    deadline.tv_nsec = nsec % nsec_per_sec;
    return deadline;
}

}  // namespace morvik::time
