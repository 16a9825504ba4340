// Keeps cloud answers until their time to live runs out. A thread of its own removes the expired ones.
//
// Any number of threads may look up, add and set the capacity at once. initialize and release run while none does.
// A cache that is not initialised, or has the capacity 0, takes nothing and finds nothing.
#pragma once

#include <morvik/records.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/periodic_thread.h"
#include "support/thread.h"
#include "support/time.h"

namespace morvik::core {

struct Cache_entry {
    std::vector<int> categories;
    unsigned long long expiry_time = 0;  // the last second, since the epoch, in which the entry is valid
};

class Cache {
public:
    int initialize();
    void release();

    // Replaces the entry of the same domain. A full cache first evicts the entry that expires first.
    void add_item(const URL_cache_data& data);

    // On a miss the outputs are untouched. get_items takes the first candidate that has a valid entry.
    bool get_item(const std::string& url, std::vector<int>& categories) const;
    bool get_items(const std::vector<std::string>& candidates, std::vector<int>& categories,
                   std::string& matched) const;

    // Evicts nothing: entries beyond a lowered capacity leave as they expire.
    void set_cache_size(unsigned long size);
    std::uint64_t get_size() const;

    void remove_expired_items();

private:
    static void* thread_cleanup_cache(void* arg);
    bool is_on() const { return initialized && max_size != 0; }

    // The caller holds the write lock.
    void add_item_to_cache(const URL_cache_data& data, unsigned long long expiry);
    void remove_item_with_smallest_ttl();
    void remove_first_to_expire();
    void remove_item_from_expire_list(const std::string& url, unsigned long long expiry);

    static constexpr unsigned long long cleanup_period_ms = time::min_to_msec(5);

    std::atomic<std::uint64_t> max_size = 10'000;  // read without the lock
    std::map<std::string, Cache_entry> entries;
    std::multimap<unsigned long long, std::string> expire_list;  // exactly one pair for each entry
    mutable thread::RW_lock rw_lock;
    thread::Periodic_thread thread;
    bool initialized = false;
};

}  // namespace morvik::core
