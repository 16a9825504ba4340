/*
 * Checks the Base64, MD5 and Punycode helpers against published vectors and against malformed
 * input. Base64 and Punycode vectors are run in both directions through a single output string, so
 * a call that appended instead of replacing would show up in the next comparison. The two families
 * treat failure differently: Base64 empties its output, whereas Punycode leaves the previous
 * content in place.
 */
#include "fixtures/logged.h"
#include "support/base64.h"
#include "support/crypto.h"
#include "support/punycode.h"

namespace {

using namespace fixtures;
using namespace morvik;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Passes the length along with the pointer, so zero bytes inside the string are encoded like the
// others.
bool encode(const std::string& bytes, std::string& out) {
    return base64::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
}

TEST(Base64, agrees_with_rfc_4648_in_both_directions) {
    // One, two and three bytes cover both padding lengths and none. The binary vector reaches the
    // last two characters of the alphabet: FB FF 00 splits into the six-bit values 62, 63, 60, 0,
    // giving "+/8A", and the remaining 80 gives "gA==". Its s suffix keeps the zero byte, at which
    // a plain literal would be cut.
    const Pairs vectors = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\0\x80"s, "+/8AgA=="},
        {repeated("foo", 100), repeated("Zm9v", 100)},
    };
    std::string out = "earlier";
    for (const auto& [bytes, text] : vectors) {
        EXPECT_TRUE(encode(bytes, out));
        EXPECT_EQ(out, text);
        EXPECT_TRUE(base64::decode(text, out));
        EXPECT_EQ(out, bytes);
    }
}

TEST(Base64, decoding_stops_at_the_first_foreign_character) {
    // Stopping early still counts as success. "Zm9vYg" gives four bytes without its padding, but
    // in "Zm9vY" the fifth character carries six bits, too few for a byte, and is dropped. The '-'
    // and '_' of the URL-safe alphabet are foreign here.
    const Pairs cases = {{"Zm9vYg", "foob"}, {"Zm9vY", "foo"},  {"Zm9v YmFy", "foo"},
                         {"=Zm9v", ""},      {"Zm9v-_", "foo"}, {"Zm9v\xC3Zm9v", "foo"}};
    std::vector<unsigned char> out;
    for (const auto& [text, bytes] : cases) {
        EXPECT_TRUE(base64::decode(text, out));
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes) << text;
    }
    EXPECT_TRUE(base64::is_base64('+'));
    // Padding is not part of the alphabet, so it ends decoding as a foreign character does.
    EXPECT_FALSE(base64::is_base64('='));
}

TEST(Base64, empty_input_fails_and_empties_the_output) {
    std::string encoded = "earlier";
    std::string decoded = "earlier";
    EXPECT_FALSE(encode("", encoded));
    EXPECT_FALSE(base64::encode(nullptr, 3, encoded));
    // Differs from "=Zm9v" above, which also decodes to nothing but succeeds: failure depends on
    // the input being empty, not the result.
    EXPECT_FALSE(base64::decode("", decoded));
    // The joined text is empty only if both outputs are.
    EXPECT_EQ(encoded + decoded, "");
}

