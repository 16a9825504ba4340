/*
 * Holds the JSON reader and writer to fixed sample texts, with no network involved. The fixture
 * has two tables, one of writers with the exact text they must give and one of readers with a text
 * they accept. General tests run over whole tables to try memory shortage, cut texts and spoilt
 * members; the later ones swap a piece of one sample to pin down clamping, partial results and log
 * lines. Readers fill the fixture's records and several of them append, so a test resets a record
 * where earlier content would count.
 */
#include <cjson/cJSON.h>

#include "fixtures/logged.h"
#include "fixtures/system.h"
#include "proto/json_formatter.h"
#include "support/crypto.h"

namespace {

using namespace fixtures;
using namespace morvik;
using proto::Protocol_cache_data;

const std::string not_json = "ERROR Failed to prepare JSON parser";
const std::string bad_format = "ERROR Failed to deserialize response. Possible bad data or format";
const std::string bad_qx_format = "ERROR Failed to deserialize qx response. Possible bad data or format";

// The tests alter these samples by searching for pieces such as "60", "3,5" or "[]". A new value
// that contains one of these pieces can change what such a replacement hits.
const std::string query_answer = R"({"cmv":7,"cache":{"a.com":{"ttl":60,"c":[3,5]}},"categories":[[3,5],[]]})";
const std::string categories_answer = R"({"cmv":7,"categories":{"12":{"name":"N","description":"D"}}})";
const std::string lists_answer = R"({"exceptions":{"version":2,"md5":"e","data":[]},)"
                                 R"("whitelist":{"version":5,"md5":"w","data":["*","5 a.com"]}})";
const std::string entry = R"({"url":"a.com","category":[3,5],"ttl":60})";
const std::string qx_query_answer = R"({"code":0,"result":{"urlCategoryList":[)" + entry + "]}}";
const std::string qx_categories_answer =
    R"({"code":0,"result":{"version":7,"categoryInfoList":[{"num":12,"name":"N","description":"D"}]}})";
const std::string qx_page = R"({"code":0,"result":{"version":5,"list":[)" + entry +
                            R"(],"paginator":{"page":1,"size":2,"pageSize":3,"hasNext":true,"total":4}}})";
const std::string cache_list = R"({"result":{"version":5,"urlWhiteList":[)" + entry + "]}}";

// Tabs and line breaks are those of cJSON's formatted output and are compared byte for byte, so
// the layout must not be tidied. The data timeout is the largest 32-bit value, and the update time
// needs more than 32 bits.
const std::string session_text = R"({
	"init_data":	{
		"morvik_server":	"https://s",
		"cert_path":	"/c",
		"skip_cert_validation":	true,
		"api_key":	"k",
		"user_guid":	"g",
		"product":	"p",
		"product_version":	"v",
		"language":	"l",
		"platform":	"f",
		"conn_timeout":	1000,
		"data_timeout":	4294967295,
		"use_qx_service":	false
	},
	"session_id":	"id",
	"categories_json":	"QQ==",
	"filter_lists_json":	"Qg==",
	"filter_lists_update_time":	1798290838123
})";

// The digest is taken over the categories text, a fixed middle part and the filter list text, in
// this order.
const std::string check_value = crypto::MD5("QQ==|morvik:categories|morvik:filter-listsQg==");
// The key, user, product, language and platform are absent although sample_session() sets them;
// this form does not store them.
const std::string qx_session_text = R"({
	"init_data":	{
		"morvik_server":	"https://s",
		"cert_path":	"/c",
		"skip_cert_validation":	true,
		"conn_timeout":	1000,
		"data_timeout":	4294967295,
		"use_qx_service":	false
	},
	"session_id":	"id",
	"categories_json":	"QQ==",
	"filter_lists_json":	"Qg==",
	"filter_lists_update_time":	1798290838123,
	"MD5":	")" + check_value + "\"\n}";

Protocol_cache_data sample_session() {
    // The values go by position. Of the three true values one is written, as skip_cert_validation;
    // the other two appear in neither session text.
    Protocol_cache_data session(
        {"https://s", "/c", true, true, true, "k", "g", "p", "v", "l", "f", 1000, 4294967295, false});
    session.session_id = "id";
    session.categories_json = "QQ==";
    session.filter_lists_json = "Qg==";
    session.filter_lists_update_time = 1798290838123;
    return session;
}

