/*
 * Checks the clock helpers and the wrappers for mutexes, read-write locks, condition variables and
 * threads. Still_clock fixes the time for exact arithmetic, while sleeps and lock timeouts run in
 * real time. Locks are probed from a second thread while the first holds them, and the last test
 * passes a turn counter between two threads.
 */
#include "support/thread.h"

#include <thread>

#include "fixtures/logged.h"
#include "fixtures/system.h"
#include "support/time.h"

namespace {

using namespace fixtures;
using namespace morvik::thread;
namespace times = morvik::time;

TEST(Time, truncates_and_carries_into_the_seconds) {
    const Still_clock clock(12'999'999us);
    EXPECT_EQ(times::time_now_msec(), 12'999U);
    EXPECT_EQ(times::time_now_sec(), 12U);
    // 12.999999 s plus 2.999 s is 15.998999 s. The nanoseconds add up to 1,998,999,000, so one
    // second has to be carried, as tv_nsec must stay below 1,000,000,000.
    const timespec deadline = times::timeout_timespec(2999);
    EXPECT_EQ(deadline.tv_sec, 15);
    EXPECT_EQ(deadline.tv_nsec, 998'999'000);
}

TEST(Time, sleeps_last_at_least_as_long_as_asked) {
    const auto start = std::chrono::steady_clock::now();
    times::sleep_msec(30);
    times::sleep_sec(1);
    // Only the lower bound is checked, since a busy machine may sleep longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1030ms);
}

TEST(Locks, exclude_other_threads_even_when_never_initialised) {
    // None of the three is initialised before use, and they must still lock.
    Mutex mutex;
    RW_lock read_locked;
    RW_lock write_locked;
    {
        const Mutex_guard guard(mutex);
        const Read_guard reading(read_locked);
        const Write_guard writing(write_locked);
        on_threads(1, [&](int) {
            EXPECT_EQ(mutex.try_lock(), EBUSY);
            EXPECT_EQ(mutex.time_lock(10), ETIMEDOUT);
            EXPECT_EQ(write_locked.try_read_lock(), EBUSY);
            EXPECT_EQ(read_locked.try_write_lock(), EBUSY);
            EXPECT_EQ(read_locked.try_read_lock(), 0);
            // Readers share the lock, so this one has to be given back, or the write lock further
            // down would fail.
            read_locked.unlock();
        });
    }
    // A timeout of 0 is enough because the guards let go at the end of the block.
    EXPECT_EQ(mutex.time_lock(0), 0);
    EXPECT_EQ(read_locked.try_write_lock(), 0);
    mutex.unlock();
    read_locked.unlock();
}

TEST(Locks, a_guarded_value_stays_when_its_lock_cannot_be_made) {
    RW_lock_varable<std::string> value;
    on_threads(1, [&](int) { value.set("old"); });
    lock_creation.strike_after(0);
    EXPECT_EQ(value.initialize("new"), ENOMEM);
    // The lock that already exists and the value under it remain usable after the failure.
    EXPECT_EQ(value.get(), "old");
}

TEST(Threads, take_turns_through_a_condition) {
    struct Shared {
        Mutex mutex;
        Condition_variable changed;
        int turn = 0;
    } shared;
    ASSERT_EQ(shared.changed.initialize(shared.mutex), 0);
    const auto reply = [](void* arg) -> void* {
        auto& state = *static_cast<Shared*>(arg);
        const Mutex_guard guard(state.mutex);
        state.turn = 1;
        state.changed.signal();
        while (state.turn != 2) state.changed.wait();
        state.turn = 3;
        return nullptr;
    };

    Thread thread;
    {
        // Held while the thread starts, so reply cannot set the turn until timed_wait gives the
        // mutex up. Its signal therefore cannot come before anyone waits.
        const Mutex_guard guard(shared.mutex);
        // With no one to signal, the wait runs out and returns with the mutex held again.
        EXPECT_EQ(shared.changed.timed_wait(10), ETIMEDOUT);
        ASSERT_EQ(thread.start(reply, &shared), 0);
        while (shared.turn != 1) ASSERT_EQ(shared.changed.timed_wait(20'000), 0);
        shared.turn = 2;
        shared.changed.broadcast();
    }
    EXPECT_EQ(thread.wait(), 0);
    // Read without the mutex, which is sound because wait has already joined the thread.
    EXPECT_EQ(shared.turn, 3);
    EXPECT_EQ(shared.changed.release(), 0);
}

}  // namespace
