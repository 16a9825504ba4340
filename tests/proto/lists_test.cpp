#include <filesystem>

#include "fixtures/client.h"
#include "fixtures/system.h"
#include "support/base64.h"

namespace {

using namespace fixtures;
using namespace morvik;

const std::string stored_categories = R"({"cmv":1,"categories":{"99":{"name":"Stored","description":""}}})";
const std::string stored_lists =
    R"({"exceptions":{"version":1,"md5":"","data":[]},"whitelist":{"version":1,"md5":"","data":["stored"]}})";

class Lists : public With_client {
protected:
    // A session file as an earlier process would have left it.
    void leave_session(const std::string& categories_text, const std::string& lists_text,
                       std::chrono::milliseconds age = 0ms) {
        const auto encode = [](const std::string& text, std::string& out) {
            base64::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
        };
        proto::Protocol_cache_data session(settings);
        encode(categories_text, session.categories_json);
        encode(lists_text, session.filter_lists_json);
        session.filter_lists_update_time = clock.now_ms() - static_cast<unsigned long long>(age.count());

        std::string text;
        const proto::JSON_formatter json;
        ASSERT_EQ(settings.use_qx_service ? json.qx_serialize_protocol_cache(session, text)
                                          : json.serialize_protocol_cache(session, text),
                  0);
        put_file(own_session_file(), text);
    }

    Still_clock clock;
    Categories_data categories;
};

class Morvik_lists : public Lists {
protected:
    int get_categories() { return client.query_categories_list(categories = {}); }
    int get_lists() { return client.query_filters_lists(-1, 4, lists = {}); }

