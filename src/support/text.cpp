#include "support/text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace morvik::text {

int to_int(const std::string& text) {
    return static_cast<int>(std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

}  // namespace morvik::text
