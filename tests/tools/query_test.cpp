// Runs the built morvik-query.
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "fixtures/cloud.h"

namespace {

using namespace fixtures;

const std::string tool = QUERY_TOOL;
const std::string result_file = "/var/log/cloud_report_url_apply.cat";
const std::string hint = "Try: " + tool + " --help for more information\n";

// The wall clock starts at midnight and runs 100 times as fast; the timeouts of the transport stay real.
std::string fast_clock() {
    // For this timer a sanitizer's allocator reads the clock under its lock, and libfaketime allocates on first use.
    const std::string no_timer = "allocator_release_to_os_interval_ms=-1";
    // The shell expands the date when a run starts, and the "@" lets the clock move on from there.
    // Beginning at midnight makes a logged time equal the time elapsed: 300 seconds of the tool
    // read 00:05:00 and take about 3 real ones. TZ matches the UTC date.
    return "ASAN_OPTIONS=" + no_timer + " TSAN_OPTIONS=" + no_timer +
           " LD_PRELOAD=" FAKETIME_LIBRARY
           " FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC FAKETIME=\"@$(date -u +%F -d tomorrow) 00:00:00 x100\"";
}

class Query_tool : public With_cloud {
protected:
    // Gives the exit status. `variables` come after, and so override, those of a sound run.
    int run(const std::string& arguments, std::string variables = "") {
        // A run that begins with "-f" gets no leak suppressions.
        if (arguments.find("-f") != 0)
            variables += " LSAN_OPTIONS=print_suppressions=0:suppressions='" LEAK_SUPPRESSIONS "'";
        // env applies assignments from left to right, so "MORVIK_SERVER=" in variables empties the
        // address set before it. The change of folder matters because the tool finds its
        // certificate relative to it.
        const std::string command = "cd " + folder + " && env MORVIK_SERVER=" + settings.morvik_server +
                                    " MORVIK_API_KEY=" + settings.api_key + " " + variables + " '" + tool + "' " +
                                    arguments + " >/tmp/out 2>/tmp/err";
        const int status = std::system(command.c_str());
        out = content_of("/tmp/out");
        err = content_of("/tmp/err");
        // A sanitizer ends the tool with status 1 too.
        EXPECT_THAT(err, Not(HasSubstr("Sanitizer")));
        // A tool ended by a signal gives -1, which no test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The lines of the last run, each without its time.
    Strings log_lines() const {
        // "HH:MM:SS " is nine characters, the length checked and then cut off below: "00:05:00
        // [INFO] ..." becomes "[INFO] ...".
        const std::regex time_of_day(R"([0-2]\d:[0-5]\d:[0-6]\d )");
        Strings lines;
        std::istringstream text(err);
        for (std::string line; std::getline(text, line);) {
            EXPECT_TRUE(std::regex_match(line.substr(0, 9), time_of_day)) << line;
            lines.push_back(line.erase(0, 9));
        }
        return lines;
    }

    std::string folder = standin::default_folder;
    std::string out;
    std::string err;
};

TEST_F(Query_tool, does_nothing_but_explain_itself_when_called_wrongly) {
    const std::string usage = "Usage: " + tool + "\n\t -d <domain_name> to query the given domain \n\t OR \n" +
                              "\t -f <file_path> to query random domains from the file \n";
    // Help ends with status 1 as well, and wins over a valid domain. Two unknown options give two
    // complaints, each followed by the hint. The next complaint starts with the tool's name, which
    // is why hint + tool appears in the text.
    const std::vector<std::pair<std::string, testing::Matcher<std::string>>> cases = {
        {"", hint},
        {"-d ''", hint},
        {"--help", usage},
        {"-h -d games.example", usage},
        {"-d", AllOf(HasSubstr("requires an argument"), EndsWith(hint))},
        {"-x --nonsense -d games.example", AllOf(HasSubstr(hint + tool), EndsWith(hint))},
    };
    for (const auto& [arguments, said] : cases) {
        EXPECT_EQ(run(arguments), 1) << arguments;
        EXPECT_THAT(err, said);
        EXPECT_EQ(out, "");
    }
}

TEST_F(Query_tool, classifies_one_domain_under_the_guid_of_the_device) {
    // Gives the device the identifier "42-DEV_ID", from which the GUID below is derived.
    replace_command("fwprobe", "echo 42-$1");
    // Of the repeated options the last one decides, so neither the first domain nor the missing
    // file is used. The GUID in the environment is ignored, since the device supplied an
    // identifier.
    EXPECT_EQ(run("-d first.example --file /missing --domain Games.example", "MORVIK_USER_GUID=unused"), 0);

    // The digest is printed in groups of 8, 4, 4, 4 and 12 digits, and the newline printed by
    // fwprobe is hashed too.
    const std::string guid = "9b6ba11e-0c94-c31a-2eb7-d99582659f41";  // printf 'dev_id:42-DEV_ID\n' | md5sum
    EXPECT_EQ(out, guid + "\n");
    EXPECT_THAT(take_bodies(paths::auth),
                ElementsAre(R"({"key":")" + settings.api_key + R"(","user_guid":")" + guid +
                            R"(","metadata":{"product":"quorvex-morvik-home-router-92248","product_version":"2.1.0",)"
                            R"("lang":"en","platform":"linux"}})"));
    // Authentication comes after "Querying", so the session is opened by the first query and not
    // during initialisation. The query uses the domain in lower case, while the result repeats it
    // as typed. The error about the session file is normal on a first run.
    EXPECT_THAT(log_lines(),
                ElementsAre("[INFO] [Thread #0] Initializing MORVIK internal modules...",
                            "[ERROR] [Thread #0] Could not open file /tmp/morvik.session for reading",
                            "[INFO] [Thread #0] Initializing categories list...",
                            "[INFO] [Thread #0] Retrieving categories list from the MORVIK server...",
                            "[INFO] [Thread #0] Querying 'games.example,' to the MORVIK server...",
                            "[INFO] [Thread #0] Trying to authenticate...",
                            "[INFO] [Thread #0] RESULT: domain categories for 'Games.example' are:",
                            "[INFO] [Thread #0] \t* 274* Online Games", "[INFO] [Thread #0] \t* 449* Downloads"));
    EXPECT_EQ(content_of(result_file), "Games, Download");
    EXPECT_THAT(content_of(session_file), HasSubstr("\"conn_timeout\":\t21000,\n\t\t\"data_timeout\":\t23000,"));

