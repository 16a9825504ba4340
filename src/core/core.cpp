// Settings validation, start and stop.
#include "core/core.h"

#include <morvik/codes.h>

#include <algorithm>

#include "support/cst.h"
#include "support/fs.h"
#include "support/log.h"
#include "support/text.h"

namespace morvik::core {
namespace {

constexpr std::size_t api_key_length = 32;
constexpr std::size_t max_product_length = 40;
constexpr std::size_t max_version_length = 20;
constexpr std::size_t language_length = 2;
constexpr std::size_t max_platform_length = 255;

// Both bounds are inclusive. Equal bounds demand an exact length, as for the API key, and a
// minimum of 1 refuses an empty value.
bool fits(const std::string& value, std::size_t min_length, std::size_t max_length, std::string_view allowed) {
    return value.size() >= min_length && value.size() <= max_length && text::consists_of(value, allowed);
}

bool is_server_url(const std::string& url) {
    return text::starts_with(url, "https://") && text::consists_of(url, cst::letters_digits_and(":/.-"));
}

// Each 'x' in the shape stands for one hexadecimal digit and each '-' for itself. Given both ends
// of both ranges, std::equal also refuses a text that is shorter or longer than the shape.
bool is_uuid(const std::string& guid) {
    constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    return std::equal(guid.begin(), guid.end(), shape.begin(), shape.end(), [](char c, char wanted) {
        return wanted == '-' ? c == '-' : cst::hex_chars.find(c) != std::string::npos;
    });
}

// Accepts "1.0.2" but refuses ".1", "1." and "1..2". The length check must stay first: it stops an
// empty text before front() and back(), which need at least one character.
bool is_version(const std::string& version) {
    return fits(version, 1, max_version_length, std::string(cst::num_chars) + ".") && version.front() != '.' &&
           version.back() != '.' && version.find("..") == std::string::npos;
}

// Passes the condition through, so that checks can be chained with &&. The chain stops at the
// first failure, and only that complaint is logged.
bool require(bool holds, const char* complaint) {
    if (!holds) MORVIK_LOG(ERROR) << complaint;
    return holds;
}

}  // namespace

bool Core::init_data_is_valid(const MORVIK_init_data& settings) const {
    if (!require(is_server_url(settings.morvik_server), "Invalid MORVIK server!")) return false;
    if (settings.use_qx_service) return true;

    const std::string product_chars = cst::letters_digits_and("()-_.&");
    const std::string_view lowercase = cst::alpha_chars_lower;
    return require(fs::path_is_absolute(settings.cert_path), "Invalid certificate path!") &&
           require(fits(settings.api_key, api_key_length, api_key_length, cst::hex_chars), "Invalid API key!") &&
           require(is_uuid(settings.user_guid), "Invalid user UUID!") &&
           require(fits(settings.product, 1, max_product_length, product_chars), "Invalid product name!") &&
           require(is_version(settings.product_version), "Invalid product version!") &&
           require(fits(settings.language, language_length, language_length, lowercase), "Invalid language!") &&
           require(fits(settings.platform, 1, max_platform_length, lowercase), "Invalid platform!") &&
           require(settings.conn_timeout <= max_timeout_ms, "Invalid connection timeout!") &&
           require(settings.data_timeout <= max_timeout_ms, "Invalid data timeout!");
}

// Nothing starts until the settings have passed. The protocol comes before the categories because
// their first download goes through it. An early return does not undo the modules already started;
// that takes a call of release.
int Core::initialize(const MORVIK_init_data& settings) {
    if (!init_data_is_valid(settings)) return codes::invalid_argument;
    MORVIK_LOG(INFO) << "Initializing MORVIK internal modules...";
    if (const int code = protocol->initialize(settings); code != codes::ok) return code;

    // A qx category list with nothing new does not hold up the modules after it. Any other 3 is the transport's
    // failure.
    int code = categories.initialize(settings);
    if (code != codes::ok && !(settings.use_qx_service && code == codes::version_unchanged)) return code;

    // The last module started gives the result.
    if (settings.use_filter_lists) {
        code = lists_filter.initialize(settings);
        if (code != codes::ok) return code;
    }
    return settings.use_cache ? cache.initialize() : code;
}

// Stops the modules in the reverse order of their start, so the protocol outlasts the modules that
// download through it. It also serves after a partial start: a cache or category list that never
// started ignores its release.
void Core::release() {
    MORVIK_LOG(INFO) << "Releasing MORVIK internal modules...";
    cache.release();
    lists_filter.release();
    categories.release();
    protocol->release();
}

// A cache that is not running ignores the new capacity, and the result is codes::ok then too.
int Core::set_cache_size(unsigned long size) {
    cache.set_cache_size(size);
    return codes::ok;
}

}  // namespace morvik::core
