/*
 * Sends requests through a CURL_connector to a local HTTPS service and compares the returned code,
 * the response string and the log lines with what is expected. The fixture initialises the
 * connector and gives it the certificate path before a test, then releases it afterwards. A test
 * first queues an answer or arranges a failure, then calls the connector, then drains the logged
 * lines and recorded requests. Draining matters, because whatever is not taken stays for the next
 * check.
 */
#include <future>

#include "fixtures/cloud.h"
#include "fixtures/system.h"
#include "proto/curl_connector.h"

namespace {

using namespace fixtures;
using morvik::proto::CURL_connector;
using Method = CURL_connector::HTTP_method;

// The three numbers come from different layers: code is the connector's own, status is the HTTP
// status, and curl_result is libcurl's. A refused certificate gives (102, 0, 60), with status 0
// because no HTTP answer arrived, while a 404 gives (106, 404, 0) because the transfer itself
// worked.
std::string failure_line(int code, int status, int curl_result) {
    return "ERROR Communication with MORVIK server failed with error code: " + std::to_string(code) +
           ". HTTP response code: " + std::to_string(status) + ". CURL return code: " + std::to_string(curl_result);
}

class Transport : public With_cloud {
protected:
    void SetUp() override {
        With_cloud::SetUp();
        ASSERT_EQ(connector.initialize(), 0);
        connector.set_certificate_path(settings.cert_path);
    }
    void TearDown() override {
        // Runs before the base class tears down, the reverse of the order in SetUp.
        connector.release();
        With_cloud::TearDown();
    }

    int get(const std::string& server) { return connector.communicate(server + "/x", Method::GET, "", response, {}); }

    CURL_connector connector;
    // The initial text shows whether a call touched the string: the tests of failed connections
    // expect to find it unchanged.
    std::string response = "earlier";
};

TEST_F(Transport, sends_method_body_and_headers) {
    answer_next("/x", 200, repeated("long", 100'000));
    EXPECT_EQ(get(service->url()), 0);
    EXPECT_EQ(response, repeated("long", 100'000));
    // Throws away the lines of the GET, so the next take_log holds just the two lines of the POST.
    take_log();

    answer_next("/x", 200, "");
    EXPECT_EQ(connector.communicate(service->url() + "/x", Method::POST, "{}", response, {"Authorization: t"}), 0);
    EXPECT_THAT(take_log(),
                ElementsAre("DEBUG Request URL: '" + service->url() + "/x' Data: '{}'", "DEBUG Response: ''"));

    using testing::_;
    // Nothing took the requests in between, so both are listed. The GET went out with neither an
    // Authorization value nor a body.
    EXPECT_THAT(take_requests("/x"), ElementsAre(testing::FieldsAre("GET", _, _, _, "application/json", "", ""),
                                                 testing::FieldsAre("POST", _, _, _, "application/json", "t", "{}")));
}

TEST_F(Transport, gives_each_http_status_its_code_and_still_the_body) {
    // 201, 302 and 500 share 111, the code for a status without one of its own. Even 201 counts as
    // a failure here.
    const std::map<int, int> code_of = {{201, 111}, {302, 111}, {400, 104}, {401, 105}, {404, 106},
                                        {405, 107}, {413, 118}, {415, 119}, {429, 110}, {500, 111}};
    for (const auto& [status, code] : code_of) {
        answer_next("/x", status, std::to_string(status));
        EXPECT_EQ(get(service->url()), code);
        EXPECT_EQ(response, std::to_string(status));
        // 401 returns 105 but logs no error.
        EXPECT_EQ(take_errors(), status == 401 ? Strings{} : Strings{failure_line(code, status, 0)});
    }
}

TEST_F(Transport, gives_each_libcurl_result_its_code) {
    std::map<int, Numbers> results_by_code;
    // Starts at -1, which is no libcurl result, to cover a value outside the enumeration too.
    for (int result = -1; result < 120; ++result) {
        results_by_code[connector.curl_error_to_morvik_error(result)].push_back(result);
    }
    // 103 is the catch-all, so its long group is dropped. A result that wrongly fell into it would
    // still be noticed, because it would be missing from its expected group.
    results_by_code.erase(103);
    const std::map<int, Numbers> expected = {{0, {0}},
                                             {1, {4, 48}},
                                             {3, {2}},
                                             {4, {27}},
                                             {100, {28}},
                                             {101, {5, 6, 7}},
                                             {102, {56, 58, 59, 60, 64, 77, 82, 83}}};
    EXPECT_EQ(results_by_code, expected);
}

TEST_F(Transport, verifies_the_chain_unless_told_not_to_and_the_host_name_always) {
    const standin::Service stranger({}, "/tmp/stranger");
    EXPECT_EQ(get(stranger.url()), 102);
    EXPECT_THAT(take_errors(), ElementsAre(failure_line(102, 0, 60)));
    EXPECT_EQ(response, "earlier");

    connector.set_skip_cert_validation(true);
    // 106 is the code for status 404, so the TLS handshake was accepted and the service answered.
    EXPECT_EQ(get(stranger.url()), 106);
    EXPECT_EQ(get(replaced(stranger.url(), "localhost", "127.0.0.1")), 102);
}

TEST_F(Transport, refuses_any_scheme_but_https) {
    // get appends "/x", so the file URL names this existing file. Were the scheme allowed, the
    // request would succeed.
    put_file("/tmp/local/x", "a local file");
    for (const std::string& server :
         {replaced(service->url(), "https", "http"), replaced(service->url(), "https://", ""), "file:///tmp/local"s}) {
        EXPECT_EQ(get(server), 103);
        EXPECT_THAT(take_errors(), ElementsAre(failure_line(103, 0, 1))) << server;
    }
    EXPECT_EQ(response, "earlier");
}

TEST_F(Transport, gives_up_on_a_server_that_stalls_or_is_gone) {
    std::promise<void> given_up;
    // Holds the server's answer back until the client has given up. The 20 seconds only bound the
    // wait if given_up is never set; the 300 below runs out long before.
    before_next("/x", [wait = given_up.get_future().share()] { wait.wait_for(20s); });
    connector.set_data_timeout(300);
    EXPECT_EQ(get(service->url()), 100);
    given_up.set_value();

    go_offline();
    connector.set_data_timeout(0);
    EXPECT_EQ(get(settings.morvik_server), 101);
    // 28 is libcurl's timeout and 7 a failed connection, so the second failure is not another
    // timeout.
    EXPECT_THAT(take_errors(), ElementsAre(failure_line(100, 0, 28), failure_line(101, 0, 7)));
    EXPECT_EQ(response, "earlier");
}

TEST_F(Transport, sends_nothing_when_libcurl_runs_out_of_memory) {
    curl_handle.strike_after(0);
    EXPECT_EQ(get(service->url()), 4);
    // One header is added before the failure strikes, so the request is abandoned while its header
    // list is being built.
    curl_header.strike_after(1);
    EXPECT_EQ(connector.communicate(service->url() + "/x", Method::POST, "", response, {"A: b"}), 3);
    EXPECT_THAT(take_errors(), ElementsAre("ERROR Failed to prepare curl", failure_line(3, 0, 2)));
    EXPECT_THAT(take_requests("/x"), IsEmpty());
}

}  // namespace
