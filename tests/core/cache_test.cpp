/*
 * Tests the cache with a clock that the tests move by hand: expiry, replacement, eviction,
 * restart, the cleanup thread and calls from several threads. Each test gets a cache started
 * afresh; entries go in through add, and found tells which letters still hit.
 */
#include "core/cache.h"

#include "fixtures/logged.h"
#include "fixtures/system.h"

namespace {

using namespace fixtures;

class Result_cache : public Logged {
protected:
    void SetUp() override { ASSERT_EQ(cache.initialize(), 0); }
    void TearDown() override { cache.release(); }

    void add(const std::string& url, std::uint64_t ttl, const Numbers& numbers = {1}) {
        cache.add_item({url, numbers, ttl});
    }

    // Those of the one-letter domains that are found.
    std::string found(const std::string& letters) {
        std::string hits;
        for (const char letter : letters) {
            if (Numbers numbers; cache.get_item({letter}, numbers)) hits += letter;
        }
        return hits;
    }

    Still_clock clock;
    morvik::core::Cache cache;
};

TEST_F(Result_cache, an_entry_lives_through_the_last_second_of_its_time) {
    // A ttl of n lasts to n.999 s, so a ends at 1 s and b at 11 s. The greatest ttl must not wrap
    // round into the past. At 10.999 s the expired a still counts in the size until the cleanup.
    add("a", 0);
    add("b", 10);
    add("c", UINT64_MAX);
    clock.advance(999ms);
    EXPECT_EQ(found("abc"), "abc");
    clock.advance(10s);
    EXPECT_EQ(found("abc"), "bc");
    EXPECT_EQ(cache.get_size(), 3U);
    cache.remove_expired_items();
    EXPECT_EQ(cache.get_size(), 2U);
    clock.advance(1ms);
    EXPECT_EQ(found("abc"), "c");
}

TEST_F(Result_cache, the_first_candidate_with_a_valid_entry_answers) {
    add("a.b.c.d", 1, {1});
    add("b.c.d", 9, {2});
    add("c.d", 9, {3});
    clock.advance(2s);

    Numbers numbers;
    std::string matched;
    EXPECT_TRUE(cache.get_items({"a.b.c.d", "b.c.d", "c.d"}, numbers, matched));
    // a.b.c.d has expired and nothing has the empty name, so this call fails and leaves the
    // outputs of the first.
    EXPECT_FALSE(cache.get_items({"a.b.c.d", ""}, numbers, matched));
    EXPECT_EQ(matched, "b.c.d");
    EXPECT_THAT(numbers, ElementsAre(2));
}

TEST_F(Result_cache, adding_again_replaces_the_verdict_and_the_expiry) {
    add("a", 1, {12});
    clock.advance(2s);
    // The old entry has expired but is still stored, so this is an update; the cleanup would drop
    // it if the old expiry stayed.
    add("a", 60, {2});
    EXPECT_THAT(take_log(), Contains("INFO Item already exists in cache, update its TTL..."));
    cache.remove_expired_items();

    Numbers numbers;
    EXPECT_TRUE(cache.get_item("a", numbers));
    EXPECT_THAT(numbers, ElementsAre(2));
}

TEST_F(Result_cache, a_full_cache_evicts_what_expires_first_and_of_equals_the_oldest) {
    for (int i = 0; i < 9'997; ++i) add(std::to_string(i), 100);
    add("a", 20);
    add("b", 20);
    add("c", 10);
    // The cache is full at 10000, yet an update evicts nothing. It makes a younger than b at the
    // same expiry, so d pushes out c, and e pushes out b.
    add("a", 20);
    EXPECT_EQ(found("abc"), "abc");
    take_log();

    add("d", 30);
    EXPECT_THAT(take_log(), testing::IsSupersetOf(
                                {"INFO Adding item 'd' to cache", "DEBUG Removing item 'c' from cache",
                                 "DEBUG MORVIK Cache now contains 9999 urls after removing item with smallest ttl",
                                 "DEBUG MORVIK Cache now contains 10000 urls after adding"}));
    add("e", 30);
    EXPECT_EQ(found("abcde"), "ade");
}

TEST_F(Result_cache, a_lowered_capacity_evicts_nothing_and_zero_only_hides) {
    for (const char* url : {"a", "b", "c", ""}) add(url, 10);
    cache.set_cache_size(0);
    add("d", 10);
    EXPECT_EQ(found("abcd"), "");
    EXPECT_EQ(cache.get_size(), 0U);

    cache.set_cache_size(1);
    EXPECT_EQ(found("abcd"), "abc");
    // Four entries are above the capacity of 1, but one add evicts one entry, here the oldest, a.
    add("e", 10);
    EXPECT_EQ(found("abcde"), "bce");
}

TEST_F(Result_cache, does_nothing_until_initialised_and_starts_only_once) {
    EXPECT_EQ(cache.initialize(), 3);
    cache.release();
    add("a", 10);
    cache.set_cache_size(0);

    ASSERT_EQ(cache.initialize(), 0);
    add("b", 10);
    // b would be hidden if the size of 0 had been kept.
    EXPECT_EQ(found("ab"), "b");
}

TEST_F(Result_cache, its_thread_cleans_up_every_five_minutes) {
    for (int round = 0; round < 2; ++round) {
        add("a", 1);
        clock.advance(5min);
        ASSERT_TRUE(clock.is_noticed());
        // At exactly five minutes the cleanup is not yet due, though a expired long ago.
        EXPECT_EQ(cache.get_size(), 1U);
        take_log();
        clock.advance(1ms);
        ASSERT_TRUE(logs_soon("DEBUG MORVIK Cache now contains 0 urls after removing expired items"));
        ASSERT_TRUE(clock.is_noticed());  // the next period begins when the thread has read the clock again
    }
}

TEST_F(Result_cache, a_hit_that_waits_for_the_log_keeps_no_writer_waiting) {
    add("a", 10);
    // The second call must end while the first is held in its log line, so a lookup may not log
    // under the lock.
    EXPECT_TRUE(ends_during_line(
        "INFO Item 'a' was found in cache!", [&] { found("a"); }, [&] { cache.set_cache_size(5); }));
}

TEST_F(Result_cache, the_capacity_may_change_under_running_queries) {
    cache.set_cache_size(1);
    on_threads(4, [&](int index) {
        for (unsigned i = 0; i < 2000; ++i) {
            if (index == 0) cache.set_cache_size(i % 2);
            add(std::to_string(i), 0);
            found("123");
            if (index == 1) {
                clock.advance(1s);
                cache.remove_expired_items();
            }
        }
    });
    // The capacity was 0 or 1 in the loops, so more than one entry would mean a missed eviction.
    EXPECT_LE(cache.get_size(), 1U);
}

}  // namespace
