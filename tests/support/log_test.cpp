/*
 * Checks which log lines reach a callback, and when. The macro and the Logger both filter by a
 * minimum level, while Log::initialize and Log::release bound the time in which a callback
 * receives lines. A callback is a plain function with a user pointer, through which collect finds
 * its list.
 */
#include "support/log.h"

#include <thread>

#include "fixtures/logged.h"
#include "fixtures/system.h"

namespace {

using namespace fixtures;
using morvik::Log;
using morvik::log::Logger;

void collect(Level /*level*/, const std::string& text, void* lines) {
    static_cast<Strings*>(lines)->push_back(text);
}

using Log_lines = Logged;

TEST_F(Log_lines, arrive_as_streamed_from_the_minimum_level_up) {
    Logger::set_level(Level::INFO);
    MORVIK_LOG(DEBUG) << "too low";
    Logger().log(Level::DEBUG) << "too low";
    // Above the minimum but not a known level, so it is dropped too.
    Logger().log(static_cast<Level>(4)) << "too high";
    MORVIK_LOG(INFO) << 42 << 'x' << "\ntwo";
    // An empty text produces no line, whatever its level.
    MORVIK_LOG(ERROR) << "";
    Logger().log(Level::WARNING) << "direct";
    EXPECT_THAT(take_log(), ElementsAre("INFO 42x\ntwo", "WARNING direct"));
}

TEST_F(Log_lines, that_are_dropped_evaluate_no_argument) {
    Logger::set_level(Level::WARNING);
    int evaluated = 0;
    // The level is tested before the stream expression runs, so arguments with side effects must
    // not be relied on.
    MORVIK_LOG(INFO) << ++evaluated;
    EXPECT_EQ(evaluated, 0);
}

TEST(Log_callback, gets_lines_only_between_its_initialize_and_release) {
    Strings first;
    Strings second;
    // Begins from a released log, whatever earlier tests left behind.
    Log::release();
    lock_creation.strike_after(0);
    // A failed attempt leaves the log uninitialised: "before" reaches nobody and the next call
    // succeeds.
    EXPECT_EQ(Log::initialize(collect, Level::DEBUG, &first), 6);
    MORVIK_LOG(ERROR) << "before";
    EXPECT_EQ(Log::initialize(collect, Level::DEBUG, &first), 0);
    // Refused, since the log is already in use, and without effect: "one" still goes to the first
    // list, although INFO is below the ERROR asked for here.
    EXPECT_EQ(Log::initialize(collect, Level::ERROR, &second), 3);
    MORVIK_LOG(INFO) << "one";
    Log::release();
    MORVIK_LOG(ERROR) << "between";
    EXPECT_EQ(Log::initialize(collect, Level::DEBUG, &second), 0);
    MORVIK_LOG(INFO) << "two";
    Log::release();
    // A null callback is accepted, and lines are then dropped.
    EXPECT_EQ(Log::initialize(nullptr, Level::DEBUG, nullptr), 0);
    MORVIK_LOG(ERROR) << "nobody listens";
    Log::release();

    EXPECT_THAT(first, ElementsAre("one"));
    EXPECT_THAT(second, ElementsAre("two"));
}

TEST(Log_callback, is_entered_by_one_thread_at_a_time) {
    // Static, so that the lambda needs no capture and can be passed as a plain function pointer.
    static std::atomic<int> inside = 0;
    const auto linger = [](Level, const std::string&, void*) {
        EXPECT_EQ(++inside, 1);
        // Lingering makes the eight threads overlap, so a missing lock would raise the count above
        // 1.
        std::this_thread::sleep_for(5ms);
        --inside;
    };
    Log::initialize(linger, Level::DEBUG, nullptr);
    on_threads(8, [](int index) { MORVIK_LOG(INFO) << index; });
    Log::release();
}

}  // namespace
