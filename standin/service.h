// A real HTTPS server on a free loopback port that plays both cloud services. Any thread may use it.
//
// It leaves two files in its folder: "morvikcert.crt", the certificate it made for "localhost", and "vault", the
// current token and its URL, from which the stand-in vaultfetch writes the token file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "answers.h"

namespace httplib {
class SSLServer;
}

namespace standin {

// Where the stand-in vaultfetch looks.
inline constexpr const char* default_folder = "/tmp/standin";

class Service {
public:
    // Sees each request before it is answered, on the server's thread. It may stall, or give an answer of its own.
    using Interceptor = std::function<std::optional<Answer>(const Request&)>;

    Service(Catalogue catalogue, std::string folder, Interceptor interceptor = {});
    ~Service();

    std::string url() const { return "https://localhost:" + std::to_string(port); }
    std::string ca_file() const { return folder + "/morvikcert.crt"; }
    std::string token() const;

    void edit(const std::function<void(Catalogue&)>& change);

    // From now on every session id given out so far, and the token, are refused.
    void expire_credentials();

private:
    Answer handle(const Request& request);

    const std::string folder;
    const Interceptor intercept;
    mutable std::mutex mutex;
    State state;
    int tokens_made = 0;
    std::unique_ptr<httplib::SSLServer> server;
    int port = 0;
    std::thread listener;
};

}  // namespace standin
