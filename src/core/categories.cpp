/*
 * Keeps the category list in memory and refreshes it from the service chosen at initialization. An
 * update downloads into a separate record and takes the write lock only to swap it in, so lookups
 * go on during a slow transfer. Entries added locally are kept apart as well, so that they can be
 * merged into the next list.
 */
#include "core/categories.h"

#include <morvik/codes.h>

#include "support/log.h"

namespace morvik::core {

int Categories::initialize(const MORVIK_init_data& init) {
    MORVIK_LOG(INFO) << "Initializing categories list...";
    use_qx_service = init.use_qx_service;
    if (rw_lock.initialize() != 0) return codes::internal_failure;
    // Set before the download, so that release frees the lock even when the download fails.
    initialized = true;
    return download(list);
}

void Categories::release() {
    if (!initialized) return;
    rw_lock.release();
    initialized = false;
}

int Categories::update_list() {
    MORVIK_LOG(INFO) << "Updating categories list...";
    Categories_data fresh;
    fresh.version = get_list_version();
    const int code = download(fresh);
    if (code == codes::ok) replace_list(fresh);
    return code;
}

int Categories::download(Categories_data& out) {
    return use_qx_service ? protocol->qx_query_categories_list(out) : protocol->query_categories_list(out);
}

int Categories::get_list_version() const {
    const thread::Read_guard guard(rw_lock);
    return list.version;
}

void Categories::replace_list(const Categories_data& data) {
    const thread::Write_guard guard(rw_lock);
    // Compared before `list` is overwritten, while the old version is still known.
    if (data.version != list.version) added.clear();
    list = data;
    // insert skips numbers that are present, so the downloaded text wins. If 42 was added and a
    // list of the same version lacks it, 42 stays; if the list has 42, its own entry is kept.
    list.categories.insert(added.begin(), added.end());
}

void Categories::add_new_categ(int num, const Category_details& details) {
    const thread::Write_guard guard(rw_lock);
    list.categories[num] = added[num] = details;
}

bool Categories::find_categ_details(int num) const {
    const thread::Read_guard guard(rw_lock);
    return list.categories.count(num) != 0;
}

// Copies the texts while the lock is held, so the caller's strings outlast a replacement of the
// list.
bool Categories::get_categ_details(int num, std::string& name, std::string& description) const {
    const thread::Read_guard guard(rw_lock);
    const auto entry = list.categories.find(num);
    if (entry == list.categories.end()) {
        name = "Unknown";
        description.clear();
        return false;
    }
    name = entry->second.name;
    description = entry->second.description;
    return true;
}

}  // namespace morvik::core
