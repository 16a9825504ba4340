// Authentication with both services, and the expiry of a session that was refused.
#include <morvik/codes.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "proto/protocol.h"
#include "support/fs.h"
#include "support/log.h"
#include "support/platform.h"

namespace morvik::proto {
namespace {

constexpr int token_attempts = 3;
constexpr std::size_t max_word_length = 127;

constexpr Save_lines session_lines = {
    "Could create the MORVIK protocol cache JSON(session id)",
    nullptr,
    "Could serialize the MORVIK protocol cache JSON(session id)",
};

constexpr Save_lines qx_session_lines = {
    "Could create the qx-MORVIK protocol cache JSON(session id)",
    "Ready to write qx protocol session_id & server to ",
    "Could serialize the qx-MORVIK protocol cache JSON(session id)",
};

// The status says nothing that the next look at the token file does not.
void run_ignoring_status(const std::string& command) {
    [[maybe_unused]] const int status = std::system(command.c_str());
}

void remove_token_file() {
    run_ignoring_status(std::string("rm ") + platform::token_file);
}

// Empty when there is no word, or it is too long or holds a NUL byte.
std::string read_word(std::FILE* file) {
    std::array<char, max_word_length + 2> buffer{};  // one byte more than allowed shows a word that is too long
    int start = 0;
    int end = 0;
    if (std::fscanf(file, " %n%128s%n", &start, buffer.data(), &end) != 1) return {};
    const std::string word = buffer.data();
    return word.size() == static_cast<std::size_t>(end - start) && word.size() <= max_word_length ? word : "";
}

// A file that is no good is removed, or it would stand in the way of a fresh one for ever.
bool read_token_file(std::string& token, std::string& url) {
    const fs::File file(std::fopen(platform::token_file, "re"));
    token = file ? read_word(file.get()) : "";
    url = token.empty() ? "" : read_word(file.get());
    if (!url.empty()) return true;

    token.clear();
    if (file) remove_token_file();
    return false;
}

}  // namespace

int Protocol::qx_get_token_url(std::string& token, std::string& url) {
    for (int attempt = 0; attempt < token_attempts && !read_token_file(token, url); ++attempt) {
        run_ignoring_status(platform::fetch_token_command);
    }
    MORVIK_LOG(DEBUG) << "qx get token: " << Secrets{{token}}.hide(token);
    MORVIK_LOG(DEBUG) << "qx get url  : " << url;
    return token.empty() ? codes::unauthorized : codes::ok;
}

int Protocol::authenticate(std::string& session_id) {
    MORVIK_LOG(INFO) << "Trying to authenticate...";
    std::string body;
    if (const int code = json_formatter.serialize_auth_request(auth_data, body); code != codes::ok) return code;

    const Secrets secrets{{auth_data.api_key},
                          [this](const auto& text) { return json_formatter.sole_session_id(text); }};
    std::string answer;
    const int code = curl_connector.communicate(current_access().server + "/api/auth",
                                                CURL_connector::HTTP_method::POST, body, answer, {}, secrets);
    return code == codes::ok ? json_formatter.deserialize_auth_response(answer, session_id) : code;
}

int Protocol::try_authenticate() {
    return authenticate_alone(Service::morvik);
}

int Protocol::qx_try_authenticate() {
    return authenticate_alone(Service::qx);
}

// Of the threads that arrive together, the first authenticates and the others find it done.
int Protocol::authenticate_alone(Service service) {
    if (const int error = auth_mutex.time_lock(auth_wait_timeout_ms); error != 0) {
        if (error != ETIMEDOUT) return codes::internal_failure;
        MORVIK_LOG(INFO) << "Timeout while waiting for another thread to authenticate";
        return codes::timeout;
    }
    const thread::Mutex_guard auth_guard(auth_mutex, std::adopt_lock);

    // Under the mutex, or a late refusal would remove the fresh file that another thread is about to read.
    if (token_refused.exchange(false)) remove_token_file();
    if (authenticated.get()) return codes::ok;

    const bool qx = service == Service::qx;
    Access access = current_access();
    const int code = qx ? qx_get_token_url(access.session, access.server) : authenticate(access.session);
    if (code != codes::ok) {
        MORVIK_LOG(ERROR) << "Authentication failed with error code: " << code;
        return code;
    }
    set_access(access);

    const thread::Mutex_guard cache_guard(cache_mutex);
    cache_data.session_id = access.session;
    if (qx) cache_data.init_data.morvik_server = access.server;
    return save_session(service, qx ? qx_session_lines : session_lines);
}

int Protocol::renew_authorization(Service service, const std::string& refused_session) {
    // Before the session expires, so that whichever thread authenticates next cannot take the refused token again.
    if (service == Service::qx) token_refused = true;
    {
        const thread::Write_guard guard(authenticated.rw_lock);
        // If the session is another by now, some other thread has renewed it already.
        if (authenticated.get_no_lock() && session.get() == refused_session) {
            MORVIK_LOG(INFO) << "Authorization expired";
            authenticated.set_no_lock(false);
        }
    }
    return authenticate_alone(service);
}

void Protocol::set_access(const Access& access) {
    const thread::Write_guard guard(authenticated.rw_lock);
    session.set(access.session);
    auth_data.server = access.server;
    authenticated.set_no_lock(true);
}

// Under the lock for both services: one qx query is enough to change the server of a MORVIK engine.
Protocol::Access Protocol::current_access() const {
    const thread::Read_guard guard(authenticated.rw_lock);
    return {auth_data.server, session.get()};
}

}  // namespace morvik::proto
