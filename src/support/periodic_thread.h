// A background thread that does some work every period until it is stopped.
//
// One thread calls initialize, start, stop and release, in this order. The started thread calls run.
#pragma once

#include <functional>

#include "support/thread.h"

namespace morvik::thread {

class Periodic_thread {
public:
    int initialize() { return stop_flag.initialize(false); }
    int release() { return stop_flag.rw_lock.release(); }

    // The first period begins now.
    int start(Thread::Entry entry, void* arg);

    // Returns once stopped. Each later period begins when the work has ended.
    void run(unsigned long long period_ms, const std::function<void()>& work);

    // Waits for work in progress, then joins the thread.
    void stop();

private:
    Thread thread;
    RW_lock_varable<bool> stop_flag;
    unsigned long long period_start_ms = 0;
};

}  // namespace morvik::thread