TEST(MD5, agrees_with_rfc_1321_and_hashes_zero_bytes) {
    // The last vector is a single zero byte. Its digest differs from that of the empty text, so
    // the length comes from the string and not from a terminator.
    const Pairs vectors = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {repeated("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
        {"\0"s, "93b885adfe0da089cdf634904fd59f71"},
    };
    for (const auto& [text, digest] : vectors) EXPECT_EQ(crypto::MD5(text), digest);
}

TEST(Punycode, agrees_with_rfc_3492_in_both_directions) {
    // The codes are bare, without the "xn--" of host names. ASCII characters come first, followed
    // by a hyphen and the digits for the rest; text that is ASCII throughout keeps that hyphen at
    // the end, so "<-" becomes "<--".
    const Pairs samples = {
        {"ليهمابتكلموشعربي؟", "egbpdaj6bu4bxfgehfvwxn"},
        {"他们为什么不说中文", "ihqwcrb4cv8a8dqg056pqjye"},
        {"他們爲什麽不說中文", "ihqwctvzc91f659drss3x8bo0yb"},
        {"Pročprostěnemluvíčesky", "Proprostnemluvesky-uyb24dma41a"},
        {"למההםפשוטלאמדבריםעברית", "4dbcagdahymbxekheh6e0a7fei0b"},
        {"यहलोगहिन्दीक्योंनहींबोलसकतेहैं", "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
        {"なぜみんな日本語を話してくれないのか", "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {"세계의모든사람들이한국어를이해한다면얼마나좋을까",
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
        {"почемужеонинеговорятпорусски", "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
        {"PorquénopuedensimplementehablarenEspañol", "PorqunopuedensimplementehablarenEspaol-fmd56a"},
        {"TạisaohọkhôngthểchỉnóitiếngViệt", "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
        {"3年B組金八先生", "3B-ww4c5e180e575a65lsy2b"},
        {"安室奈美恵-with-SUPER-MONKEYS", "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"Hello-Another-Way-それぞれの場所", "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
        {"ひとつ屋根の下2", "2-u9tlzr9756bt3uc0v"},
        {"MajiでKoiする5秒前", "MajiKoi5-783gue6qz075azm5e"},
        {"パフィーdeルンバ", "de-jg4avhby1noc0d"},
        {"そのスピードで", "d9juau41awczczp"},
        {"-> $1.00 <-", "-> $1.00 <--"},
        // Beyond the RFC: the largest code point, and nothing.
        {"\U0010FFFF", "dn32g"},
        {"", ""},
    };
    std::string out;
    for (const auto& [text, code] : samples) {
        EXPECT_TRUE(punycode::encode(text, out));
        EXPECT_EQ(out, code);
        EXPECT_TRUE(punycode::decode(code, out));
        EXPECT_EQ(out, text);
    }
}

TEST(Punycode, bad_input_fails_and_leaves_the_output_alone) {
    std::string out = "earlier";
    // No digit, a cut number, a basic part that is not ASCII, overflows, and one past the largest code point.
    for (const char* label : {"-abc", "a_b", "\xC3", "bcher-kv", "\xC3\xBC-kva", "99999999999", "k0902716a", "en32g"}) {
        // "en32g" differs from the valid "dn32g" only in its first digit, 4 instead of 3, which is
        // enough to pass U+10FFFF.
        EXPECT_FALSE(punycode::decode(label, out)) << label;
        // The valid label "a." comes first, so a decoder that wrote its output label by label
        // would leave a trace in out.
        EXPECT_FALSE(punycode::decodeHostname("a.xn--"s + label, out)) << label;
    }
    // Malformed UTF-8: a stray continuation byte, a lead byte with nothing after it, one followed
    // by ASCII, a three-byte sequence cut after two, and a five-byte form.
    for (const char* label : {"\x80", "\xC3", "\xC3(", "\xE2\x82", "\xF8\x80\x80\x80"}) {
        EXPECT_FALSE(punycode::encodeHostname("a."s + label, out)) << label;
    }
    // The encoder has to step over (0x10FFFF - 0x80) * 4001 = 4,457,045,983 positions, more than
    // 32 bits can hold, so it must fail rather than wrap around.
    EXPECT_FALSE(punycode::encode(repeated("a", 4000) + "\U0010FFFF", out));
    EXPECT_EQ(out, "earlier");
}

TEST(Punycode, host_names_change_only_in_the_labels_that_need_it) {
    // Digits may be in upper case, but the prefix is recognised only in lower case, so
    // "XN--bcher-kva" stays as it is. Empty labels and the final dot survive, and a bare "xn--"
    // decodes to an empty label.
    const Pairs decodings = {
        {"www.xn--bcher-KVA.example.", "www.bücher.example."},
        {".a..XN--bcher-kva", ".a..XN--bcher-kva"},
        {"xn--.xn--abc-", ".abc"},
    };
    std::string out;
    for (const auto& [host, decoded] : decodings) {
        EXPECT_TRUE(punycode::decodeHostname(host, out));
        EXPECT_EQ(out, decoded);
    }
    EXPECT_TRUE(punycode::encodeHostname("www.bücher..example.", out));
    EXPECT_EQ(out, "www.xn--bcher-kva..example.");
}

}  // namespace