    // A second process needs neither a new session nor the category list.
    EXPECT_EQ(run("-d malware.example"), 0);
    EXPECT_EQ(content_of(result_file), "Malware");
    // The first run's request was already taken by take_bodies, so an empty list means the second
    // process reused the stored session.
    EXPECT_THAT(take_requests(paths::auth), IsEmpty());
    // This count spans both runs: the one request belongs to the first.
    EXPECT_THAT(take_requests(paths::categories), SizeIs(1));
}

TEST_F(Query_tool, names_a_group_for_each_category_that_has_one) {
    // The tool names a group once for each matching category, without merging: three numbers under
    // "Social Networking" expect that name three times. The list must not be empty, because size()
    // - 1 would wrap around.
    const auto all_of = [](const std::string& group, const Numbers& numbers) {
        return std::pair{numbers, repeated(group + ", ", numbers.size() - 1) + group};
    };
    // Categories without a group are skipped, so {197, 64, 9999, 269, 197} leaves two names. When
    // nothing has a group the file is not written at all, and "earlier" stays.
    const std::vector<std::pair<Numbers, std::string>> cases = {
        all_of("Games", {132, 274, 276, 374}),
        all_of("Media", {222, 223, 224, 294, 357, 451}),
        all_of("Pay-to-surf", {52, 53, 54, 55, 107}),
        all_of("Social Networking", {397, 414, 445}),
        all_of("Adult Content", {64, 65, 66, 103, 149, 269, 390, 391, 395, 429, 444, 446, 452, 453}),
        {{132, 449, 451, 107, 445, 355, 443, 167, 453, 2, 3},
         "Games, Download, Media, Pay-to-surf, Social Networking, Oline Communications and Search, Gambling, "
         "Sex Education, Adult Content, Malware, Phishing"},
        {{197, 64, 9999, 269, 197}, "Adult Content, Adult Content"},
        {{0, 1, 12, -1, 197, 9999}, "earlier"},
        {{}, "earlier"},
    };
    for (const auto& [numbers, names] : cases) {
        // Written afresh for each case, so a result left by the previous one cannot pass for this
        // one's.
        put_file(result_file, "earlier");
        // The copy in the capture is needed because lambdas could not capture a structured binding
        // by name before C++20.
        service->edit([numbers = numbers](auto& catalogue) { catalogue.domains["a.b"] = numbers; });
        EXPECT_EQ(run("-d a.b"), 0);
        EXPECT_EQ(content_of(result_file), names);
    }
}

TEST_F(Query_tool, says_so_when_the_names_cannot_be_written) {
    const std::string complaint = "[ERROR] [Thread #0] Could not write the result file " + result_file;
    // The first cannot be opened; the second fails only when it is closed, as on a full disk.
    for (const char* target : {"/tmp", "/dev/full"}) {
        std::filesystem::remove(result_file);
        std::filesystem::create_symlink(target, result_file);
        // Succeeds even with the unusable target, as this domain has no group and so nothing is
        // written.
        EXPECT_EQ(run("-d library.example"), 0);
        EXPECT_EQ(run("-d malware.example"), 1);
        EXPECT_THAT(log_lines(), Contains(HasSubstr("[ERROR]")).Times(1));
        EXPECT_THAT(err, EndsWith(complaint + "\n"));
    }

    put_file("/tmp/domains", "malware.example\n");
    // With a list of domains a failed write is only logged: the queries still count as OK and the
    // exit status is 0.
    EXPECT_EQ(run("-f /tmp/domains", fast_clock()), 0);
    EXPECT_THAT(err, AllOf(HasSubstr(result_file), Not(HasSubstr("] OK: 0\n")), HasSubstr("] Failed: 0\n")));
}

TEST_F(Query_tool, ends_with_status_1_when_it_has_no_answer) {
    // Checks the cause anywhere in the output, but the summary at its very end, so nothing may be
    // logged after it.
    const auto expect_failure = [&](int status, const std::string& reason, const std::string& last_line) {
        EXPECT_EQ(status, 1);
        EXPECT_THAT(err, HasSubstr(reason));
        EXPECT_THAT(err, EndsWith("[ERROR] [Thread #0] " + last_line + "\n"));
    };
    put_file("/tmp/domains", "a.b\n");
    put_file("/tmp/empty", "");

    expect_failure(run("-d a.b", "MORVIK_SERVER="), "Invalid MORVIK server!", "Failed to initialize");
    expect_failure(run("-f /tmp/domains", "MORVIK_API_KEY="), "Invalid API key!", "Failed to initialize");
    // Initialisation still succeeds here; only the query gets status 500, which the transport
    // turns into 111.
    answer_next(paths::query, 500);
    expect_failure(run("-d a.b"), "with error code: 111", "Failed at first query");
    const standin::Service stranger({}, "/tmp/stranger");
    // The refused certificate already shows during initialisation, before any query.
    expect_failure(run("-d a.b", "MORVIK_SERVER=" + stranger.url()), "with error code: 102", "Failed to initialize");
    // From this folder the certificate cannot be found.
    folder = "/";
    expect_failure(run("-d a.b"), "Invalid certificate path!", "Failed to initialize");

    for (const std::string file : {"/tmp/missing", "/tmp/empty", "/tmp"}) {
        // The empty reason matches whatever is logged, so only the last line counts.
        expect_failure(run("-f " + file), "", "No domain could be read from file " + file);
        // A single line means the tool gave up before it began to initialise.
        EXPECT_THAT(log_lines(), SizeIs(1));
    }
}

TEST_F(Query_tool, keeps_ten_workers_busy_for_300_seconds) {
    // Two good domains, an empty line and a name that ends in a carriage return, so the workers
    // meet answers and failures alike.
    put_file("/tmp/domains", "games.example\nmalware.example\n\nwindows.example\r\n");
    ASSERT_EQ(run("-f /tmp/domains", fast_clock()), 0);

    const Strings lines = log_lines();
    const auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(), Matches(HasSubstr(part)));
    };
    for (int worker = 0; worker < 10; ++worker) {
        EXPECT_EQ(count("] Thread " + std::to_string(worker) + " started"), 1);
        EXPECT_EQ(count("] Thread " + std::to_string(worker) + " ended"), 1);
        // Workers count from 0 but log as #1 to #10, since #0 is the main thread. Each must have
        // logged something under its own number.
        EXPECT_GT(count("[Thread #" + std::to_string(worker + 1) + "]"), 0);
    }
    // Steps back from the first " ended" to the start of its line. Without an earlier newline,
    // npos + 1 wraps to 0, the start of the text.
    const std::size_t first_end = err.rfind('\n', err.find(" ended\n")) + 1;
    // Times of fixed width compare correctly as text. The first worker to stop must have lasted
    // the full 300 seconds.
    EXPECT_GE(err.substr(first_end, 8), "00:05:00");
    const std::size_t last_query = err.rfind('\n', err.rfind("Querying '")) + 1;
    // The upper bound is generous, as 100-fold time stretches each real delay: a second of waiting
    // counts as 100.
    EXPECT_LT(err.substr(last_query, 8), "00:10:00");

    // An empty line fails; a line with a carriage return is an invalid domain, which is an answer.
    EXPECT_GT(count("URL is empty!"), 0);
    EXPECT_GT(count("' is invalid!"), 0);
    const std::string main_thread = "[INFO] [Thread #0] ";
    // The totals must agree with the lines logged by the workers: each "RESULT:" counts as OK,
    // invalid domains included, and each empty line as failed.
    EXPECT_THAT(Strings(lines.end() - 5, lines.end()),
                ElementsAre(main_thread + " ", main_thread + repeated("-", 26),
                            main_thread + "OK: " + std::to_string(count("RESULT:")),
                            main_thread + "Failed: " + std::to_string(count("URL is empty!")),
                            main_thread + "Releasing MORVIK internal modules..."));
    // Invalid domains are answered without asking the server, so they are subtracted from the
    // results.
    EXPECT_THAT(take_requests(paths::query), SizeIs(count("RESULT:") - count("' is invalid!")));
    // The ten workers share a single session.
    EXPECT_THAT(take_requests(paths::auth), SizeIs(1));
    // Which worker wrote last is open, but the file must hold one complete answer and not a
    // mixture.
    EXPECT_THAT(content_of(result_file), testing::AnyOf("Games, Download", "Malware"));
}

}  // namespace
