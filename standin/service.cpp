/*
 * Makes a self-signed certificate, binds an HTTPS server to a loopback port and passes each GET
 * and POST through handle, where an interceptor may answer first and the shared state is otherwise
 * used under the mutex. The constructor returns once the listener thread runs and the first token
 * has gone to the vault file. The destructor stops the server and joins that thread.
 */
#include "service.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>

namespace standin {
namespace {

constexpr std::size_t server_threads = 16;  // more than any client of ours has
constexpr long seconds_per_day = 24L * 60 * 60;

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// The key is made for this run and never leaves the process.
std::unique_ptr<httplib::SSLServer> make_server(const std::string& certificate_file) {
    const Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    const Owned<X509> owned(X509_new(), X509_free);
    X509* const certificate = owned.get();
    X509_set_version(certificate, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -seconds_per_day);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 365 * seconds_per_day);
    X509_set_pubkey(certificate, key.get());

    X509_NAME* const name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // Issuer and subject are the same, so a client can take this one file as its CA.
    X509_set_issuer_name(certificate, name);
    const Owned<X509_EXTENSION> host(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "DNS:localhost"),
                                     X509_EXTENSION_free);
    X509_add_ext(certificate, host.get(), -1);

    const Owned<BIO> file(BIO_new_file(certificate_file.c_str(), "w"), BIO_free_all);
    if (X509_sign(certificate, key.get(), EVP_sha256()) == 0 || !file ||
        PEM_write_bio_X509(file.get(), certificate) == 0) {
        throw std::runtime_error("cannot make " + certificate_file);
    }
    // The server's context holds references of its own, so both may be freed on return, which also
    // flushes and closes the file.
    return std::make_unique<httplib::SSLServer>(certificate, key.get());
}

}  // namespace

Service::Service(Catalogue catalogue, std::string own_folder, Interceptor interceptor)
    : folder(std::move(own_folder)), intercept(std::move(interceptor)) {
    state.catalogue = std::move(catalogue);
    std::filesystem::create_directories(folder);
    server = make_server(ca_file());

    const auto serve = [this](const httplib::Request& in, httplib::Response& out) {
        // Filled by position, so the order must stay that of the fields in Request.
        const Answer reply = handle({in.method, in.path, in.target, in.params, in.get_header_value("Content-Type"),
                                     in.get_header_value("Authorization"), in.body});
        out.status = reply.status;
        out.set_content(reply.body, "application/json");
    };
    server->Get(".*", serve).Post(".*", serve).set_tcp_nodelay(true);
    server->new_task_queue = [] { return new httplib::ThreadPool(server_threads); };

    // The library's backlog of 5 would leave clients that arrive together waiting a second for a retransmission.
    int socket = -1;
    // Runs inside the bind, while the local is alive, and hands out the descriptor for the second
    // listen.
    server->set_socket_options([&socket](int made) { socket = made; });
    port = server->bind_to_any_port("127.0.0.1");
    if (port < 0 || listen(socket, SOMAXCONN) != 0) throw std::runtime_error("cannot listen on loopback");

    listener = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::yield();  // until then a stop would be lost
    // Not before the bind, since the vault line holds the port.
    expire_credentials();
}

Service::~Service() {
    // Ends listen_after_bind; without it the join would wait for ever.
    server->stop();
    listener.join();
}

std::string Service::token() const {
    const std::lock_guard guard(mutex);
    return state.token;
}

void Service::edit(const std::function<void(Catalogue&)>& change) {
    const std::lock_guard guard(mutex);
    change(state.catalogue);
}

void Service::expire_credentials() {
    const std::lock_guard guard(mutex);
    state.sessions.clear();
    // Counts up, so that no token comes back: tok-1, then tok-2.
    state.token = "tok-" + std::to_string(++tokens_made);
    std::ofstream(folder + "/vault") << state.token << " " << url() << "\n";
}

Answer Service::handle(const Request& request) {
    // Called without the lock, so it may stall while others are answered, or call edit without a
    // deadlock.
    if (intercept) {
        if (std::optional<Answer> scripted = intercept(request)) return *scripted;
    }
    const std::lock_guard guard(mutex);
    return answer(state, request);
}

}  // namespace standin
