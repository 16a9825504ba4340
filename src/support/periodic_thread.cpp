#include "support/periodic_thread.h"

#include "support/time.h"

namespace morvik::thread {
namespace {

constexpr unsigned long long poll_interval_ms = 200;

}  // namespace

int Periodic_thread::start(Thread::Entry entry, void* arg) {
    period_start_ms = time::time_now_msec();
    return thread.start(entry, arg);
}

void Periodic_thread::run(unsigned long long period_ms, const std::function<void()>& work) {
    while (!stop_flag.get()) {
        if (time::time_now_msec() > period_start_ms + period_ms) {
            work();
            period_start_ms = time::time_now_msec();
        }
        time::sleep_msec(poll_interval_ms);
    }
}

void Periodic_thread::stop() {
    stop_flag.set(true);
    thread.wait();
}

}  // namespace morvik::thread
