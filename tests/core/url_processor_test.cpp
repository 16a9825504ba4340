/*
 * Exercises the domain helpers directly, with no client or service running. Lower-casing and
 * decoding change the string passed in, validation returns a bool, and splitting adds to a list
 * the caller owns.
 */
#include "core/url_processor.h"

#include "fixtures/logged.h"

namespace {

using namespace fixtures;

class Domains : public Logged {
protected:
    const morvik::core::URL_processor processor{};
};

TEST_F(Domains, are_lower_cased_in_ascii_only) {
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range that is one too wide would
    // show.
    std::string domain = "@AZ[.Ü.Com";
    processor.make_lowercase(domain);
    EXPECT_EQ(domain, "@az[.Ü.com");
}

TEST_F(Domains, are_valid_with_2_to_127_labels_of_allowed_characters) {
    // 126 times "a." and a last "a" make 127 labels. A trailing dot adds none, while "a." put in
    // front makes 128 and is refused.
    const std::string most = repeated("a.", 126) + "a";
    for (const std::string& domain : Strings{"a.b", "-a_.B-", "0.9.z.", repeated("a", 1000) + ".b", most, most + "."}) {
        EXPECT_TRUE(processor.domain_is_valid(domain)) << domain;
    }
    for (const std::string& domain : Strings{"", ".", "com", ".a.b", "a.", "a..b", "a.b..", "a b.c", "a.b/c", "a.b:80",
                                             "ü.de", "a.b\r", "a\0.b"s, "a." + most}) {
        EXPECT_FALSE(processor.domain_is_valid(domain)) << domain;
    }
}

TEST_F(Domains, are_decoded_only_when_they_begin_with_the_prefix) {
    const std::vector<std::tuple<std::string, bool, std::string, Strings>> cases = {
        {"xn--bcher-kva.xn--p1ai",
         true,
         "bücher.рф",
         {"INFO Domain 'xn--bcher-kva.xn--p1ai' was decoded to 'bücher.рф'"}},
        {"shop.xn--bcher-kva.de", true, "shop.xn--bcher-kva.de", {}},
        {"xn--bcher-kva.xn--_", false, "xn--bcher-kva.xn--_", {"ERROR Failed to decode domain 'xn--bcher-kva.xn--_'"}},
    };
    // A failed decoding leaves the domain as it was. An encoded label further along is no failure
    // either: the text stays and nothing is logged.
    for (auto [domain, succeeds, outcome, lines] : cases) {
        EXPECT_EQ(processor.punycode_to_utf8(domain), succeeds);
        EXPECT_EQ(domain, outcome);
        EXPECT_EQ(take_log(), lines);
    }
}

TEST_F(Domains, split_into_themselves_and_their_parents) {
    Strings candidates;
    // The list is not cleared between calls, so the four results stand in a row; the empty domain
    // adds nothing.
    for (const char* domain : {"a.bb.c", "", "x", "ü.e."}) processor.split_domain(domain, candidates);
    EXPECT_THAT(candidates, ElementsAre("a.bb.c", "bb.c", "c", "x", "ü.e.", "e."));
}

}  // namespace
