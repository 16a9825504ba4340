// Thin classes over POSIX threads, and the guards that hold their locks for a scope.
//
// Every int result is the POSIX call's own. Owners create and destroy with initialize and release; destructors do
// neither. A Mutex or RW_lock can be locked even if it was never initialised.
#pragma once

#include <pthread.h>

#include <mutex>
#include <utility>

namespace morvik::thread {

// A POSIX object must stay where it was made.
class Pinned {
public:
    Pinned() = default;
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
};

class Mutex : Pinned {
public:
    int initialize() { return pthread_mutex_init(&mutex, nullptr); }
    int release() { return pthread_mutex_destroy(&mutex); }
    int lock() { return pthread_mutex_lock(&mutex); }
    int try_lock() { return pthread_mutex_trylock(&mutex); }
    int time_lock(unsigned long long ms);  // ETIMEDOUT when the time runs out
    int unlock() { return pthread_mutex_unlock(&mutex); }

private:
    friend class Condition_variable;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

class RW_lock : Pinned {
public:
    int initialize() { return pthread_rwlock_init(&rwlock, nullptr); }
    int release() { return pthread_rwlock_destroy(&rwlock); }
    int read_lock() { return pthread_rwlock_rdlock(&rwlock); }
    int try_read_lock() { return pthread_rwlock_tryrdlock(&rwlock); }
    int write_lock() { return pthread_rwlock_wrlock(&rwlock); }
    int try_write_lock() { return pthread_rwlock_trywrlock(&rwlock); }
    int unlock() { return pthread_rwlock_unlock(&rwlock); }

private:
    pthread_rwlock_t rwlock = PTHREAD_RWLOCK_INITIALIZER;
};

template <int (RW_lock::*take)()>
class RW_guard : Pinned {
public:
    explicit RW_guard(RW_lock& lock) : held(lock) { (held.*take)(); }
    ~RW_guard() { held.unlock(); }

private:
    RW_lock& held;
};

using Mutex_guard = std::lock_guard<Mutex>;
using Read_guard = RW_guard<&RW_lock::read_lock>;
using Write_guard = RW_guard<&RW_lock::write_lock>;

// A value behind a lock of its own. To change it together with other state, hold rw_lock and use the _no_lock forms.
// The owner destroys the lock, with rw_lock.release().
template <class T>
class RW_lock_varable {
public:
    int initialize(T v) {
        const int result = rw_lock.initialize();
        if (result == 0) value = std::move(v);
        return result;
    }

    T get() const {
        const Read_guard guard(rw_lock);
        return value;
    }

    void set(const T& v) {
        const Write_guard guard(rw_lock);
        value = v;
    }

    T get_no_lock() const { return value; }
    void set_no_lock(const T& v) { value = v; }

    mutable RW_lock rw_lock;

private:
    T value{};
};

class Condition_variable : Pinned {
public:
    // A thread holds `guarding` when it calls wait or timed_wait.
    int initialize(Mutex& guarding);
    int release() { return pthread_cond_destroy(&cond); }
    int wait() { return pthread_cond_wait(&cond, &mutex->mutex); }
    int timed_wait(unsigned long long ms);
    int signal() { return pthread_cond_signal(&cond); }
    int broadcast() { return pthread_cond_broadcast(&cond); }

private:
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    Mutex* mutex = nullptr;
};

class Thread : Pinned {
public:
    using Entry = void* (*)(void*);

    int start(Entry entry, void* arg) { return pthread_create(&id, nullptr, entry, arg); }
    int wait() { return pthread_join(id, nullptr); }

    // Of the calling thread, not of the one that was started.
    static pthread_t get_id() { return pthread_self(); }

private:
    pthread_t id{};
};

}  // namespace morvik::thread
