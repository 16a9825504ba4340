// The one-letter names are those of RFC 3492, section 6, so that the two can be read side by side.
#include "support/punycode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "support/text.h"

namespace punycode {
namespace {

using std::uint32_t;

constexpr uint32_t base = 36;
constexpr uint32_t tMin = 1;
constexpr uint32_t tMax = 26;
constexpr uint32_t skew = 38;
constexpr uint32_t damp = 700;
constexpr uint32_t initialBias = 72;
constexpr uint32_t initialN = 0x80;
constexpr char delimiter = '-';
constexpr uint32_t maxInt = UINT32_MAX;
constexpr uint32_t maxCodePoint = 0x10FFFF;

constexpr std::string_view digitAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

constexpr auto digitValues = [] {
    std::array<std::int8_t, 256> table{};
    for (auto& value : table) value = -1;
    for (std::size_t d = 0; d < base; ++d) {
        table[static_cast<unsigned char>(digitAlphabet[d])] = static_cast<std::int8_t>(d);
    }
    for (std::size_t letter = 0; letter < 26; ++letter) table['A' + letter] = table['a' + letter];
    return table;
}();

bool hasNonAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char byte) { return byte >= initialN; });
}

uint32_t adaptBias(uint32_t delta, uint32_t numPoints, bool first) {
    delta /= first ? damp : 2;
    delta += delta / numPoints;
    uint32_t k = 0;
    for (; delta > (base - tMin) * tMax / 2; k += base) delta /= base - tMin;
    return k + (base - tMin + 1) * delta / (delta + skew);
}

uint32_t threshold(uint32_t k, uint32_t bias) {
    return k <= bias ? tMin : std::min(k - bias, tMax);
}

// Takes overlong forms and surrogates as they come.
bool readUtf8CodePoint(const char*& position, const char* end, uint32_t& codePoint) {
    const uint32_t lead = static_cast<unsigned char>(*position++);
    codePoint = lead;
    if (lead < 0x80) return true;
    if (lead < 0xC0 || lead >= 0xF8) return false;

    unsigned following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    for (codePoint &= 0x3FU >> following; following > 0; --following) {
        if (position == end) return false;
        const uint32_t byte = static_cast<unsigned char>(*position++);
        if ((byte & 0xC0) != 0x80) return false;
        codePoint = codePoint << 6 | (byte & 0x3F);
    }
    return true;
}

bool appendUtf8CodePoint(uint32_t codePoint, std::string& text) {
    if (codePoint > maxCodePoint) return false;

    constexpr std::array<uint32_t, 4> leadMarks = {0x00, 0xC0, 0xE0, 0xF0};
    unsigned following = codePoint < 0x80 ? 0 : codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    text += static_cast<char>(leadMarks[following] | codePoint >> 6 * following);
    while (following-- > 0) text += static_cast<char>(0x80 | (codePoint >> 6 * following & 0x3F));
    return true;
}

// Takes one variable-length number off the front of `digits` and adds it to `i`.
bool readNumber(std::string_view& digits, uint32_t bias, uint32_t& i) {
    for (uint32_t w = 1, k = base; !digits.empty(); k += base) {
        const std::int8_t value = digitValues[static_cast<unsigned char>(digits.front())];
        digits.remove_prefix(1);
        if (value < 0) return false;

        const uint32_t digit = static_cast<std::uint8_t>(value);
        if (digit > (maxInt - i) / w) return false;
        i += digit * w;

        const uint32_t t = threshold(k, bias);
        if (digit < t) return true;
        if (w > maxInt / (base - t)) return false;
        w *= base - t;
    }
    return false;
}

void appendNumber(uint32_t q, uint32_t bias, std::string& digits) {
    for (uint32_t k = base; q >= threshold(k, bias); k += base) {
        const uint32_t t = threshold(k, bias);
        digits += digitAlphabet[t + (q - t) % (base - t)];
        q = (q - t) / (base - t);
    }
    digits += digitAlphabet[q];
}

uint32_t smallestFrom(uint32_t n, const std::vector<uint32_t>& codePoints) {
    uint32_t smallest = maxInt;
    for (const uint32_t codePoint : codePoints) {
        if (codePoint >= n) smallest = std::min(smallest, codePoint);
    }
    return smallest;
}

// `convert` changes one label in place. Empty labels count as labels.
bool convertLabels(const std::string& input, std::string& output, bool (*convert)(std::string&)) {
    std::string result;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('.', start), input.size());
        std::string label = input.substr(start, end - start);
        if (!convert(label)) return false;
        if (start > 0) result += '.';
        result += label;
        start = end + 1;
    }
    output = std::move(result);
    return true;
}

}  // namespace

bool decode(const std::string& input, std::string& output) {
    std::string_view digits = input;
    std::vector<uint32_t> codePoints;
    if (const std::size_t last = input.rfind(delimiter); last != std::string::npos && last > 0) {
        const std::string_view basic = digits.substr(0, last);
        if (hasNonAscii(basic)) return false;
        codePoints.assign(basic.begin(), basic.end());
        digits.remove_prefix(last + 1);
    }

    for (uint32_t n = initialN, bias = initialBias, i = 0; !digits.empty(); ++i) {
        const uint32_t oldI = i;
        if (!readNumber(digits, bias, i)) return false;

        const auto places = static_cast<uint32_t>(codePoints.size() + 1);
        bias = adaptBias(i - oldI, places, oldI == 0);
        if (i / places > maxInt - n) return false;
        n += i / places;
        i %= places;
        codePoints.insert(codePoints.begin() + static_cast<std::ptrdiff_t>(i), n);
    }

    std::string text;
    for (const uint32_t codePoint : codePoints) {
        if (!appendUtf8CodePoint(codePoint, text)) return false;
    }
    output = std::move(text);
    return true;
}

bool encode(const std::string& input, std::string& output) {
    std::string text;
    std::vector<uint32_t> codePoints;
    for (const char *position = input.data(), *end = position + input.size(); position != end;) {
        uint32_t codePoint = 0;
        if (!readUtf8CodePoint(position, end, codePoint)) return false;
        if (codePoint < initialN) text += static_cast<char>(codePoint);
        codePoints.push_back(codePoint);
    }

    const auto b = static_cast<uint32_t>(text.size());
    if (b > 0) text += delimiter;

    for (uint32_t h = b, n = initialN, bias = initialBias, delta = 0; h < codePoints.size(); ++delta, ++n) {
        const uint32_t m = smallestFrom(n, codePoints);
        if (m - n > (maxInt - delta) / (h + 1)) return false;
        delta += (m - n) * (h + 1);
        n = m;

        for (const uint32_t codePoint : codePoints) {
            if (codePoint < n && delta++ == maxInt) return false;
            if (codePoint != n) continue;
            appendNumber(delta, bias, text);
            bias = adaptBias(delta, h + 1, h == b);
            delta = 0;
            ++h;
        }
    }
    output = std::move(text);
    return true;
}

bool decodeHostname(const std::string& input, std::string& output) {
    return convertLabels(input, output, [](std::string& label) {
        return !morvik::text::starts_with(label, labelPrefix) || decode(label.substr(labelPrefix.size()), label);
    });
}

bool encodeHostname(const std::string& input, std::string& output) {
    return convertLabels(input, output, [](std::string& label) {
        if (!hasNonAscii(label)) return true;
        if (!encode(label, label)) return false;
        label.insert(0, labelPrefix);
        return true;
    });
}

}  // namespace punycode