// Every test gets its own tables, whose lambdas refer to the records of the same fixture object. A
// new writer or reader added to a table is covered by the general tests without further code.
class Json : public Logged {
protected:
    using Text = const std::string&;
    struct Writer {
        std::function<int(std::string&)> write;
        std::string text;
    };
    // The complaint is the line logged for text that parses but has the wrong shape; text that
    // does not parse gives not_json for every reader.
    struct Reader {
        std::function<int(Text)> read;
        std::string good_text;
        std::string complaint = bad_format;
    };

    const proto::JSON_formatter json{};
    std::string session_id;
    URL_queries_response_data urls;
    Categories_data categories;
    Filter_lists_data lists;
    URL_queries_paginator_response_data paging;
    Protocol_cache_data session;

    const std::vector<Writer> writers = {
        {[&](auto& out) {
             return json.serialize_auth_request({"s", "k", "g", "p", "v", "l", "f"}, out);
         },
         R"({"key":"k","user_guid":"g","metadata":{"product":"p","product_version":"v","lang":"l","platform":"f"}})"},
        {[&](auto& out) {
             return json.serialize_queries_request({"a.com", "\"\\ü"}, out);
         },
         R"({"urls":["a.com","\"\\ü"]})"},
        {[&](auto& out) { return json.serialize_queries_request({}, out); }, R"({"urls":[]})"},
        {[&](auto& out) {
             return json.qx_serialize_queries_request({"a.b.c", "b.c"}, out);
         },
         R"({"urlList":["a.b.c","b.c"]})"},
        {[&](auto& out) { return json.qx_serialize_query_whitelist_categories_request(out, -1, 4294967295, 1000); },
         R"({"version":-1,"paginator":{"page":4294967295,"pageSize":1000}})"},
        {[&](auto& out) { return json.serialize_protocol_cache(sample_session(), out); }, session_text},
        {[&](auto& out) { return json.qx_serialize_protocol_cache(sample_session(), out); }, qx_session_text},
        {[&](auto& out) {
             return json.qx_serialize_cache_filter_lists({5, {}, {}}, out);
         },
         replaced(cache_list, entry, "")},
        {[&](auto& out) {
             return json.qx_serialize_cache_filter_lists({5, {}, {{"a.com", {3, 5}, 60}, {"b", {}, 0}}}, out);
         },
         replaced(cache_list, entry, entry + R"(,{"url":"b","category":[],"ttl":0})")},
    };

    // A qx list whose version is already held is refused, and the tests call these readers
    // repeatedly. So the category reader clears its record on each call, and the whitelist reader
    // states 0 as the version held.
    const std::vector<Reader> readers = {
        {[&](Text text) { return json.deserialize_auth_response(text, session_id); }, R"({"session":"id"})"},
        {[&](Text text) { return json.deserialize_queries_response(text, urls); }, query_answer},
        {[&](Text text) { return json.deserialize_categ_list_response(text, categories); }, categories_answer},
        {[&](Text text) { return json.deserialize_filters_list_response(text, lists); }, lists_answer},
        {[&](Text text) { return json.qx_deserialize_queries_response(text, urls); }, qx_query_answer},
        {[&](Text text) { return json.qx_deserialize_categ_list_response(text, categories = {}); },
         qx_categories_answer, bad_qx_format},
        {[&](Text text) { return json.qx_deserialize_whitelist_categories_response(text, urls, paging, 0); }, qx_page},
        {[&](Text text) { return json.deserialize_protocol_cache(text, session); }, session_text},
        {[&](Text text) { return json.qx_deserialize_protocol_cache(text, session); }, qx_session_text},
        {[&](Text text) { return json.qx_deserialize_cache_filter_lists(urls, text); }, cache_list},
    };
};

TEST_F(Json, every_text_is_written_byte_for_byte) {
    for (const Writer& writer : writers) {
        // The earlier content shows that a writer replaces its output and does not append to it.
        std::string text = "earlier";
        EXPECT_EQ(writer.write(text), 0);
        EXPECT_EQ(text, writer.text);
    }
}

