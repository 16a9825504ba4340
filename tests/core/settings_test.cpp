/*
 * Drives the settings validator and reads its verdict from the log, where a refusal leaves a
 * single line. A table gives bad and good values for the fields in the order the validator looks
 * at them. A good value stays in place when the loop moves on, so the first complaint passes from
 * field to field until the two timeouts are left. The last test shows that with use_qx_service set
 * a server address is enough.
 */
#include "core/core.h"
#include "fixtures/logged.h"

namespace {

using namespace fixtures;
using morvik::MORVIK_init_data;

class Settings : public Logged {
protected:
    // The complaint about the settings; empty when they pass.
    std::string verdict() {
        const bool valid = core.init_data_is_valid(settings);
        const Strings lines = take_log();
        EXPECT_THAT(lines, SizeIs(valid ? 0 : 1));
        return lines.empty() ? "" : lines.front();
    }

    const morvik::core::Core core{};
    MORVIK_init_data settings;
};

TEST_F(Settings, are_checked_field_by_field_in_order) {
    struct Rule {
        std::string MORVIK_init_data::*field;
        std::string complaint;
        Strings bad;
        Strings good;
    };
    // Capital F and the text "7-8" occur once each here, so a replacement in the table spoils a
    // single place. Turning "7-8" into "78-" keeps the 36 characters and the four hyphens but
    // moves one of them.
    const std::string guid = "01234567-89ab-cdef-0123-456789ABCDEF";
    const std::vector<Rule> rules = {
        {&MORVIK_init_data::morvik_server,
         "MORVIK server",
         {"", "http://a.b", "HTTPS://a.b", "https://a_b.c", "https://a.b/?q"},
         {"https://A-1.b:8443/v1"}},
        {&MORVIK_init_data::cert_path, "certificate path", {"", "./ca.crt"}, {"/ca.crt"}},
        {&MORVIK_init_data::api_key,
         "API key",
         {repeated("a", 31), repeated("a", 33), repeated("g", 32)},
         {repeated("aF09", 8)}},
        {&MORVIK_init_data::user_guid,
         "user UUID",
         {"", repeated("a", 36), guid + "0", replaced(guid, "7-8", "78-"), replaced(guid, "F", "-"),
          replaced(guid, "F", "G")},
         {guid}},
        {&MORVIK_init_data::product, "product name", {"", "a b", repeated("a", 41)}, {"Az9()-_.&", repeated("a", 40)}},
        {&MORVIK_init_data::product_version,
         "product version",
         {"", ".1", "1.", "1..2", "1a", repeated("1", 21)},
         {"2.1.0", repeated("1", 20)}},
        {&MORVIK_init_data::language, "language", {"e", "EN", "eng"}, {"en"}},
        {&MORVIK_init_data::platform, "platform", {"", "Linux", repeated("a", 256)}, {"a", repeated("a", 255)}},
    };

    // Every later field is still bad while one is tried, so this shows the order too.
    settings.conn_timeout = settings.data_timeout = 3'600'001;
    // A good value need not make the settings pass, only move the complaint on, hence EXPECT_NE.
    // The rows must keep the validator's order, or an earlier bad field would hide the one being
    // tried.
    for (const Rule& rule : rules) {
        const std::string line = "ERROR Invalid " + rule.complaint + "!";
        for (const std::string& value : rule.bad) {
            settings.*rule.field = value;
            EXPECT_EQ(verdict(), line) << value;
        }
        for (const std::string& value : rule.good) {
            settings.*rule.field = value;
            EXPECT_NE(verdict(), line) << value;
        }
    }
    EXPECT_EQ(verdict(), "ERROR Invalid connection timeout!");
    // The limit of 3,600,000 is itself accepted. The data timeout still holds 3,600,001 from
    // before the loop, so its complaint comes next.
    settings.conn_timeout = 3'600'000;
    EXPECT_EQ(verdict(), "ERROR Invalid data timeout!");
    settings.data_timeout = 0;
    EXPECT_EQ(verdict(), "");
}

TEST_F(Settings, of_the_qx_service_need_only_a_server) {
    settings.use_qx_service = true;
    EXPECT_EQ(verdict(), "ERROR Invalid MORVIK server!");
    settings.morvik_server = "https://a.b";
    EXPECT_EQ(verdict(), "");
}

}  // namespace