    Filter_lists_data lists;
};

TEST_F(Morvik_lists, are_downloaded_without_a_session_and_stored) {
    restart();
    answer_next(paths::categories, 200, stored_categories);
    answer_next(paths::update, 200, stored_lists);
    EXPECT_EQ(get_categories(), 0);
    EXPECT_EQ(get_lists(), 0);
    EXPECT_THAT(take_targets(paths::categories), ElementsAre("/api/categories?locale=en&include=both"));
    EXPECT_THAT(take_targets(paths::update), ElementsAre("/api/update?wlv=-1&exv=4"));

    const std::string written = content_of(session_file);
    leave_session(stored_categories, stored_lists);
    EXPECT_EQ(written, content_of(session_file));
}

TEST_F(Morvik_lists, that_are_stored_serve_only_the_first_call_of_the_process) {
    leave_session(stored_categories, stored_lists, 10min);
    for (const bool first : {true, false}) {
        restart();
        EXPECT_EQ(get_categories(), 0);
        EXPECT_EQ(get_lists(), 0);
        EXPECT_EQ(categories.version, first ? 1 : 7);
        EXPECT_EQ(lists.whitelist.version, first ? 1 : 5);
        EXPECT_THAT(take_requests(paths::categories), SizeIs(first ? 0 : 1));
    }
}

class Stored_filter_lists : public Morvik_lists, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Age_in_ms, Stored_filter_lists, testing::Values(600'001, -1));

TEST_P(Stored_filter_lists, too_old_or_from_the_future_are_not_served) {
    leave_session(stored_categories, stored_lists, std::chrono::milliseconds(GetParam()));
    restart();
    EXPECT_EQ(get_categories(), 0);
    EXPECT_EQ(get_lists(), 0);
    EXPECT_EQ(categories.version, 1);
    EXPECT_EQ(lists.whitelist.version, 5);
}

TEST_F(Morvik_lists, stored_under_another_key_are_not_served) {
    leave_session(stored_categories, stored_lists);
    settings.api_key = repeated("0", 32);
    restart();
    EXPECT_EQ(get_categories(), 0);
    EXPECT_EQ(categories.version, 7);
}

TEST_F(Morvik_lists, that_fail_leave_what_was_stored) {
    restart();
    ASSERT_EQ(get_categories(), 0);
    ASSERT_EQ(get_lists(), 0);
    const std::string before = content_of(session_file);
    clock.advance(1s);

    for (const auto& [status, body, code] :
         {std::tuple{200, "<html>", 6}, {200, "", 6}, {200, "{}", 6}, {401, "", 105}}) {
        answer_next(paths::categories, status, body);
        answer_next(paths::update, status, body);
        EXPECT_EQ(get_categories(), code);
        EXPECT_EQ(get_lists(), code);
        EXPECT_EQ(content_of(session_file), before);
    }

    // Nor is a refused answer kept in memory, to be written with the next session.
    ASSERT_EQ(query(), 0);
    EXPECT_EQ(replaced(content_of(session_file), "sid-1", ""), before);
}

TEST_F(Morvik_lists, stored_but_refused_are_downloaded_instead) {
    leave_session(replaced(stored_categories, "}}", "},\"1\":0}"),
                  replaced(stored_lists, "\"stored\"", "\"stored\",0"));
    restart();
    EXPECT_EQ(get_categories(), 0);
    EXPECT_EQ(get_lists(), 0);
    EXPECT_EQ(categories.version, 7);
    EXPECT_EQ(categories.categories.count(99), 0U);
    EXPECT_THAT(lists.whitelist.data, ElementsAre("*", "12 library.example", "12 school.example"));
}

TEST_F(Morvik_lists, that_cannot_be_saved_fail) {
    std::filesystem::create_directory(session_file);
    restart();
    EXPECT_EQ(get_categories(), 6);
    EXPECT_EQ(get_lists(), 6);
    EXPECT_THAT(take_errors(),
                testing::IsSupersetOf({"ERROR Could serialize the MORVIK protocol cache JSON(categories)",
                                       "ERROR Could serialize the MORVIK protocol cache JSON(filter lists)"}));
}

class Qx_lists : public Lists {
protected:
    Qx_lists() { settings.use_qx_service = true; }

    int get_categories(int held = 0) { return client.qx_query_categories_list(categories = {held, {}}); }
    int get_whitelist(int held = 0) { return client.qx_query_whitelist_categories(held, whitelist = {}); }

    // Leaves both lists in the session file and in memory.
    void start_and_download() {
        restart();
        ASSERT_EQ(get_categories(), 0);
        ASSERT_EQ(get_whitelist(), 0);
        take_requests(paths::qx_categories);
        take_requests(paths::qx_whitelist);
        take_log();
    }

    // After a restart: whether the lists were downloaded whole, or only asked for with their stored versions.
    bool downloads_whole_lists() {
        restart();
        EXPECT_EQ(get_categories(), 0);
        EXPECT_EQ(get_whitelist(), 0);
        const bool whole = take_bodies(paths::qx_categories) == Strings{R"({"version":0})"};
        EXPECT_THAT(take_bodies(paths::qx_whitelist), ElementsAre(page_request(whole ? 0 : 5, 0)));
        return whole;
    }

    static std::string page_request(int version, int page) {
        return R"({"version":)" + std::to_string(version) + R"(,"paginator":{"page":)" + std::to_string(page) +
               R"(,"pageSize":1000}})";
    }

    static std::chrono::seconds interval() { return std::chrono::seconds(proto::qx_update_time_interval); }

    URL_queries_response_data whitelist;
};

TEST_F(Qx_lists, a_whitelist_is_gathered_from_its_pages_and_saved_to_flash) {
    restart();
    for (const auto& [size, pages] : {std::pair{0U, 1}, {1000U, 1}, {2500U, 3}}) {
        service->edit([size = size](auto& catalogue) { catalogue.make_up_whitelist(size); });
        EXPECT_EQ(get_whitelist(4), 0);
        EXPECT_EQ(whitelist.version, 5);
        EXPECT_THAT(whitelist.cache_data, SizeIs(size));

        Strings expected;
        for (int page = 0; page < pages; ++page) expected.push_back(page_request(4, page));
        EXPECT_EQ(take_bodies(paths::qx_whitelist), expected);
        EXPECT_EQ(output_of("tar -zxOf " + flash_partition), content_of(qx_session_file));
    }
}

TEST_F(Qx_lists, a_whitelist_refused_midway_is_gathered_again_from_the_start) {
    service->edit([](auto& catalogue) { catalogue.make_up_whitelist(1500); });
    restart();
    pass_next(paths::qx_whitelist);
    before_next(paths::qx_whitelist, [&] { service->expire_credentials(); });
    EXPECT_EQ(get_whitelist(), 0);
    EXPECT_THAT(whitelist.cache_data, SizeIs(1500));
    EXPECT_THAT(take_requests(paths::qx_whitelist), SizeIs(4));
}

TEST_F(Qx_lists, a_page_that_fails_a_check_ends_the_download) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("hasNext":true,"size":999)", "size wrong! query_paginator_response.size=999 page_size=1000"},
        {R"("hasNext":true,"pageSize":9)", "page_size wrong! query_paginator_response.page_size=9 page_size=1000"},
        {R"("hasNext":true)", "page wrong! query_paginator_response.page=0 page_index=0"},
        {R"("size":1001)", "last page size wrong! query_paginator_response.size=1001 page_size=1000"},
        {R"("page":1)", "last page index wrong! query_paginator_response.page=1 page_index=0"},
        {R"("total":3)", "total wrong! query_paginator_response.total=3 resp_data.cache_data.size()=0"},
    };
    restart();
    take_log();
    for (const auto& [members, line] : cases) {
        answer_next(paths::qx_whitelist, 200,
                    R"({"code":0,"result":{"version":5,"list":[],"paginator":{)" + members +
                        R"(,"page":0,"size":1000,"pageSize":1000,"total":0}}})");
        EXPECT_EQ(get_whitelist(), 6);
        EXPECT_THAT(take_errors(), ElementsAre("ERROR paginator " + line));
        EXPECT_EQ(get_whitelist(), 110);
        clock.advance(1h);
    }
    EXPECT_FALSE(exists(flash_partition));
}