TEST_F(Json, a_writer_out_of_memory_at_any_point_says_so_and_leaves_its_text) {
    // Static because cJSON takes plain function pointers: a lambda that captured a local could not
    // be converted to one.
    static Fault allocation;
    // With an allocator of its own in place cJSON does without realloc, so the growth of its print
    // buffer passes through this hook too.
    cJSON_Hooks hooks = {[](std::size_t size) { return allocation.strikes() ? nullptr : std::malloc(size); },
                         std::free};
    cJSON_InitHooks(&hooks);
    for (const Writer& writer : writers) {
        const bool is_list = writer.text.find("urlWhiteList") != std::string::npos;
        for (int allowed = 0;; ++allowed) {
            std::string text = "earlier";
            allocation.strike_after(allowed);
            const int code = writer.write(text);
            // The round lets `allowed` allocations succeed and fails the next. A fault still
            // pending means that the writer finished without reaching it, so every point of
            // failure has been tried.
            if (allocation.is_pending()) break;

            const char* line =
                is_list ? "ERROR Failed to generate Cache string!" : "ERROR Failed to generate Json request";
            // Failing the very first allocation gives code 4, except for the cache list, which
            // gives 6 there as well. Any later failure gives 6.
            EXPECT_EQ(code, allowed == 0 && !is_list ? 4 : 6) << writer.text << allowed;
            EXPECT_THAT(take_log(), ElementsAre(allowed == 0 ? "ERROR Failed to prepare JSON generator" : line));
            EXPECT_EQ(text, "earlier");
        }
    }
    // The hooks are global to cJSON, so without this reset the later tests would allocate through
    // the fault as well.
    cJSON_InitHooks(nullptr);
}

TEST_F(Json, every_reader_refuses_what_is_not_its_object) {
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.good_text);
        // An empty text, a byte that can begin no JSON value, and the sample without its closing
        // brace: all three fail in the parser.
        for (const std::string& text : {""s, "\xFF"s, reader.good_text.substr(0, reader.good_text.size() - 1)}) {
            EXPECT_EQ(reader.read(text), 6);
            EXPECT_THAT(take_log(), ElementsAre(not_json));
        }
        // These parse, but the expected object is empty, null or wrapped in an array, so it is the
        // reader that refuses them.
        for (const std::string& text : {"{}"s, "null"s, "[" + reader.good_text + "]"}) {
            EXPECT_EQ(reader.read(text), 6);
            EXPECT_THAT(take_log(), ElementsAre(reader.complaint));
        }
        // Parsing stops at the end of the first value, so what follows it does no harm.
        EXPECT_EQ(reader.read(reader.good_text + " trailing"), 0);
        EXPECT_THAT(take_errors(), IsEmpty());
    }
}

TEST_F(Json, every_required_member_is_checked_for_its_type) {
    for (const Reader& reader : readers) {
        const std::string& good = reader.good_text;
        for (auto colon = good.find("\":"); colon != std::string::npos; colon = good.find("\":", colon + 1)) {
            // The first member of a name counts, so one of the same name put before it spoils it.
            const std::size_t start = good.rfind('"', colon - 1);
            // In {"cmv":7 the search finds the closing quote at 5 and the opening one at 1, so the
            // key is the 6 characters from 1, "cmv": with its colon. Inserting it with null in
            // front gives {"cmv":null,"cmv":7.
            const std::string key = good.substr(start, colon + 2 - start);
            const bool optional = key == "\"c\":" || key == "\"hasNext\":";
            EXPECT_EQ(reader.read(std::string(good).insert(start, key + "null,")), optional ? 0 : 6) << key << good;
            EXPECT_EQ(take_errors(), optional ? Strings{} : Strings{reader.complaint});
        }
    }
}

