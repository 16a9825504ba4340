#include "proto/protocol_cache_data.h"

#include <tuple>

namespace morvik::proto {
namespace {

auto connection_of(const MORVIK_init_data& s) {
    return std::tie(s.morvik_server, s.cert_path, s.skip_cert_validation, s.use_qx_service, s.conn_timeout,
                    s.data_timeout);
}

auto account_of(const MORVIK_init_data& s) {
    return std::tie(s.api_key, s.user_guid, s.product, s.product_version, s.language, s.platform);
}

}  // namespace

bool Protocol_cache_data::operator==(const Protocol_cache_data& other) const {
    return connection_of(init_data) == connection_of(other.init_data) &&
           (init_data.use_qx_service || account_of(init_data) == account_of(other.init_data));
}

}  // namespace morvik::proto
