#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "fixtures/client.h"

namespace {

using namespace fixtures;

const std::string expired = "INFO Authorization expired";

class Authenticating : public With_client {
protected:
    void SetUp() override {
        With_client::SetUp();
        if (service) replace_vaultfetch(R"("$standin" "$@")");
    }

    static void replace_vaultfetch(const std::string& script) {
        replace_command("vaultfetch", "printf . >>/tmp/fetches; " + script);
    }

    // Authentication requests and runs of vaultfetch since the last call.
    std::size_t take_authentications() {
        const std::size_t fetches = content_of("/tmp/fetches").size();
        put_file("/tmp/fetches", "");
        return fetches + take_requests(paths::auth).size();
    }
};

class Sessions : public Authenticating, public testing::WithParamInterface<bool> {
protected:
    Sessions() { settings.use_qx_service = GetParam(); }

    // Leaves the client with a session that the service knows.
    void start_and_query() {
        restart();
        ASSERT_EQ(query(), 0);
        ASSERT_EQ(take_authentications(), 1U);
        take_requests(query_path);
        take_log();
    }

    const std::string query_path = GetParam() ? paths::qx_query : paths::query;
};
INSTANTIATE_TEST_SUITE_P(Service, Sessions, both_services, service_name);

TEST_P(Sessions, a_restart_goes_on_with_the_stored_session) {
    start_and_query();
    EXPECT_EQ(output_of("stat -c %a " + own_session_file()), "600\n");
    restart();
    EXPECT_EQ(query(), 0);
    EXPECT_EQ(take_authentications(), 0U);
    EXPECT_THAT(take_log(Level::INFO),
                ElementsAre("INFO Querying 'games.example,' to the "s + (GetParam() ? "qx" : "MORVIK") + " server..."));
}

TEST_P(Sessions, a_file_that_is_damaged_or_made_for_other_settings_is_replaced) {
    start_and_query();
    const std::string sound = content_of(own_session_file());
    for (const std::string& text : {""s, "\xFF\0{"s, sound.substr(0, 200), replaced(sound, "30000", "30001")}) {
        put_file(own_session_file(), text);
        service->expire_credentials();
        std::filesystem::remove(token_file);
        restart();
        EXPECT_EQ(query(), 0);
        EXPECT_EQ(take_authentications(), 1U);
        EXPECT_THAT(take_requests(query_path), SizeIs(1));
        EXPECT_EQ(content_of(own_session_file()).size(), sound.size());
    }
}

TEST_P(Sessions, a_refused_query_is_repeated_once_with_a_new_session) {
    start_and_query();
    service->expire_credentials();
    EXPECT_EQ(query(), 0);
    EXPECT_THAT(content_of(own_session_file()), HasSubstr(GetParam() ? "tok-2" : "sid-2"));

    answer_next(query_path, 401);
    answer_next(query_path, 401);
    EXPECT_EQ(query(), 105);
    answer_next(query_path, 500);
    EXPECT_EQ(query(), 111);

    EXPECT_THAT(take_log(), Contains(expired).Times(2));
    EXPECT_EQ(take_authentications(), 2U);
    EXPECT_THAT(take_requests(query_path), SizeIs(5));
}

TEST_P(Sessions, threads_refused_together_authenticate_once) {
    start_and_query();
    service->expire_credentials();

    // The refusals trickle in while the first thread is still fetching the new token.
    replace_vaultfetch(R"("$standin" "$@"; sleep 0.2)");
    std::atomic<int> arrived = 0;
    for (int i = 0; i < 10; ++i) {
        before_next(query_path, [&arrived, i] {
            ++arrived;
            eventually([&] { return arrived == 10; });
            std::this_thread::sleep_for(i * 80ms);
        });
    }
    on_threads(10, [&](int) { EXPECT_EQ(query(), 0); });

    EXPECT_EQ(take_authentications(), 1U);
    EXPECT_THAT(take_log(), Contains(expired).Times(1));
    EXPECT_THAT(take_requests(query_path), SizeIs(20));
}

TEST_P(Sessions, a_session_that_cannot_be_saved_fails_once_and_stays_in_force) {
    start_and_query();
    std::filesystem::remove(own_session_file());
    std::filesystem::create_directory(own_session_file());
    service->expire_credentials();

    EXPECT_EQ(query(), 6);
    EXPECT_THAT(take_errors(), Contains("ERROR Could serialize the "s + (GetParam() ? "qx-" : "") +
                                        "MORVIK protocol cache JSON(session id)"));
    EXPECT_EQ(query(), 0);
    EXPECT_EQ(take_authentications(), 1U);
}

TEST_P(Sessions, no_line_shows_a_credential_that_the_service_sends_back) {
    const std::string credential = GetParam() ? "tok-1" : "sid-1";
    answer_next(query_path, 500, "no session " + credential + " for key " + settings.api_key);
    answer_next(query_path, 200, R"({"code":-1,"result":{},"message":"bad )" + credential + "\"}");
    restart();
    EXPECT_EQ(query(), 111);
    EXPECT_EQ(query(), 6);

