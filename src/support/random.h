// The process's one unseeded sequence of rand(), made safe for any thread: musl's rand takes no lock.
#pragma once

namespace morvik {

unsigned long random_below(unsigned long bound);

}  // namespace morvik