TEST_F(Json, an_answer_nested_to_the_limit_is_read_on_a_small_stack) {
    on_threads(1, [&](int) {
        // Each repetition opens an object and an array: 2 * 499 levels, one for the innermost
        // array and one for the outer object make 1000, cJSON's default nesting limit.
        const std::string deep = repeated(R"({"a":[)", 499) + "[1]" + repeated("]}", 499);
        // The name in capitals is found as well, since cJSON's plain lookup ignores case.
        EXPECT_EQ(json.deserialize_auth_response(R"({"x":)" + deep + R"(,"SESSION":"id"})", session_id), 0);
        EXPECT_EQ(session_id, "id");
        EXPECT_EQ(json.deserialize_auth_response(repeated("[", 100'000), session_id), 6);
    });
}

TEST_F(Json, query_answers_of_both_services_add_to_the_record) {
    EXPECT_EQ(json.deserialize_queries_response(query_answer, urls), 0);
    // The record is deliberately not cleared. The second answer is added behind the first, and
    // version 7 stays because a qx query answer carries none. A category of 2.9 is cut to 2 and
    // 1e20 stops at INT_MAX.
    EXPECT_EQ(json.qx_deserialize_queries_response(replaced(qx_query_answer, "3,5", "2.9,1e20"), urls), 0);
    EXPECT_EQ(urls.version, 7);
    EXPECT_THAT(urls.categories, ElementsAre(Numbers{3, 5}, Numbers{}, Numbers{2, INT_MAX}));
    EXPECT_THAT(urls.cache_data, ElementsAre(testing::FieldsAre("a.com", Numbers{3, 5}, 60),
                                             testing::FieldsAre("a.com", Numbers{2, INT_MAX}, 60)));
}

TEST_F(Json, a_time_to_live_is_clamped_and_never_wraps) {
    const std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> cases = {
        {"3600.9", 3600, 3600}, {"-1", 0, 0}, {"3e9", 3'000'000'000, INT_MAX}, {"1e30", UINT64_MAX, INT_MAX}};
    for (const auto& [sent, morvik_ttl, qx_ttl] : cases) {
        urls = {};
        json.deserialize_queries_response(replaced(query_answer, "60", sent), urls);
        json.qx_deserialize_queries_response(replaced(qx_query_answer, "60", sent), urls);
        json.qx_deserialize_cache_filter_lists(urls, replaced(cache_list, "60", sent));
        const auto ttl = [](std::uint64_t value) { return testing::Field(&URL_cache_data::ttl, value); };
        EXPECT_THAT(urls.cache_data, ElementsAre(ttl(morvik_ttl), ttl(qx_ttl), ttl(qx_ttl))) << sent;
    }
}

TEST_F(Json, category_keys_are_read_like_atoi_and_a_bad_member_spares_the_others) {
    const auto member = [](Text key) { return "\"" + key + R"(":{"name":")" + key + R"(","description":"D"},)"; };
    // "x" has no digits and counts as 0, "7abc" as 7. "5" and "05" are the same key, and the later
    // one replaces the name. "9" lacks its members, which makes the result 6, yet the entries
    // after it are still stored.
    const std::string members = member("x") + member("7abc") + R"("9":{},)" + member("5") + member("05");
    EXPECT_EQ(
        json.deserialize_categ_list_response(replaced(categories_answer, "\"12\"", members + "\"12\""), categories), 6);
    const auto named = [](int num, const char* name) { return testing::Pair(num, testing::FieldsAre(name, "D")); };
    EXPECT_THAT(categories.categories, ElementsAre(named(0, "x"), named(5, "05"), named(7, "7abc"), named(12, "N")));
}

TEST_F(Json, a_wrong_element_fails_the_answer) {
    EXPECT_EQ(json.deserialize_queries_response(replaced(query_answer, "3,5", "3,\"5\""), urls), 6);
    EXPECT_EQ(json.deserialize_queries_response(replaced(query_answer, "[]", "[true]"), urls), 6);
    EXPECT_EQ(json.deserialize_filters_list_response(replaced(lists_answer, "\"*\",", "\"*\",1,"), lists), 6);
    // The list now holds "*", 1 and "5 a.com". The number is left out and the text after it is
    // still read, so the record is filled although the call fails.
    EXPECT_THAT(lists.whitelist.data, ElementsAre("*", "5 a.com"));
    EXPECT_THAT(take_log(), ElementsAre(bad_format, bad_format, bad_format));

    // A bad entry is passed over; a bad category number ends the reading, without a line.
    const std::string entries = "1," + entry + "," + replaced(entry, "3,5", "\"3\"") + "," + entry;
    // Of the four entries the 1 is skipped and the first good one stored. The text "3" as a
    // category then stops the reading, so the last good entry is not reached and the size is 1.
    EXPECT_EQ(json.qx_deserialize_queries_response(replaced(qx_query_answer, entry, entries), urls = {}), 6);
    EXPECT_THAT(urls.cache_data, SizeIs(1));
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST_F(Json, the_qx_code_counts_only_beside_a_result) {
    // -5007 becomes 105 and -5002 becomes 119 only where a result is present. Without one, or with
    // the sign missing, the code is the general 6. A message that is no string is logged as NULL.
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {R"({"code":-5007,"message":"old","result":{}})", 105, "-5007, message: old"},
        {R"({"code":-5002,"message":1,"result":{}})", 119, "-5002, message: NULL"},
        {R"({"code":5007,"result":{}})", 6, "5007, message: NULL"},
        {R"({"code":-5007})", 6, "-5007, message: NULL"},
    };
    for (const auto& [answer, code, line] : cases) {
        EXPECT_EQ(json.qx_deserialize_queries_response(answer, urls), code);
        EXPECT_THAT(take_log(), ElementsAre("ERROR qx server categ_list request return " + line, bad_format));
    }
}

TEST_F(Json, a_qx_list_of_the_version_held_is_not_read) {
    // The category reader compares with the version in its record, the whitelist reader with its
    // last argument. Code 3 therefore means that nothing is new, and no line is logged.
    categories.version = 7;
    EXPECT_EQ(json.qx_deserialize_categ_list_response(qx_categories_answer, categories), 3);
    EXPECT_EQ(json.qx_deserialize_whitelist_categories_response(qx_page, urls, paging, 5), 3);
    EXPECT_THAT(categories.categories, IsEmpty());
    EXPECT_THAT(urls.cache_data, IsEmpty());
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST_F(Json, the_paging_record_is_set_whole_or_not_at_all) {
    const auto read = [&](Text page) {
        return json.qx_deserialize_whitelist_categories_response(page, urls, paging, 0);
    };
    EXPECT_EQ(read(qx_page), 0);
    // With "total" renamed the last number is missing. Page 9 was readable but must not reach the
    // record, which still shows page 1 from the call before.
    EXPECT_EQ(read(replaced(replaced(qx_page, "total", "sum"), "\"page\":1", "\"page\":9")), 6);
    EXPECT_THAT(paging, testing::FieldsAre(1, 2, 3, true, 4));
    // A page of -1 wraps to the largest 32-bit value and is not refused. hasNext as a string
    // counts as false, not as an error.
    EXPECT_EQ(read(replaced(replaced(qx_page, "true", "\"true\""), "\"page\":1", "\"page\":-1")), 0);
    EXPECT_THAT(paging, testing::FieldsAre(UINT32_MAX, 2, 3, false, 4));
}

TEST_F(Json, a_session_file_is_read_back_whole_with_its_numbers_clamped) {
    std::string text;
    ASSERT_EQ(json.deserialize_protocol_cache(session_text, session), 0);
    ASSERT_EQ(json.serialize_protocol_cache(session, text), 0);
    EXPECT_EQ(text, session_text);

    // Unlike the page number above, a negative timeout becomes 0; too large a one stops at the
    // 32-bit maximum, and a fraction is cut off.
    for (const auto& [stored, read] : {std::pair{"2500.9", 2500U}, {"-1", 0U}, {"1e10", UINT32_MAX}}) {
        EXPECT_EQ(json.deserialize_protocol_cache(replaced(session_text, "1000", stored), session), 0);
        EXPECT_EQ(session.init_data.conn_timeout, read);
    }
}

TEST_F(Json, the_qx_check_value_covers_the_lists_only) {
    // The session id lies outside the digest, so a changed one is read without complaint. Changing
    // either list makes the digest differ and the file is refused.
    EXPECT_EQ(json.qx_deserialize_protocol_cache(replaced(qx_session_text, "\"id\"", "\"other\""), session), 0);
    EXPECT_THAT(take_log(), ElementsAre("DEBUG File MD5 check passed!"));
    for (const char* list : {"QQ==", "Qg=="}) {
        EXPECT_EQ(json.qx_deserialize_protocol_cache(replaced(qx_session_text, list, "Qw=="), session), 6);
        const std::string line = "ERROR File MD5 check failed! Read form file:" + check_value + " Calcuated:";
        EXPECT_THAT(take_log(), ElementsAre(StartsWith(line), bad_format));
    }
}

TEST_F(Json, a_session_fits_while_the_settings_of_its_service_are_the_same) {
    // A stored value, another one, and whether the session still fits the MORVIK and the qx service.
    const std::vector<std::tuple<std::string, std::string, bool, bool>> changes = {
        {"https://s", "https://t", false, false},
        {"/c", "/d", false, false},
        {"true", "false", false, false},
        {"1000", "1001", false, false},
        {"4294967295", "1", false, false},
        {"\"k\"", "\"x\"", false, true},
        {"\"g\"", "\"x\"", false, true},
        {"\"p\"", "\"x\"", false, true},
        {"\"v\"", "\"x\"", false, true},
        {"\"l\"", "\"x\"", false, true},
        {"\"f\"", "\"x\"", false, true},
        {"\"id\"", "\"x\"", true, true},
        {"QQ==", "", true, true},
    };
    for (const auto& [from, to, fits_morvik, fits_qx] : changes) {
        // Made anew for each row, because the flag set further down would otherwise carry over
        // into the next comparison.
        Protocol_cache_data wanted = sample_session();
        ASSERT_EQ(json.deserialize_protocol_cache(replaced(session_text, from, to), session), 0);
        EXPECT_EQ(session == wanted, fits_morvik) << from;
        // With the flag set on one side the two belong to different services and must not match,
        // whatever else is equal. Once both have it, the key, user, product, version, language and
        // platform no longer count. The session id and the stored lists count for neither service.
        wanted.init_data.use_qx_service = true;
        EXPECT_FALSE(session == wanted);
        session.init_data.use_qx_service = true;
        EXPECT_EQ(session == wanted, fits_qx) << from;
    }
}

}  // namespace