    const Strings lines = take_log();
    EXPECT_THAT(lines, Contains("DEBUG Response: 'no session *** for key ***'"));
    EXPECT_THAT(lines, Each(Not(HasSubstr(credential))));
    EXPECT_THAT(lines, Each(Not(HasSubstr(settings.api_key))));
}

using Morvik_sessions = Authenticating;

TEST_F(Morvik_sessions, no_line_shows_the_session_id_of_any_authentication_answer) {
    const std::vector<std::pair<std::string, std::string>> shown_as = {
        {R"({"SeSSion" : "S3CRET", "also":"S3CRET"})", R"({"SeSSion" : "***", "also":"***"})"},
        {R"({"session":"a","Session":"S3CRET"})", "***"},
        {R"({"\u0073ession":"S3CRET"})", R"({"\u0073ession":"***"})"},
        {R"({"session":"S3CRET\/\u002B"})", "***"},
        {R"({"session":"S3CRET\u00e9"})", "***"},
        {R"({"session":"S3CRET\t"})", "***"},
        {R"({"session":"S3CRETé","also":"S3CRET\u00e9"})", "***"},
        {R"({session:"S3CRET","x":{"session":"decoy"}})", "***"},
        {R"({"session":"S3CRET)", "***"},
        {R"({"session":""S3CRET"})", "***"},
        {R"({"session":["S3CRET"]})", "***"},
        {"S3CRET", "***"},
    };
    for (const auto& [answer, shown] : shown_as) {
        std::filesystem::remove(session_file);
        restart();
        answer_next(paths::auth, 200, answer);
        EXPECT_NE(query(), 0);
        const Strings lines = take_log();
        EXPECT_THAT(lines, Contains("DEBUG Response: '" + shown + "'"));
        EXPECT_THAT(lines, Each(Not(HasSubstr("S3CRET"))));
    }
}

TEST_F(Morvik_sessions, a_wrong_key_fails_without_a_query) {
    settings.api_key = repeated("0", 32);
    restart();
    take_log();
    EXPECT_EQ(query(), 105);
    EXPECT_THAT(take_errors(), Contains("ERROR Authentication failed with error code: 105").Times(2));
    EXPECT_THAT(take_requests(paths::query), IsEmpty());
}

TEST_F(Morvik_sessions, a_qx_query_may_change_the_server_under_running_downloads) {
    // An unlocked reader shows under ThreadSanitizer.
    const standin::Service other(standin::Catalogue::load(STANDIN_CATALOGUE), "/tmp/other");
    settings.skip_cert_validation = true;
    restart();
    put_file(token_file, content_of("/tmp/other/vault"));

    std::atomic<bool> changed = false;
    on_threads(4, [&](int index) {
        morvik::URL_queries_response_data answer;
        morvik::Categories_data categories;
        morvik::Filter_lists_data lists;
        if (index == 0) {
            eventually([&] { return !take_requests(paths::categories).empty(); });
            EXPECT_EQ(client.qx_query_urls({"a.b"}, answer), 0);
            changed = true;
        }
        while (!changed) {
            EXPECT_EQ(client.query_categories_list(categories), 0);
            EXPECT_EQ(client.query_filters_lists(0, 0, lists), 0);
        }
    });

    take_requests(paths::categories);
    morvik::Categories_data categories;
    EXPECT_EQ(client.query_categories_list(categories), 0);
    EXPECT_THAT(take_requests(paths::categories), IsEmpty());
}