TEST_F(Qx_lists, pages_of_two_versions_are_never_joined) {
    service->edit([](auto& catalogue) { catalogue.make_up_whitelist(1500); });
    const auto turn_after_first_page = [&](int version) {
        pass_next(paths::qx_whitelist);
        before_next(paths::qx_whitelist, [this, version] {
            service->edit([version](auto& catalogue) { catalogue.whitelist_version = version; });
        });
    };
    restart();
    const std::string before = content_of(qx_session_file);
    take_log();

    turn_after_first_page(4);
    EXPECT_EQ(get_whitelist(4), 3);
    turn_after_first_page(6);
    EXPECT_THAT((Numbers{get_whitelist(), get_whitelist()}), ElementsAre(6, 110));
    EXPECT_THAT(take_errors(), ElementsAre("ERROR paginator version wrong! resp_data.version=6 first_version=4"));
    EXPECT_EQ(content_of(qx_session_file), before);
}

TEST_F(Qx_lists, stored_lists_serve_each_start_unless_a_newer_version_arrives) {
    start_and_download();
    std::filesystem::remove(flash_partition);
    clock.advance(24h);
    EXPECT_FALSE(downloads_whole_lists());
    EXPECT_THAT(
        take_log(),
        testing::IsSupersetOf(
            {"DEBUG Find available categories_json in qx cached_session data, skip query from cloud only this time!",
             "DEBUG Find available filter_lists_json in qx cached_session data, skip query from cloud only this time!",
             "DEBUG Same category list version!, no need to update!",
             "DEBUG Same whitelist version!, no need to update!"}));
    EXPECT_EQ(get_categories(7), 3);
    EXPECT_EQ(get_whitelist(5), 3);
    EXPECT_FALSE(exists(flash_partition));

    service->edit([](auto& catalogue) {
        catalogue.category_version = catalogue.whitelist_version = 8;
        catalogue.categories = {{"1", {"New", ""}}};
        catalogue.whitelist = {{"new.example", {1}}};
    });
    for (int start = 0; start < 2; ++start) {
        restart();
        EXPECT_EQ(get_categories(), 0);
        EXPECT_EQ(get_whitelist(), 0);
        EXPECT_THAT(categories, testing::FieldsAre(8, SizeIs(1)));
        EXPECT_THAT(whitelist.cache_data, ElementsAre(testing::FieldsAre("new.example", Numbers{1}, 3600)));
        go_offline();
    }
}

TEST_F(Qx_lists, stored_but_refused_are_downloaded_instead) {
    leave_session(R"({"code":0,"result":{"version":7,"categoryInfoList":[{"num":99,"name":"","description":""},0]}})",
                  R"({"result":{"version":5,"urlWhiteList":[{"url":"a.b","category":[],"ttl":0},0]}})");
    EXPECT_TRUE(downloads_whole_lists());
    EXPECT_EQ(categories.categories.count(99), 0U);
    EXPECT_THAT(whitelist.cache_data, SizeIs(2));
}

TEST_F(Qx_lists, outlive_a_change_of_settings_but_not_damage_to_their_file) {
    start_and_download();
    ++settings.conn_timeout;
    EXPECT_FALSE(downloads_whole_lists());
    std::filesystem::remove(qx_session_file);
    EXPECT_FALSE(downloads_whole_lists());

    for (const auto& [sound, damaged] : {std::pair{"\"MD5\":\t\"", "\"MD5\":\t\"0"}, {"update_time", "x"}}) {
        put_file(qx_session_file, replaced(content_of(qx_session_file), sound, damaged));
        EXPECT_TRUE(downloads_whole_lists());
    }
}

TEST_F(Qx_lists, are_never_those_of_the_morvik_service) {
    // They could come from memory, or from the file that a qx query under a MORVIK engine writes.
    for (const bool through_file : {false, true}) {
        std::filesystem::remove(qx_session_file);
        std::filesystem::remove(session_file);
        settings.use_qx_service = false;
        restart();
        ASSERT_EQ(client.query_categories_list(categories), 0);
        settings.use_qx_service = true;
        if (through_file) {
            ASSERT_EQ(query(), 0);
        }

        restart();
        EXPECT_THAT(content_of(qx_session_file), HasSubstr("\"categories_json\":\t\"\","));
    }
}

