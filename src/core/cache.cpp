/*
 * Stores each answer twice: in a map by domain for lookups, and in a multimap by expiry time so
 * that the next entry to expire is always at the front. Adding, evicting and cleaning up change
 * both under the write lock, and lookups share the read lock. Lookups check the expiry themselves,
 * so the cleanup thread only frees memory and its timing never affects an answer.
 */
#include "core/cache.h"

#include <morvik/codes.h>

#include <algorithm>
#include <climits>

#include "support/log.h"
#include "support/rollback.h"

namespace morvik::core {
namespace {

// Caps the sum at the largest value instead of letting it wrap. With now = 1000 and ttl =
// ULLONG_MAX, min gives ULLONG_MAX - 1000 and the result is ULLONG_MAX; a plain sum would be 999,
// long expired.
unsigned long long expiry_after(unsigned long long ttl) {
    const unsigned long long now = time::time_now_sec();
    return now + std::min(ttl, ULLONG_MAX - now);
}

}  // namespace

int Cache::initialize() {
    if (initialized) return codes::already_initialized;
    MORVIK_LOG(INFO) << "Initializing cache...";

    Rollback rollback;
    if (!rollback.initialize(thread) || !rollback.initialize(rw_lock)) return codes::internal_failure;
    if (thread.start(thread_cleanup_cache, this) != 0) {
        MORVIK_LOG(ERROR) << "Failed to start thread for periodically cache cleanup";
        return codes::internal_failure;
    }
    rollback.commit();
    initialized = true;
    return codes::ok;
}

void Cache::release() {
    if (!initialized) return;
    // The thread stops first, since its cleanup takes rw_lock.
    thread.stop();
    rw_lock.release();
    thread.release();
    initialized = false;
}

void* Cache::thread_cleanup_cache(void* arg) {
    auto* cache = static_cast<Cache*>(arg);
    MORVIK_LOG(DEBUG) << "Starting thread to cleanup the cache periodically";
    cache->thread.run(cleanup_period_ms, [cache] { cache->remove_expired_items(); });
    return nullptr;
}

void Cache::add_item(const URL_cache_data& data) {
    if (!is_on() || data.url.empty()) return;

    const thread::Write_guard guard(rw_lock);
    if (!is_on()) return;  // turned off while this thread waited for the lock

    const unsigned long long expiry = expiry_after(data.ttl);
    if (const auto held = entries.find(data.url); held != entries.end()) {
        MORVIK_LOG(INFO) << "Item already exists in cache, update its TTL...";
        // Must come before the entry is overwritten: the old expiry time is the key under which
        // its pair is found.
        remove_item_from_expire_list(data.url, held->second.expiry_time);
        held->second = {data.categories, expiry};  // the verdict too: the site may have turned bad
    } else {
        MORVIK_LOG(INFO) << "Adding item '" << data.url << "' to cache";
        // After the capacity was lowered, this evicts one entry for each one added, so the size
        // holds steady rather than shrinking. The capacity changes only under the write lock and
        // is not 0 here, so a full cache has at least one entry to evict.
        if (entries.size() >= max_size) remove_item_with_smallest_ttl();
        add_item_to_cache(data, expiry);
    }
    // Both branches end here, which restores the one pair for each entry.
    expire_list.emplace(expiry, data.url);
}

bool Cache::get_item(const std::string& url, std::vector<int>& categories) const {
    if (!is_on() || url.empty()) return false;

    {
        const thread::Read_guard guard(rw_lock);
        const auto held = entries.find(url);
        // An entry with expiry 1060 is still found at second 1060 and missed at 1061, even if the
        // cleanup has not removed it yet.
        if (held == entries.end() || held->second.expiry_time < time::time_now_sec()) return false;
        categories = held->second.categories;
    }
    // Not under the lock: readers that queue for the log would never leave it free for a writer.
    MORVIK_LOG(INFO) << "Item '" << url << "' was found in cache!";
    return true;
}

bool Cache::get_items(const std::vector<std::string>& candidates, std::vector<int>& categories,
                      std::string& matched) const {
    // The order of the candidates is their priority. Each lookup takes the lock anew, so entries
    // may change between two candidates.
    for (const std::string& candidate : candidates) {
        if (!get_item(candidate, categories)) continue;
        matched = candidate;
        return true;
    }
    return false;
}

void Cache::set_cache_size(unsigned long size) {
    if (!initialized) return;
    const thread::Write_guard guard(rw_lock);
    // Setting 0 hides the entries without deleting them; a later capacity above 0 makes the
    // unexpired ones visible again.
    max_size = size;
}

std::uint64_t Cache::get_size() const {
    if (!is_on()) return 0;
    const thread::Read_guard guard(rw_lock);
    return entries.size();
}

void Cache::remove_expired_items() {
    MORVIK_LOG(INFO) << "Performing cache cleanup";
    const thread::Write_guard guard(rw_lock);
    while (!expire_list.empty() && expire_list.begin()->first < time::time_now_sec()) remove_first_to_expire();
    MORVIK_LOG(DEBUG) << "MORVIK Cache now contains " << entries.size() << " urls after removing expired items";
}

void Cache::add_item_to_cache(const URL_cache_data& data, unsigned long long expiry) {
    entries[data.url] = {data.categories, expiry};
    MORVIK_LOG(DEBUG) << "MORVIK Cache now contains " << entries.size() << " urls after adding";
}

void Cache::remove_item_with_smallest_ttl() {
    remove_first_to_expire();
    MORVIK_LOG(DEBUG) << "MORVIK Cache now contains " << entries.size()
                      << " urls after removing item with smallest ttl";
}

// The list must not be empty. The domain is read from the pair before the pair is erased.
void Cache::remove_first_to_expire() {
    const auto first = expire_list.begin();
    MORVIK_LOG(DEBUG) << "Removing item '" << first->second << "' from cache";
    entries.erase(first->second);
    expire_list.erase(first);
}

// Several domains can expire in the same second, so the domain picks the pair; erasing by key
// would drop the others' pairs too.
void Cache::remove_item_from_expire_list(const std::string& url, unsigned long long expiry) {
    const auto [first, last] = expire_list.equal_range(expiry);
    const auto pair = std::find_if(first, last, [&url](const auto& held) { return held.second == url; });
    if (pair != last) expire_list.erase(pair);
}

}  // namespace morvik::core
