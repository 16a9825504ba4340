#include "support/thread.h"

#include "support/time.h"

namespace morvik::thread {

int Mutex::time_lock(unsigned long long ms) {
    const timespec deadline = time::timeout_timespec(ms);
    return pthread_mutex_timedlock(&mutex, &deadline);
}

int Condition_variable::initialize(Mutex& guarding) {
    mutex = &guarding;
    return pthread_cond_init(&cond, nullptr);
}

int Condition_variable::timed_wait(unsigned long long ms) {
    const timespec deadline = time::timeout_timespec(ms);
    return pthread_cond_timedwait(&cond, &mutex->mutex, &deadline);
}

}  // namespace morvik::thread