TEST_F(Qx_lists, the_back_off_doubles_up_to_an_hour_and_refuses_until_its_end) {
    restart();
    std::chrono::seconds last = 0s;
    for (int failure = 0; failure < 10; ++failure) {
        answer_next(paths::qx_categories, 500);
        EXPECT_EQ(get_categories(), 111);
        const std::chrono::seconds now = interval();
        EXPECT_TRUE(failure == 0 ? now >= 30s && now < 60s : now == std::min(2 * last, 3600s)) << now.count();
        EXPECT_THAT(take_log(), Contains("INFO qx_update_time_interval set to " + std::to_string(now.count())));

        clock.advance(now - 1ms);
        EXPECT_EQ(get_categories(), 110);
        EXPECT_THAT(take_log(Level::WARNING),
                    ElementsAre("WARNING The request was ignored because it was too short since "
                                "the last request failed! Recovery after :1ms"));
        clock.advance(1ms);
        last = now;
    }
    EXPECT_EQ(last, 1h);
    EXPECT_THAT(take_requests(paths::qx_categories), SizeIs(10));
    EXPECT_EQ(get_categories(), 0);
    EXPECT_EQ(interval(), 0s);
}

TEST_F(Qx_lists, share_the_interval_but_not_the_refusal) {
    restart();
    answer_next(paths::qx_categories, 429);
    EXPECT_EQ(get_categories(), 110);
    EXPECT_EQ(interval(), 0s);

    answer_next(paths::qx_categories, 200, "garbage");
    EXPECT_EQ(get_categories(), 6);
    EXPECT_EQ(get_whitelist(5), 3);
    EXPECT_EQ(interval(), 0s);
    EXPECT_EQ(get_categories(), 110);
    restart();
    EXPECT_EQ(get_categories(), 0);
}

TEST_F(Qx_lists, a_second_refusal_in_a_row_starts_the_back_off) {
    restart();
    for (int round = 0; round < 2; ++round) {
        service->expire_credentials();
        EXPECT_EQ(get_categories(), 0);
    }
    answer_next(paths::qx_categories, 401);
    answer_next(paths::qx_categories, 401);
    EXPECT_EQ(get_categories(), 105);
    EXPECT_EQ(get_categories(), 110);
    EXPECT_THAT(take_requests(paths::qx_categories), SizeIs(6));

    // Without a token to be had there is no repetition, so the second refusal is that of the next call.
    replace_command("vaultfetch", "exit 1");
    service->expire_credentials();
    EXPECT_THAT((Numbers{get_whitelist(), get_whitelist(), get_whitelist()}), ElementsAre(105, 105, 110));
}

TEST_F(Qx_lists, a_transport_that_cannot_start_is_no_unchanged_version) {
    restart();
    curl_header.strike_after(0);
    EXPECT_THAT((Numbers{get_categories(), get_categories()}), ElementsAre(6, 110));
    curl_header.strike_after(0);
    EXPECT_THAT((Numbers{get_whitelist(), get_whitelist()}), ElementsAre(6, 110));
}

TEST_F(Qx_lists, a_bad_flash_is_reported_but_only_a_missing_shell_or_file_fails) {
    start_and_download();
    replace_command("flashkeeper", "exit 5");
    EXPECT_EQ(get_whitelist(), 0);
    EXPECT_THAT(take_errors(),
                ElementsAre("ERROR Write to morvik_data failed! Return:5",
                            "ERROR QX MORVIK protocol cache JSON(filter lists) write to "
                            "/tmp/morvik_qx.session success, but fail to save to partition morvik_data"));
    process_creation.strike_after(0);
    EXPECT_EQ(get_categories(), 6);

    std::filesystem::remove(qx_session_file);
    std::filesystem::create_directory(qx_session_file);
    EXPECT_EQ(get_categories(), 6);
    EXPECT_THAT(take_errors(), Contains("ERROR Could serialize the QX MORVIK protocol cache JSON(categories)"));
    EXPECT_EQ(interval(), 0s);
}

TEST_F(Qx_lists, may_fail_and_succeed_on_many_threads_at_once) {
    restart();
    // The first request to arrive is sent before any back-off, so this is always used up.
    answer_next(paths::qx_categories, 500);
    service->expire_credentials();
    on_threads(8, [&](int) {
        Categories_data own;
        EXPECT_THAT(client.qx_query_categories_list(own), testing::AnyOf(0, 105, 110, 111));
    });
    restart();
    EXPECT_EQ(get_categories(), 0);
    EXPECT_EQ(output_of("tar -zxOf " + flash_partition), content_of(qx_session_file));
}

}  // namespace
