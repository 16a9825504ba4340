// morvik tells which content categories a domain belongs to: from its whitelist, its cache or a cloud service.
// This header gives the whole public interface.
//
// Any number of threads may call query_url and set_cache_size at once. initialize and release belong to one thread,
// while no other call runs. A process runs one engine at a time: all share one connection to the cloud.
#pragma once

#include <morvik/codes.h>
#include <morvik/log.h>
#include <morvik/records.h>

#include <string>

namespace morvik {

namespace core {
class Core;
}

// Every int result is one of morvik::codes. Destruction does not stop the engine: call release.
class MORVIK {
public:
    MORVIK() = default;
    MORVIK(const MORVIK&) = delete;
    MORVIK& operator=(const MORVIK&) = delete;

    // Starts the engine, and waits for the category list and, if enabled, the whitelist. After a failure nothing runs.
    // A running engine is restarted when use_qx_service or the qx server has changed. Otherwise it goes on with its
    // first settings and the result is codes::already_initialized.
    int initialize(const MORVIK_init_data& settings);

    // Stops the engine and joins its threads.
    void release();

    // Classifies a domain name. What neither whitelist nor cache knows is asked of the qx service when use_qx_service
    // is set, else of the MORVIK service; pass the value given in the settings.
    // A text that is no domain gives codes::ok and the one category 0. After a failure `info` is empty.
    int query_url(const std::string& url, URL_encoding encoding, URL_info& info, bool use_qx_service);

    // Sets the capacity of the cache, 10,000 entries at first. 0 turns it off. Lowering it evicts nothing.
    int set_cache_size(unsigned long size);

private:
    core::Core* core = nullptr;
};

}  // namespace morvik
