// The category list: the name and description of each category number.
//
// Any number of threads may use it at once. initialize and release run while none does.
#pragma once

#include <morvik/records.h>

#include <map>
#include <string>

#include "proto/protocol.h"
#include "support/thread.h"

namespace morvik::core {

class Categories {
public:
    // Gives the code of the first download. Call release after a failure too.
    int initialize(const MORVIK_init_data& init);
    void release();

    // Downloads the list again. On codes::ok the answer replaces it, otherwise it is unchanged.
    int update_list();

    // An added entry stays until a list of another version, or one that has its number, comes.
    void replace_list(const Categories_data& data);
    void add_new_categ(int num, const Category_details& details);

    int get_list_version() const;
    bool find_categ_details(int num) const;

    // False for a number that the list lacks, which is called "Unknown".
    bool get_categ_details(int num, std::string& name, std::string& description) const;

private:
    int download(Categories_data& out);

    Categories_data list;
    std::map<int, Category_details> added;  // since the version last changed
    proto::Protocol* protocol = proto::Protocol::instance();
    mutable thread::RW_lock rw_lock;  // guards `list` and `added`; never held across a download
    bool use_qx_service = false;
    bool initialized = false;
};

}  // namespace morvik::core
