// What a failed qx list download leads to: one more try with a fresh token, or a pause that grows.
#include <morvik/codes.h>

#include <algorithm>

#include "proto/protocol.h"
#include "support/log.h"
#include "support/random.h"

namespace morvik::proto {
namespace {

constexpr unsigned int first_interval_sec = 30;
constexpr unsigned int first_interval_spread_sec = 30;
constexpr unsigned int max_interval_sec = 3600;

}  // namespace

int Protocol::qx_handle_failure(int code, Retry_state& retry, const Access& access, const Query& repeat) {
    if (code == codes::too_many_requests) return code;

    if (code == codes::unauthorized) {
        if (++retry.unauthorized_count == 1) {
            const int renewal = renew_authorization(Service::qx, access.session);
            return renewal == codes::ok ? repeat() : renewal;
        }
        retry.unauthorized_count = 0;
    }
    start_back_off(retry);
    return code;
}

bool Protocol::is_backing_off(const Retry_state& retry) {
    const unsigned long long until = retry.retry_after_ms;
    const unsigned long long now = time::time_now_msec();
    if (until <= now) return false;
    MORVIK_LOG(WARNING) << "The request was ignored because it was too short since the last request failed! "
                        << "Recovery after :" << until - now << "ms";
    return true;
}

void Protocol::start_back_off(Retry_state& retry) {
    const unsigned long long now = time::time_now_msec();
    retry.retry_after_ms = now + time::sec_to_msec(add_retry_time_interval());
}

void Protocol::end_back_off(Retry_state& retry) {
    retry.unauthorized_count = 0;
    reset_retry_time_interval();
}

unsigned int Protocol::add_retry_time_interval() {
    const unsigned int last = qx_update_time_interval;
    const unsigned int next =
        last == 0 ? first_interval_sec + static_cast<unsigned int>(random_below(first_interval_spread_sec))
                  : std::min(2 * last, max_interval_sec);
    qx_update_time_interval = next;
    MORVIK_LOG(INFO) << "qx_update_time_interval set to " << next;
    return next;
}

void Protocol::reset_retry_time_interval() {
    MORVIK_LOG(DEBUG) << "qx_update_time_interval reset to default: " << 0;
    qx_update_time_interval = 0;
}

}  // namespace morvik::proto
