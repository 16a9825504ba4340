// Start, stop and the session files.
#include "proto/protocol.h"

#include <morvik/codes.h>

#include "support/fs.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/rollback.h"

namespace morvik::proto {

Protocol* Protocol::instance() {
    // Never destroyed: an engine may still run while the process exits, until a caller's global object releases it.
    static auto* const protocol = new Protocol;
    return protocol;
}

int Protocol::initialize(const MORVIK_init_data& init) {
    if (const int code = curl_connector.initialize(); code != codes::ok) return code;
    curl_connector.set_certificate_path(init.cert_path);
    curl_connector.set_skip_cert_validation(init.skip_cert_validation);
    curl_connector.set_connection_timeout(init.conn_timeout);
    curl_connector.set_data_timeout(init.data_timeout);
    auth_wait_timeout_ms = init.data_timeout;

    Rollback rollback;
    rollback.adopt(curl_connector);
    if (!rollback.initialize(authenticated, false) || !rollback.initialize(session, std::string()) ||
        !rollback.initialize(auth_mutex) || !rollback.initialize(cache_mutex)) {
        return codes::internal_failure;
    }
    rollback.commit();

    auth_data = {init.morvik_server,   init.api_key,  init.user_guid, init.product,
                 init.product_version, init.language, init.platform};

    // A failed authentication does not stop the start: the first request that needs a token tries again.
    if (!restore_session(init) && init.use_qx_service) qx_try_authenticate();
    initialized = true;
    return codes::ok;
}

void Protocol::release() {
    if (!initialized) return;
    cache_mutex.release();
    auth_mutex.release();
    session.rw_lock.release();
    authenticated.rw_lock.release();
    curl_connector.release();
    for (Retry_state* retry : {&categories_retry, &whitelist_retry}) {
        retry->retry_after_ms = 0;
        retry->unauthorized_count = 0;
        retry->use_cached_once = true;
    }
    token_refused = false;
    initialized = false;
}

bool Protocol::restore_session(const MORVIK_init_data& init) {
    const thread::Mutex_guard guard(cache_mutex);
    const bool fits = init.use_qx_service ? qx_load_session_file(init) : load_session_file(init);
    if (fits) set_access({init.morvik_server, cache_data.session_id});
    return fits;
}

bool Protocol::load_session_file(const MORVIK_init_data& init) {
    const Protocol_cache_data fresh(init);
    std::string text;
    const bool fits = fs::read(platform::session_file, text) &&
                      json_formatter.deserialize_protocol_cache(text, cache_data) == codes::ok && cache_data == fresh;
    if (!fits) cache_data = fresh;
    return fits;
}

bool Protocol::qx_load_session_file(const MORVIK_init_data& init) {
    Protocol_cache_data fresh(init);
    std::string text;
    const bool found = fs::read(platform::qx_session_file, text);
    const bool damaged = found && json_formatter.qx_deserialize_protocol_cache(text, cache_data) != codes::ok;

    if (found && !damaged && cache_data == fresh) {
        MORVIK_LOG(DEBUG) << "Use old qx cached_session data from " << platform::qx_session_file;
        std::string unused_url;
        qx_get_token_url(cache_data.session_id, unused_url);  // the firmware may have renewed the token since
        return true;
    }

    // The qx lists do not depend on the settings, so those of the file, or else of an earlier start, still serve.
    // Either may hold MORVIK lists instead: a qx query under a MORVIK engine writes this file too.
    if (!damaged && cache_data.init_data.use_qx_service) {
        fresh.categories_json = std::move(cache_data.categories_json);
        fresh.filter_lists_json = std::move(cache_data.filter_lists_json);
    }
    cache_data = std::move(fresh);
    MORVIK_LOG(DEBUG) << "old qx cached_session mismatch or corrupt, try re-authenticate";
    return false;
}

int Protocol::save_session(Service service, const Save_lines& lines) {
    const bool qx = service == Service::qx;
    std::string text;
    const int code = qx ? json_formatter.qx_serialize_protocol_cache(cache_data, text)
                        : json_formatter.serialize_protocol_cache(cache_data, text);
    if (code != codes::ok) {
        MORVIK_LOG(ERROR) << lines.not_made;
        return code;
    }

    const char* path = qx ? platform::qx_session_file : platform::session_file;
    if (lines.ready != nullptr) MORVIK_LOG(DEBUG) << lines.ready << path;
    if (!fs::write(path, text)) {
        MORVIK_LOG(ERROR) << lines.not_written;
        return codes::internal_failure;
    }
    return codes::ok;
}

}  // namespace morvik::proto
