/*
 * Drives a whole engine through its public calls against a local service. A suite on
 * With_either_engine runs each test once per cloud service, with GetParam() true for qx. The tests
 * set up settings or the catalogue, start the engine and compare its answers as text: the matched
 * domain with its categories, or the error code. Requests and log lines that a test takes are
 * gone, so a later check sees what came after them.
 */
#include "fixtures/engine.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

namespace {

using namespace fixtures;
using morvik::URL_encoding;

static_assert(!std::is_copy_constructible_v<morvik::MORVIK> && !std::is_copy_assignable_v<morvik::MORVIK>);

const std::string releasing = "INFO Releasing MORVIK internal modules...";

using Road = With_either_engine;
INSTANTIATE_TEST_SUITE_P(Service, Road, both_services, service_name);

TEST_P(Road, leads_through_whitelist_then_cache_then_cloud) {
    start();
    EXPECT_EQ(ask("WWW.School.example"), "school.example: 12 Education, 222 Video");
    EXPECT_EQ(ask("WWW.Games.example"), "WWW.Games.example: 274 Online Games, 449 Downloads");
    EXPECT_EQ(ask("play.games.example"), "games.example: 274 Online Games, 449 Downloads");
    EXPECT_EQ(ask("xn--bcher-kva.example"), "xn--bcher-kva.example: 12 Education");
    EXPECT_EQ(ask("XN--BCHER-KVA.example"), "bücher.example: 12 Education");
    // Five questions cost two requests. qx is also sent the parent that still has a dot, and both
    // services get the punycode name decoded.
    const Strings sent = GetParam() ? Strings{R"({"urlList":["www.games.example","games.example"]})",
                                              R"({"urlList":["bücher.example"]})"}
                                    : Strings{R"({"urls":["www.games.example"]})", R"({"urls":["bücher.example"]})"};
    EXPECT_EQ(take_bodies(query_path()), sent);
    EXPECT_THAT(take_log(Level::WARNING), IsEmpty());

    morvik::URL_info info;
    ASSERT_EQ(engine.query_url("malware.example", static_cast<URL_encoding>(7), info, GetParam()), 0);
    EXPECT_THAT(info.categories, ElementsAre(testing::FieldsAre(2, "Malware", "Sites that spread harmful software")));
}

TEST_P(Road, takes_the_longest_whitelist_entry_before_any_in_the_cache) {
    service->edit([](auto& catalogue) {
        catalogue.whitelist["kids.games.example"] = {12};
        catalogue.whitelist["chat.kids.games.example"] = {397};
    });
    start();
    ask("games.example");
    EXPECT_EQ(ask("www.games.example"), "games.example: 274 Online Games, 449 Downloads");
    // games.example is in the cache by now and would match too, but a whitelist entry goes first.
    // In the next line the longer of two entries wins.
    EXPECT_EQ(ask("www.kids.games.example"), "kids.games.example: 12 Education");
    EXPECT_EQ(ask("www.chat.kids.games.example"), "chat.kids.games.example: 397 Social Networks");
}

TEST_P(Road, a_site_that_turned_bad_shows_once_its_entry_has_expired) {
    service->edit([](auto& catalogue) { catalogue.ttl = 60; });
    start();
    ask("video.example");
    service->edit([](auto& catalogue) { catalogue.domains["video.example"] = {2}; });
    // Still the old verdict, from the cache. The entry lives to 60.999 s, so at 61 s the cloud is
    // asked again and the new verdict is cached: four questions, two requests.
    EXPECT_EQ(ask("video.example"), "video.example: 222 Video");
    clock.advance(61s);
    EXPECT_EQ(ask("video.example"), "video.example: 2 Malware");
    EXPECT_EQ(ask("video.example"), "video.example: 2 Malware");
    EXPECT_THAT(take_requests(query_path()), SizeIs(2));

    clock.advance(5min);
    EXPECT_TRUE(logs_soon("DEBUG MORVIK Cache now contains 0 urls after removing expired items"));
}

TEST_P(Road, without_whitelist_and_cache_always_asks_the_cloud) {
    settings.use_filter_lists = false;
    for (const bool use_cache : {false, true}) {
        settings.use_cache = use_cache;
        start();
        // With the cache off a size is accepted without effect; with it on, a size of 0 hides what
        // it holds. Both rounds must therefore send both questions.
        EXPECT_EQ(engine.set_cache_size(use_cache ? 0 : 5), 0);
        EXPECT_EQ(ask("library.example"), "library.example: 12 Education");
        EXPECT_EQ(ask("library.example"), "library.example: 12 Education");
        EXPECT_THAT(take_requests(query_path()), SizeIs(2));
        engine.release();
    }
    EXPECT_THAT(take_requests(whitelist_path()), IsEmpty());
}

TEST_P(Road, what_is_no_domain_is_answered_at_once) {
    start();
    // Text that fails as a name is no error: it comes back unchanged as uncategorized. The s
    // suffix keeps the zero byte in the third string, and the last one has 60001 characters.
    for (const std::string& text :
         Strings{"NoDot", "a b.c", "\xFF\0.a"s, "xn--_.a", "xn--a.xn--", "xn--.xn--", repeated("a.", 30'000) + "a"}) {
        EXPECT_EQ(ask(text), text + ": 0 Uncategorized");
        EXPECT_THAT(take_log(), Contains("WARNING Domain '" + text + "' is invalid!"));
    }
    EXPECT_EQ(ask("", URL_encoding::UTF8), "code 1");
    EXPECT_EQ(ask("games.example", URL_encoding::UTF8), "code 5");
    EXPECT_THAT(take_errors(), ElementsAre("ERROR URL is empty!", "ERROR UTF8 encoding not supported at the moment"));
    EXPECT_THAT(take_requests(query_path()), IsEmpty());
}

TEST_P(Road, a_failed_query_leaves_nothing_in_the_answer_or_the_cache) {
    start();
    // One body serves both services, as each reads its own fields. Here games.example is offered
    // for the cache but has no verdict.
    const std::string no_entry = R"({"cmv":7,"cache":{"games.example":{"ttl":9,"c":[2]}},"categories":[],)"
                                 R"("code":0,"result":{"urlCategoryList":[]}})";
    // A good entry followed by a 0 that is no entry: qx must refuse the whole answer, not keep the
    // good half.
    const std::string half_good =
        replaced(no_entry, "List\":[", R"(List":[{"url":"games.example","category":[2],"ttl":9},0)");
    for (const auto& [status, body, code] :
         {std::tuple{500, ""s, "111"}, {200, no_entry, "6"}, {200, half_good, "6"}}) {
        answer_next(query_path(), status, body);
        EXPECT_EQ(ask("Games.example"), "code "s + code);
        EXPECT_THAT(take_errors(), Contains("ERROR Query failed for URL 'games.example' with error code: "s + code));
    }
    // Had a failed answer been cached, this would show 2 Malware.
    EXPECT_EQ(ask("games.example"), "games.example: 274 Online Games, 449 Downloads");
}

TEST_P(Road, an_unknown_number_reloads_the_category_list_and_is_then_repaired) {
    start();
    take_requests(categories_path());
    service->edit([](auto& catalogue) {
        catalogue.category_version = 8;
        catalogue.categories = {{"50", {"New", ""}}};
        // All three numbers count as new to the old list. One reload brings 50; 51 stays unknown
        // and is added once, hence one ERROR line for two places. The second question needs no
        // reload.
        catalogue.domains["new.example"] = {51, 50, 51};
    });
    const std::string repaired = "new.example: 51 Unknown & Autorepair, 50 New, 51 Unknown & Autorepair";
    EXPECT_EQ(ask("new.example"), repaired);
    EXPECT_EQ(ask("new.example"), repaired);
    EXPECT_THAT(take_requests(categories_path()), SizeIs(1));
    EXPECT_THAT(
        take_log(Level::WARNING),
        ElementsAre("WARNING Find 3 new category, update category list!",
                    "ERROR Category51 still not found in new  category list! Check database! \nAutorepair... Add "
                    R"(a new category into list:{"num":51,"name":"Unknown & Autorepair","description":""})"));

    // The new list has replaced the old one whole. A whitelist hit is repaired too, even when no list can be had.
    EXPECT_EQ(ask("nodot"), "nodot: 0 Unknown");
    go_offline();
    EXPECT_EQ(ask("library.example"), "library.example: 12 Unknown & Autorepair");
    EXPECT_EQ(ask("new.example"), repaired);
}

TEST_P(Road, repaired_numbers_stay_until_the_version_changes) {
    service->edit([](auto& catalogue) { catalogue.domains = {{"a.x", {50}}, {"b.x", {51}}, {"c.x", {50, 12, 52}}}; });
    start();
    take_requests(categories_path());
    // Each unknown number costs one reload. It brings the same version, so the list stays and the
    // number is repaired in it. Rounds two and three then find 50 and 51: two requests in all.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ask("a.x"), "a.x: 50 Unknown & Autorepair");
        EXPECT_EQ(ask("b.x"), "b.x: 51 Unknown & Autorepair");
    }
    EXPECT_THAT(take_requests(categories_path()), SizeIs(2));

    service->edit([](auto& catalogue) {
        catalogue.category_version = 8;
        catalogue.categories = {{"52", {"New", ""}}};
    });
    // 52 is unknown, so the list is reloaded, and version 8 replaces the old one with its repairs.
    // 50 and 12 are repaired after this one request; 51 has lost its repair and costs the second.
    EXPECT_EQ(ask("c.x"), "c.x: 50 Unknown & Autorepair, 12 Unknown & Autorepair, 52 New");
    EXPECT_EQ(ask("b.x"), "b.x: 51 Unknown & Autorepair");
    EXPECT_THAT(take_requests(categories_path()), SizeIs(2));
}

TEST_P(Road, many_threads_may_repair_the_category_list_at_once) {
    start();
    service->edit([](auto& catalogue) {
        catalogue.category_version = 8;
        catalogue.categories["50"] = {"New", ""};
        // All threads need 50 from a reload, and each repairs a number of its own. A repair lost
        // to another thread's reload would show as a wrong name.
        for (int i = 0; i < 8; ++i) catalogue.domains["new.example" + std::to_string(i)] = {50, 100 + i};
    });
    on_threads(8, [&](int index) {
        const std::string domain = "new.example" + std::to_string(index);
        EXPECT_EQ(ask(domain), domain + ": 50 New, " + std::to_string(100 + index) + " Unknown & Autorepair");
        EXPECT_EQ(ask("library.example"), "library.example: 12 Education");
    });
}

using Morvik_road = With_engine;

TEST_F(Morvik_road, takes_its_verdict_from_the_categories_and_caches_only_what_is_offered) {
    start();
    // Verdict 3 comes with an empty cache part, so the second question goes out again. Its answer
    // gives verdict 2 but offers 12 for b.c, which the third question then finds in the cache.
    answer_next(paths::query, 200, R"({"cmv":7,"cache":{},"categories":[[3]]})");
    answer_next(paths::query, 200, R"({"cmv":7,"cache":{"b.c":{"ttl":9,"c":[12]}},"categories":[[2]]})");
    EXPECT_EQ(ask("a.b.c"), "a.b.c: 3 Phishing");
    EXPECT_EQ(ask("a.b.c"), "a.b.c: 2 Malware");
    EXPECT_EQ(ask("a.b.c"), "b.c: 12 Education");
}

TEST_F(Morvik_road, asks_in_the_language_of_the_settings) {
    settings.language = "de";
    start();
    EXPECT_THAT(take_targets(paths::categories), ElementsAre("/api/categories?locale=de&include=both"));
    EXPECT_THAT(take_bodies(paths::auth), ElementsAre(HasSubstr(R"("lang":"de")")));
}

using Qx_road = With_engine;

TEST_F(Qx_road, takes_and_caches_the_last_entry_that_says_anything) {
    settings.use_qx_service = true;
    start();
    // Own entry, parent entry, and what the cache then gives. The last entry with a number other
    // than 0 wins, or with an empty list, as in the fourth case; if both are 0, the name asked for
    // is stored.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"[2]", "[0]", "a.b.c: 2 Malware"},
        {"[2]", "[3]", "b.c: 3 Phishing"},
        {"[0]", "[0]", "a.b.c: 0 Uncategorized"},
        {"[2]", "[]", "b.c"}};
    for (const auto& [own, parents, cached] : cases) {
        answer_next(paths::qx_query, 200,
                    R"({"code":0,"result":{"urlCategoryList":[{"url":"a.b.c","ttl":0,"category":)" + own +
                        R"(},{"url":"b.c","ttl":0,"category":)" + parents + "}]}}");
        // Fresh from the cloud the name is a.b.c, which ends in the cached name b.c. The next
        // question must hit the cache, as the scripted answer is used up.
        EXPECT_THAT(ask("a.b.c"), EndsWith(cached));
        EXPECT_EQ(ask("a.b.c"), cached);
        // A ttl of 0 ends here, so the next case starts without an entry.
        clock.advance(1s);
    }
}

TEST_F(Qx_road, is_chosen_by_the_query_not_by_the_settings) {
    settings.use_filter_lists = false;
    start();
    settings.use_qx_service = true;
    EXPECT_EQ(ask("malware.example"), "malware.example: 2 Malware");
    EXPECT_THAT(take_requests(paths::qx_query), SizeIs(1));
}

using Starting = With_either_engine;
INSTANTIATE_TEST_SUITE_P(Service, Starting, both_services, service_name);

TEST_P(Starting, takes_the_modules_in_order) {
    ASSERT_EQ(engine.initialize(settings), 0);
    Strings lines = take_log();
    lines.erase(std::remove_if(lines.begin(), lines.end(), Matches(Not(HasSubstr("Initializing")))), lines.end());
    EXPECT_THAT(lines,
                ElementsAre("INFO Initializing MORVIK internal modules...", "INFO Initializing categories list...",
                            "INFO Initializing categories filter list...", "INFO Initializing cache..."));
}

TEST_P(Starting, that_fails_at_any_step_gives_everything_back) {
    // A failed start must return its code, hold no more than before and leave an engine that
    // refuses queries.
    const auto expect_failure = [&](int code, int expected, int held_before) {
        EXPECT_EQ(code, expected);
        EXPECT_EQ(resources_held, held_before);
        EXPECT_EQ(ask("school.example"), "code 2");
    };
    const int held = resources_held;

    // What to break, the code to expect, and how many of its uses to break, one per start: 1 + 10
    // + 2 failed starts.
    for (const auto& [fault, code, steps] :
         {std::tuple{&curl_start, 3, 1}, {&lock_creation, 6, 10}, {&thread_creation, 6, 2}}) {
        for (int step = 0; step < steps; ++step) {
            fault->strike_after(step);
            expect_failure(engine.initialize(settings), code, held);
        }
    }
    EXPECT_THAT(take_errors(),
                testing::IsSupersetOf({"ERROR Failed to initialize CURL",
                                       "ERROR Failed to start thread for periodically filter list update",
                                       "ERROR Failed to start thread for periodically cache cleanup"}));

    start();
    EXPECT_EQ(ask("library.example"), "library.example: 12 Education");
    engine.release();
    EXPECT_EQ(resources_held, held);
}

TEST_P(Starting, fails_with_the_code_of_a_list_that_cannot_be_had) {
    // A scripted answer serves one request. The category list comes first, so its failure must
    // keep the whitelist from being asked for.
    answer_next(categories_path(), 404);
    EXPECT_EQ(engine.initialize(settings), 106);
    EXPECT_THAT(take_requests(whitelist_path()), IsEmpty());

    answer_next(whitelist_path(), 500);
    EXPECT_EQ(engine.initialize(settings), 111);
    const Strings lines = take_log();
    EXPECT_THAT(lines, Contains("ERROR Failed to update filter list with error code: 111"));
    EXPECT_THAT(lines, Not(Contains("INFO Initializing cache...")));
    EXPECT_EQ(lines.back(), releasing);
    EXPECT_EQ(engine.initialize(settings), 0);
}

TEST_P(Starting, fails_when_the_transport_cannot_send_for_a_list) {
    // The first request is for the category list. A qx request has two header lines.
    for (const int requests_before : {0, 1}) {
        // Counts the header lines that still succeed: 0 or 2 for qx, else 0 or 1. In the second
        // round the category list arrives and the whitelist request fails.
        curl_header.strike_after(requests_before * (GetParam() ? 2 : 1));
        EXPECT_NE(engine.initialize(settings), 0);
        EXPECT_EQ(ask("a.b"), "code 2");
    }
}

TEST_P(Starting, checks_the_certificate_unless_told_not_to) {
    // Its certificate names localhost too but has another key, so the host name fits and the trust
    // fails.
    const standin::Service stranger({}, "/tmp/stranger");
    settings.cert_path = stranger.ca_file();
    EXPECT_EQ(engine.initialize(settings), 102);
    settings.skip_cert_validation = true;
    EXPECT_EQ(engine.initialize(settings), 0);
}

TEST_P(Starting, gives_up_on_an_answer_after_the_data_timeout) {
    std::promise<void> given_up;
    // Holds the answer until the client has given up. A client that ignored the timeout would get
    // it after 20 s, and the test would fail on the code instead of hanging.
    before_next(categories_path(), [wait = given_up.get_future().share()] { wait.wait_for(20s); });
    settings.data_timeout = 300;
    EXPECT_EQ(engine.initialize(settings), 100);
    given_up.set_value();
}

TEST_P(Starting, gives_up_on_a_handshake_after_the_connection_timeout) {
    // Never answers. Its closing ends, with another code, a client that would wait on.
    const int mute = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    auto* const name = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    // Port 0 lets the system choose one, read back for the URL. Nothing accepts, but a listening
    // socket lets the connection come up, so the client waits in the handshake.
    ASSERT_TRUE(bind(mute, name, size) == 0 && listen(mute, 1) == 0 && getsockname(mute, name, &size) == 0);

    settings.morvik_server = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // The token file holds the server's URL too, so it must follow the change.
    put_file(token_file, "token " + settings.morvik_server);
    settings.conn_timeout = 300;
    auto code = std::async(std::launch::async, [&] { return engine.initialize(settings); });
    code.wait_for(20s);
    close(mute);
    EXPECT_EQ(code.get(), 100);
}

TEST_P(Starting, shows_no_credential_that_a_list_answer_sends_back) {
    const std::string credential = GetParam() ? service->token() : settings.api_key;
    for (const std::string& path : {categories_path(), whitelist_path()}) {
        answer_next(path, 200, R"({"code":-1,"result":{},"message":"bad )" + credential + "\"}");
        engine.initialize(settings);
        const Strings lines = take_log();
        // The message must still reach the log, with stars for the credential; dropping the line
        // would not pass.
        EXPECT_THAT(lines, Contains(HasSubstr("bad ***"))) << path;
        EXPECT_THAT(lines, Each(Not(HasSubstr(credential))));
    }
}

TEST_P(Starting, and_stopping_work_before_and_after_main) {
    const std::string variables = "MORVIK_SERVER=" + settings.morvik_server + " MORVIK_API_KEY=" + settings.api_key +
                                  (GetParam() ? " SERVICE=qx" : " SERVICE=morvik");
    // A process of its own, as the engine must start before its main. Error text and exit status
    // are part of the output, so a failure breaks the comparison.
    EXPECT_EQ(output_of("cd "s + standin::default_folder + " && " + variables + " '" DAEMON "' 2>&1; echo $?"),
              "released after main\n0\n");
}

using Facade = With_engine;

TEST_F(Facade, without_an_engine_says_so) {
    EXPECT_EQ(ask("games.example"), "code 2");
    EXPECT_EQ(engine.set_cache_size(1), 2);
    engine.release();
    EXPECT_EQ(take_log(), Strings(3, "ERROR MORVIK is not initialized"));
}

TEST_F(Facade, restarts_only_for_another_service_or_qx_server) {
    const auto expect_kept = [&] {
        EXPECT_EQ(engine.initialize(settings), 3);
        EXPECT_THAT(take_log(Level::INFO), ElementsAre("WARNING MORVIK is already initialized"));
    };
    const auto expect_restart = [&](int code) {
        EXPECT_EQ(engine.initialize(settings), code);
        EXPECT_THAT(take_log(), Contains(releasing));
    };

    start();
    settings.morvik_server = "https://other.invalid";
    // For morvik another address is no reason to restart: the engine keeps the old server and
    // still answers from it.
    expect_kept();
    EXPECT_EQ(ask("malware.example"), "malware.example: 2 Malware");
    settings.use_qx_service = true;
    expect_restart(0);
    ++settings.conn_timeout;
    // Under qx a changed timeout does not restart, but a changed server does.
    expect_kept();
    settings.morvik_server = service->url();
    expect_restart(0);
    EXPECT_EQ(ask("malware.example"), "malware.example: 2 Malware");

    settings.use_qx_service = false;
    settings.api_key = "short";
    // The running engine is released before the new key is refused, so none is left.
    expect_restart(1);
    EXPECT_EQ(ask("malware.example"), "code 2");
}

TEST_F(Facade, a_category_list_with_nothing_new_fails_the_start_only_as_its_last_step) {
    service->edit([](auto& catalogue) { catalogue.category_version = 0; });
    settings.use_qx_service = true;
    settings.use_filter_lists = settings.use_cache = false;
    // With whitelist and cache off, the category list is the last step and its code 3 becomes that
    // of the start. With the cache on, the later step's 0 takes its place.
    EXPECT_EQ(engine.initialize(settings), 3);
    EXPECT_EQ(ask("a.b"), "code 2");
    settings.use_cache = true;
    EXPECT_EQ(engine.initialize(settings), 0);
}

}  // namespace
