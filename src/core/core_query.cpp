// The road of a query: whitelist, cache, cloud, then names for the numbers.
#include <morvik/codes.h>

#include <algorithm>

#include "core/core.h"
#include "support/log.h"

namespace morvik::core {
namespace {

constexpr int no_category = 0;
constexpr std::size_t usual_label_count = 4;
constexpr const char* repaired_name = "Unknown & Autorepair";

int query_failed(const std::string& domain, int code) {
    MORVIK_LOG(ERROR) << "Query failed for URL '" << domain << "' with error code: " << code;
    return code;
}

// The last entry that says anything, else the first.
const URL_cache_data& deciding_entry(const std::vector<URL_cache_data>& entries) {
    const auto last = std::find_if(entries.rbegin(), entries.rend(), [](const URL_cache_data& entry) {
        return entry.categories != std::vector{no_category};
    });
    return last != entries.rend() ? *last : entries.front();
}

}  // namespace

int Core::query_url(const std::string& url, URL_encoding encoding, URL_info& info, bool use_qx_service) {
    if (url.empty()) {
        MORVIK_LOG(ERROR) << "URL is empty!";
        return codes::invalid_argument;
    }
    if (encoding == URL_encoding::UTF8) {
        MORVIK_LOG(ERROR) << "UTF8 encoding not supported at the moment";
        return codes::unsupported_encoding;
    }

    std::vector<std::string> candidates;
    if (!find_candidates(url, candidates)) {
        MORVIK_LOG(WARNING) << "Domain '" << url << "' is invalid!";
        info.domain = url;
        fill_content_classification_data({no_category}, info.categories);
        return codes::ok;
    }

    std::vector<int> numbers;
    if (!lists_filter.get_whitelist_categories(candidates, numbers, info.domain) &&
        !cache.get_items(candidates, numbers, info.domain)) {
        const int code =
            use_qx_service ? qx_query_url_process(candidates, numbers) : query_url_process(candidates.front(), numbers);
        if (code != codes::ok) return code;
        info.domain = url;
    }

    // Naming comes first because it nearly always succeeds: a local hit then searches the category list only once.
    if (!fill_content_classification_data(numbers, info.categories)) {
        repair_categories(numbers);
        info.categories.clear();
        fill_content_classification_data(numbers, info.categories);
    }
    return codes::ok;
}

// The domain and its parents without the top label, longest first. False when the text is no domain.
bool Core::find_candidates(const std::string& url, std::vector<std::string>& candidates) const {
    std::string domain = url;
    url_processor.make_lowercase(domain);
    if (!url_processor.domain_is_valid(domain) || !url_processor.punycode_to_utf8(domain)) return false;

    candidates.reserve(usual_label_count);
    url_processor.split_domain(std::move(domain), candidates);
    if (candidates.size() < 2) return false;  // a label can decode to nothing
    candidates.pop_back();
    return true;
}

int Core::query_url_process(const std::string& domain, std::vector<int>& numbers) {
    URL_queries_response_data answer;
    if (const int code = protocol->query_urls({domain}, answer); code != codes::ok) return query_failed(domain, code);
    if (answer.categories.empty()) return query_failed(domain, codes::internal_failure);

    numbers = answer.categories.front();
    if (!answer.cache_data.empty()) cache.add_item(answer.cache_data.front());
    return codes::ok;
}

int Core::qx_query_url_process(const std::vector<std::string>& candidates, std::vector<int>& numbers) {
    const std::string& domain = candidates.front();
    URL_queries_response_data answer;
    if (const int code = protocol->qx_query_urls(candidates, answer); code != codes::ok) {
        return query_failed(domain, code);
    }
    if (answer.cache_data.empty()) return query_failed(domain, codes::internal_failure);

    const URL_cache_data& entry = deciding_entry(answer.cache_data);
    numbers = entry.categories;
    cache.add_item(entry);
    return codes::ok;
}

// A number that the list lacks means that the list is old. One that a fresh list lacks too gets an entry of our own,
// or every query that meets it would download the list again.
void Core::repair_categories(const std::vector<int>& numbers) {
    const auto missing =
        std::count_if(numbers.begin(), numbers.end(), [this](int num) { return !categories.find_categ_details(num); });
    if (missing == 0) return;

    MORVIK_LOG(WARNING) << "Find " << missing << " new category, update category list!";
    MORVIK_LOG(DEBUG) << "category list old version: " << categories.get_list_version();
    categories.update_list();
    MORVIK_LOG(DEBUG) << "category list new version: " << categories.get_list_version();

    // All of them: a new version may lack a number that the old list had.
    for (const int num : numbers) {
        if (categories.find_categ_details(num)) continue;
        MORVIK_LOG(ERROR) << "Category" << num << " still not found in new  category list! Check database! \n"
                          << "Autorepair... Add a new category into list:"
                          << R"({"num":)" << num << R"(,"name":")" << repaired_name << R"(","description":""})";
        categories.add_new_categ(num, {repaired_name, ""});
    }
}

// False when the category list lacks one of the numbers.
bool Core::fill_content_classification_data(const std::vector<int>& numbers, std::vector<Category_info>& out) const {
    bool all_known = true;
    out.reserve(numbers.size());
    for (const int num : numbers) {
        Category_info& category = out.emplace_back();
        category.num = num;
        if (!categories.get_categ_details(num, category.name, category.description)) all_known = false;
    }
    return all_known;
}

}  // namespace morvik::core
