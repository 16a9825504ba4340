/*
 * Tests how the whitelist is brought up to date, at two levels. Updater runs the client with its
 * background thread against either service and moves a test clock to make updates fall due.
 * List_lines calls the filter module directly: a test queues an update answer, calls
 * update_lists(), then looks up four known names and reads the requests that were sent. Answers
 * must be queued before the call that uses them.
 */
#include <filesystem>

#include "core/lists_filter.h"
#include "fixtures/client.h"
#include "fixtures/engine.h"
#include "support/crypto.h"

namespace {

using namespace fixtures;

// An update ends with this line, then the thread reads the clock for its next period.
std::string update_ended(bool qx) {
    return qx ? "DEBUG exception version: 0" : "DEBUG exception version: 2";
}

class Updater : public With_either_engine {
protected:
    Updater() { settings.use_cache = false; }  // the updater is then the only background thread
};
INSTANTIATE_TEST_SUITE_P(Service, Updater, both_services, service_name);

TEST_P(Updater, fires_between_16_and_24_hours_and_no_query_sees_half_of_it) {
    // Names below both.example are whitelisted before and after, but by another entry each time.
    service->edit([](auto& catalogue) {
        catalogue.make_up_whitelist(1500);
        catalogue.whitelist["a.both.example"] = {12};
    });
    start();
    take_requests(whitelist_path());
    service->edit([](auto& catalogue) {
        ++catalogue.whitelist_version;
        catalogue.make_up_whitelist(1500);
        catalogue.whitelist["both.example"] = {222};
    });

    clock.advance(16h);
    ASSERT_TRUE(clock.is_noticed());
    // An update would have written its first line by now, though perhaps not sent its request.
    EXPECT_THAT(take_log(Level::INFO), IsEmpty());

    // Together with the 16 hours above this makes 24, the longest period, so the update has to run
    // while the four threads are asking.
    clock.advance(8h);
    on_threads(4, [&](int) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::string answer;
        // A thread goes on while it gets the old answer and leaves at the first different one,
        // which must already be the new one. An answer from a half-changed list would end the loop
        // and fail the check, and so would 60 seconds without an update.
        do {
            answer = ask("a.both.example");
            take_log();
        } while (answer == "a.both.example: 12 Education" && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(answer, "both.example: 222 Video");
    });
    // A request for this name would mean that a lookup had found neither entry and turned to the
    // service.
    EXPECT_THAT(take_bodies(query_path()), Each(Not(HasSubstr("a.both.example"))));
}

TEST_P(Updater, that_fails_or_finds_nothing_new_leaves_the_list_answering) {
    start();
    ASSERT_EQ(ask("library.example"), "library.example: 12 Education");
    std::filesystem::remove(flash_partition);
    for (const bool fails : {true, false}) {
        if (fails) answer_next(whitelist_path(), 500);
        clock.advance(24h);
        // Both rounds wait for the same closing line, since a failed update ends with it too. The
        // log may be taken only after that, or the error line could be missed.
        ASSERT_TRUE(logs_soon(update_ended(GetParam())));
        ASSERT_TRUE(clock.is_noticed());
        EXPECT_THAT(take_log(),
                    Contains("ERROR Failed to update filter list with error code: 111").Times(fails ? 1 : 0));
        EXPECT_EQ(ask("a.library.example"), "library.example: 12 Education");
    }
    EXPECT_THAT(take_requests(query_path()), IsEmpty());
    // The cache is switched off, so neither update may bring the removed directory back.
    EXPECT_FALSE(exists(flash_partition));
}

// Drives the module itself, so that an update needs no wait for its thread.
class List_lines : public With_client {
protected:
    void SetUp() override {
        With_client::SetUp();
        if (!service) return;
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(filter.initialize(settings), 0);
        // Starting up has sent requests and written lines of its own. They are dropped here so
        // that the tests can compare complete lists of what they cause themselves.
        take_requests(paths::update);
        take_requests(paths::query);
        take_log();
    }
    void TearDown() override {
        filter.release();
        With_client::TearDown();
    }

    // `lines` is the inside of a JSON array; `checked` is the text whose digest comes with them.
    void offer(int version, const std::string& lines, const std::string& checked) {
        // The exceptions come with a digest that matches nothing, yet updates with this answer
        // succeed: the digest that counts is the whitelist's.
        answer_next(
            paths::update, 200,
            R"({"exceptions":{"version":3,"md5":"unchecked","data":["1 video.example"]},"whitelist":{"version":)" +
                std::to_string(version) + R"(,"md5":")" + morvik::crypto::MD5(checked) + R"(","data":[)" + lines +
                "]}}");
    }

    // Those of "library", "school", "games" and "video" that are whitelisted, each with its first category.
    std::string whitelisted() {
        std::string text;
        for (const std::string name : {"library", "school", "games", "video"}) {
            Numbers numbers;
            std::string matched;
            // A hit must bring at least one category, or at(0) throws. With library in 12 and
            // games in 274 the text becomes "library12 games274 ".
            if (filter.get_whitelist_categories({name + ".example"}, numbers, matched)) {
                text += name + std::to_string(numbers.at(0)) + " ";
            }
        }
        return text;
    }

