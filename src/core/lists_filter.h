// The whitelist: domains whose categories are known without asking. A thread of its own keeps it current.
//
// Any number of threads may look up at once, and none sees half an update. One thread at a time updates: the caller of
// initialize, then the updater. A module that was never initialised finds nothing.
#pragma once

#include <morvik/records.h>

#include <map>
#include <string>
#include <vector>

#include "core/filter_list.h"
#include "proto/protocol.h"
#include "support/periodic_thread.h"
#include "support/thread.h"

namespace morvik::core {

class Lists_filter {
public:
    Lists_filter();

    // Waits for the first update. After a failure nothing is held.
    int initialize(const MORVIK_init_data& settings);
    void release();

    // Takes the first candidate that is in the whitelist. On a miss the outputs are untouched.
    bool get_whitelist_categories(const std::vector<std::string>& candidates, std::vector<int>& categories,
                                  std::string& matched) const;

    // After a failure the previous lists go on answering.
    int update_lists();

    // Applies the lines of the MORVIK service to a list: all of them, or after a failure none.
    int process_list_after_update(const Filter_list_info& info, Filter_list& list);

private:
    static void* thread_update_lists(void* arg);
    int update_lists_internal();
    int update_by_lines();
    int qx_replace_whitelist();
    int classify(const std::vector<std::string>& domains, std::vector<std::vector<int>>& categories);
    bool update_list_is_valid(const std::map<std::string, int>& list, const std::string& md5) const;

    proto::Protocol* protocol = proto::Protocol::instance();
    Filter_list whitelist{true};
    Filter_list exceptions{false};    // only its version is kept
    mutable thread::RW_lock rw_lock;  // guards the whitelist's content list; never held across a request
    thread::Periodic_thread thread;
    unsigned long long update_period_ms;
    bool use_qx_service = false;
    bool initialized = false;
};

}  // namespace morvik::core
