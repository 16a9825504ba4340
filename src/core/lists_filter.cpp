#include "core/lists_filter.h"

#include <morvik/codes.h>

#include "core/list_line.h"
#include "support/crypto.h"
#include "support/log.h"
#include "support/random.h"
#include "support/rollback.h"
#include "support/time.h"

namespace morvik::core {
namespace {

constexpr unsigned long long min_update_period_ms = time::min_to_msec(16 * 60);
constexpr unsigned int update_period_spread_ms = time::min_to_msec(8 * 60);

// What the lines of one update come to, worked out without touching the list.
struct Draft {
    std::vector<List_line> lines;
    std::map<std::string, int> categ_list;
    std::vector<std::string> added;  // one for each add line
};

std::optional<Draft> draft_update(const Filter_list& list, const std::vector<std::string>& texts) {
    Draft draft{{}, list.get_categ_list(), {}};
    draft.lines.reserve(texts.size());
    for (const std::string& text : texts) {
        auto line = List_line::parse(text);
        if (!line) return std::nullopt;
        switch (line->action) {
            case List_line::Action::clear: draft.categ_list.clear(); break;
            case List_line::Action::remove: draft.categ_list.erase(line->domain); break;
            case List_line::Action::add:
                draft.categ_list[line->domain] = line->number;
                draft.added.push_back(line->domain);
                break;
        }
        draft.lines.push_back(std::move(*line));
    }
    return draft;
}

// The same lines in the same order as the draft took, so that lookups find exactly the domains that were checked.
// `categories` has an element for each add line.
void apply_to_content(const std::vector<List_line>& lines, std::vector<std::vector<int>> categories,
                      Filter_list& list) {
    auto next = categories.begin();
    for (const List_line& line : lines) {
        switch (line.action) {
            case List_line::Action::clear: list.clear_content_list(); break;
            case List_line::Action::remove: list.remove_content_list_item(line.domain); break;
            case List_line::Action::add: list.add_content_list_item(line.domain, std::move(*next++)); break;
        }
    }
}

}  // namespace

Lists_filter::Lists_filter() : update_period_ms(min_update_period_ms + random_below(update_period_spread_ms)) {}

int Lists_filter::initialize(const MORVIK_init_data& settings) {
    use_qx_service = settings.use_qx_service;
    MORVIK_LOG(INFO) << "Initializing categories filter list...";

    Rollback rollback;
    if (!rollback.initialize(thread) || !rollback.initialize(rw_lock)) return codes::internal_failure;
    if (const int code = update_lists(); code != codes::ok) return code;
    if (thread.start(thread_update_lists, this) != 0) {
        MORVIK_LOG(ERROR) << "Failed to start thread for periodically filter list update";
        return codes::internal_failure;
    }
    rollback.commit();
    initialized = true;
    return codes::ok;
}

void Lists_filter::release() {
    if (!initialized) return;
    thread.stop();
    rw_lock.release();
    thread.release();
    initialized = false;
}

void* Lists_filter::thread_update_lists(void* arg) {
    auto* filter = static_cast<Lists_filter*>(arg);
    MORVIK_LOG(DEBUG) << "Starting thread to periodically update the filter list";
    filter->thread.run(filter->update_period_ms, [filter] { filter->update_lists(); });
    return nullptr;
}

bool Lists_filter::get_whitelist_categories(const std::vector<std::string>& candidates, std::vector<int>& categories,
                                            std::string& matched) const {
    if (!initialized) return false;
    {
        const thread::Read_guard guard(rw_lock);
        auto hit = candidates.begin();
        while (hit != candidates.end() && !whitelist.get_categories(*hit, categories)) ++hit;
        if (hit == candidates.end()) return false;
        matched = *hit;
    }
    // Not under the lock: readers that queue for the log would keep an update waiting.
    MORVIK_LOG(DEBUG) << "Domain '" << matched << "' was found in the whitelist!";
    return true;
}

int Lists_filter::update_lists() {
    MORVIK_LOG(INFO) << "Updating whitelist and exception list...";
    int code = update_lists_internal();
    if (code == codes::internal_failure) {
        // Our lists may be out of step with the service's. Version 0 asks for them whole.
        whitelist.set_version(0);
        exceptions.set_version(0);
        code = update_lists_internal();
    }
    if (code != codes::ok) MORVIK_LOG(ERROR) << "Failed to update filter list with error code: " << code;
    return code;
}

int Lists_filter::update_lists_internal() {
    const int code = use_qx_service ? qx_replace_whitelist() : update_by_lines();
    MORVIK_LOG(DEBUG) << "whitelist version: " << whitelist.get_version();
    MORVIK_LOG(DEBUG) << "exception version: " << exceptions.get_version();
    return code;
}

int Lists_filter::qx_replace_whitelist() {
    URL_queries_response_data answer;
    const int code = protocol->qx_query_whitelist_categories(whitelist.get_version(), answer);
    if (code != codes::ok && code != codes::version_unchanged) {
        MORVIK_LOG(ERROR) << "The whitelist update failed!";
        return code;
    }
    if (code == codes::version_unchanged || answer.version == whitelist.get_version()) return codes::ok;

    answer.categories.clear();  // the same numbers a second time; the maps need the room
    std::map<std::string, int> categ_list;
    for (const URL_cache_data& entry : answer.cache_data) categ_list[entry.url] = 1;

    const thread::Write_guard guard(rw_lock);
    whitelist.set_categ_list(std::move(categ_list));
    whitelist.clear_content_list();
    for (URL_cache_data& entry : answer.cache_data) {
        whitelist.add_content_list_item(entry.url, std::move(entry.categories));
    }
    whitelist.set_version(answer.version);
    return codes::ok;
}

int Lists_filter::update_by_lines() {
    Filter_lists_data data;
    int code = protocol->query_filters_lists(whitelist.get_version(), exceptions.get_version(), data);
    if (code == codes::ok) code = process_list_after_update(data.whitelist, whitelist);
    if (code == codes::ok) exceptions.set_version(data.exceptions.version);
    return code;
}

int Lists_filter::process_list_after_update(const Filter_list_info& info, Filter_list& list) {
    if (list.get_version() == info.version) return codes::ok;

    std::optional<Draft> draft = draft_update(list, info.data);
    if (!draft) return codes::internal_failure;
    if (!update_list_is_valid(draft->categ_list, info.md5)) {
        MORVIK_LOG(ERROR) << "Failed to validate the filter list, invalid MD5";
        return codes::internal_failure;
    }

    std::vector<std::vector<int>> categories;
    if (list.has_content_classification()) {
        if (const int code = classify(draft->added, categories); code != codes::ok) return code;
    }

    const thread::Write_guard guard(rw_lock);
    list.set_categ_list(std::move(draft->categ_list));
    if (list.has_content_classification()) apply_to_content(draft->lines, std::move(categories), list);
    list.set_version(info.version);
    return codes::ok;
}

// On success `categories` has an element for each domain.
int Lists_filter::classify(const std::vector<std::string>& domains, std::vector<std::vector<int>>& categories) {
    URL_queries_response_data answer;
    if (const int code = protocol->query_urls(domains, answer); code != codes::ok) {
        MORVIK_LOG(ERROR) << "Failed to update content classification with error code: " << code;
        return code;
    }
    categories = std::move(answer.categories);
    return categories.size() < domains.size() ? codes::internal_failure : codes::ok;
}

// The service's rule: the digest of "5 a.com12 b.org", that is of every number and domain in the order of the domains.
bool Lists_filter::update_list_is_valid(const std::map<std::string, int>& list, const std::string& md5) const {
    std::string text;
    for (const auto& [domain, number] : list) text.append(std::to_string(number)).append(" ").append(domain);
    return crypto::MD5(text) == md5;
}

}  // namespace morvik::core