class Token_file : public Authenticating {
protected:
    Token_file() { settings.use_qx_service = true; }
};

TEST_F(Token_file, gives_the_server_and_at_a_restart_the_current_token) {
    settings.morvik_server = "https://elsewhere.invalid";
    restart();
    EXPECT_EQ(query(), 0);

    settings.morvik_server = service->url();
    service->expire_credentials();
    put_file(token_file, " \n" + service->token() + "\thttps://unused.invalid more words");
    restart();
    EXPECT_THAT(take_log(), Contains("DEBUG Use old qx cached_session data from /tmp/morvik_qx.session"));
    EXPECT_EQ(query(), 0);
    EXPECT_EQ(take_authentications(), 1U);
}

TEST_F(Token_file, without_two_sound_words_is_fetched_anew) {
    const std::string url = " " + service->url();
    for (const std::string& text :
         {""s, "one\n"s, repeated("t", 128) + url, "t " + repeated("u", 128), "t\0t"s + url}) {
        std::filesystem::remove(qx_session_file);
        put_file(token_file, text);
        restart();
        EXPECT_EQ(take_authentications(), 1U) << text;
        EXPECT_EQ(query(), 0);
    }

    put_file(token_file, repeated("t", 127) + url);
    restart();
    EXPECT_EQ(take_authentications(), 0U);
}

TEST_F(Token_file, that_never_comes_fails_after_three_fetches_and_sends_nothing) {
    for (const char* fetch : {"exit 1", "mkdir -p /tmp/cloud; : >/tmp/cloud/cloud_token_guardlet"}) {
        replace_vaultfetch(fetch);
        restart();
        EXPECT_EQ(take_authentications(), 3U);
        EXPECT_EQ(query(), 105);
        EXPECT_EQ(take_authentications(), 6U);
        EXPECT_THAT(take_errors(), Contains("ERROR Authentication failed with error code: 105").Times(3));
    }
    EXPECT_THAT(take_requests(paths::qx_query), IsEmpty());
}

TEST_F(Token_file, being_fetched_keeps_another_thread_waiting_only_so_long) {
    settings.data_timeout = 100;
    replace_vaultfetch("exit 1");
    restart();
    take_authentications();

    replace_vaultfetch(R"(until [ -f /tmp/go ]; do sleep 0.01; done; "$standin" "$@")");
    auto fetching = std::async(std::launch::async, [&] { query(); });
    EXPECT_TRUE(eventually([] { return !content_of("/tmp/fetches").empty(); }));
    EXPECT_EQ(query(), 100);
    put_file("/tmp/go", "");
    fetching.get();
    EXPECT_THAT(take_log(), Contains("INFO Timeout while waiting for another thread to authenticate"));
}

TEST_F(Token_file, is_not_removed_for_a_refusal_that_an_earlier_start_met) {
    settings.data_timeout = 2000;
    restart();
    take_authentications();
    service->expire_credentials();

    // The download is refused while the query fetches a good token, and gives up waiting for it.
    replace_vaultfetch(R"(until [ -f /tmp/go ]; do sleep 0.01; done; "$standin" "$@")");
    auto fetching = std::async(std::launch::async, [&] { return query(); });
    EXPECT_TRUE(eventually([] { return !content_of("/tmp/fetches").empty(); }));
    morvik::Categories_data categories;
    EXPECT_EQ(client.qx_query_categories_list(categories), 100);
    put_file("/tmp/go", "");
    EXPECT_EQ(fetching.get(), 0);
    EXPECT_EQ(take_authentications(), 1U);

    ++settings.conn_timeout;
    restart();
    EXPECT_EQ(take_authentications(), 0U);
}

}  // namespace
