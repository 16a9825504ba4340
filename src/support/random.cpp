#include "support/random.h"

#include <cstdlib>

#include "support/thread.h"

namespace morvik {

unsigned long random_below(unsigned long bound) {
    static thread::Mutex mutex;
    const thread::Mutex_guard guard(mutex);
    return static_cast<unsigned long>(std::rand()) % bound;
}

}  // namespace morvik