    morvik::core::Lists_filter filter;
};

TEST_F(List_lines, change_the_list_held_and_the_added_domains_are_classified) {
    // The digest covers the list as it stands after the change, not the lines sent: entries sorted
    // by domain, each as number, space and domain, with nothing between them. Here school.example
    // goes, "007" counts as 7 and library.example remains from before. Removing an absent domain
    // is no error.
    offer(6, R"("- school.example","- absent.example","007 games.example")", "7 games.example12 library.example");
    EXPECT_EQ(filter.update_lists(), 0);
    EXPECT_EQ(whitelisted(), "library12 games274 ");

    offer(7, R"("- library.example")", "7 games.example");
    EXPECT_EQ(filter.update_lists(), 0);
    offer(7, R"("*")", "the version is the one held, so this is not looked at");
    EXPECT_EQ(filter.update_lists(), 0);
    EXPECT_EQ(whitelisted(), "games274 ");

    // Just the added domain is classified, and an update that adds none still sends an empty
    // query. The third update sends no query at all. The versions asked with are those held at the
    // time, so wlv goes from 5 to 6 to 7.
    EXPECT_THAT(take_bodies(paths::query), ElementsAre(R"({"urls":["games.example"]})", R"({"urls":[]})"));
    EXPECT_THAT(take_targets(paths::update),
                ElementsAre("/api/update?wlv=5&exv=2", "/api/update?wlv=6&exv=3", "/api/update?wlv=7&exv=3"));
}

TEST_F(List_lines, that_add_a_domain_again_bring_its_new_categories) {
    // school.example is already held with category 12. The result of 2 shows that adding it again
    // replaces what was stored.
    service->edit([](auto& catalogue) { catalogue.whitelist["school.example"] = {2}; });
    offer(6, R"("12 school.example")", "12 library.example12 school.example");
    EXPECT_EQ(filter.update_lists(), 0);
    EXPECT_EQ(whitelisted(), "library12 school2 ");
}

TEST_F(List_lines, that_add_and_then_remove_or_clear_leave_no_entry) {
    // The lines work in order: "*" drops games.example along with the starting list, and
    // video.example is taken out again, so school.example alone enters the digest.
    offer(6, R"("1 games.example","*","1 video.example","1 school.example","- video.example")", "1 school.example");
    EXPECT_EQ(filter.update_lists(), 0);
    EXPECT_EQ(whitelisted(), "school12 ");
}

TEST_F(List_lines, of_odd_shapes_enter_the_check_as_the_service_counts_them) {
    // The second text shows how the lines are read. "3a.com" gives number 3 but keeps the whole
    // word as its domain, 99999999999 is cut to 2147483647, the tab and the "x" around -4 are
    // dropped, and the later "twice" wins. "-x" leaves no entry.
    offer(6, R"("*","3a.com","7 a b","99999999999 big","\t-4x neg","1 twice","2 twice","5 Z","6 ü","-x")",
          "3 3a.com5 Z7 a b2147483647 big-4 neg2 twice6 ü");
    EXPECT_EQ(filter.update_lists(), 0);
    EXPECT_THAT(take_errors(), IsEmpty());
}

TEST_F(List_lines, out_of_step_are_asked_for_again_from_version_0) {
    // Only the first request gets the offer below. The second, from version 0, is answered from
    // this catalogue, and its success makes the whole update return 0 although an error was
    // logged.
    service->edit([](auto& catalogue) { catalogue.whitelist = {{"video.example", {222}}}; });
    offer(6, R"("1 games.example")", "something else");
    EXPECT_EQ(filter.update_lists(), 0);
    EXPECT_THAT(take_errors(), ElementsAre("ERROR Failed to validate the filter list, invalid MD5"));
    EXPECT_THAT(take_targets(paths::update), ElementsAre("/api/update?wlv=5&exv=2", "/api/update?wlv=0&exv=0"));
    EXPECT_EQ(whitelisted(), "video222 ");
}

TEST_F(List_lines, are_applied_while_a_hit_waits_for_the_log) {
    const auto apply = [&] {
        morvik::core::Filter_list list(false);  // takes the module's lock, but no request and so no line
        EXPECT_EQ(filter.process_list_after_update({1, {}, morvik::crypto::MD5("")}, list), 0);
    };
    const auto look_up = [&] { whitelisted(); };
    // This holds only if a lookup has let go of the module's lock before it writes its line;
    // otherwise the update could not finish while the line is being written.
    EXPECT_TRUE(ends_during_line("DEBUG Domain 'school.example' was found in the whitelist!", look_up, apply));
}

TEST_F(List_lines, that_cannot_be_applied_change_nothing) {
    const auto expect_failure = [&](int code, Strings lines) {
        EXPECT_EQ(filter.update_lists(), code);
        lines.push_back("ERROR Failed to update filter list with error code: " + std::to_string(code));
        EXPECT_EQ(take_errors(), lines);
        EXPECT_EQ(whitelisted(), "library12 school12 ");
    };

    // Two bad offers are queued because a list that cannot be applied is asked for a second time.
    offer(6, R"("*","")", "");
    offer(6, R"("*","-")", "");
    expect_failure(6, {});

    for (int attempt = 0; attempt < 2; ++attempt) {
        // The digest is right here. What fails is the classification, which brings one set of
        // categories for two domains.
        offer(6, R"("*","1 a.b","1 c.d")", "1 a.b1 c.d");
        answer_next(paths::query, 200, R"({"cmv":7,"cache":{},"categories":[[1]]})");
    }
    expect_failure(6, {});

    offer(6, R"("*")", "");
    answer_next(paths::query, 401);
    answer_next(paths::query, 401);
    expect_failure(105, {"ERROR Failed to update content classification with error code: 105"});
}

}  // namespace
