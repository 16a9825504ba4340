// The two things the tool can do. The main thread calls one of them, once; it gives the exit status.
#pragma once

#include <morvik/morvik.h>

#include <string>

namespace morvik::tool {

// Classifies one domain.
int testDomain(const MORVIK_init_data& init_data, const std::string& domain);

// Classifies random lines of a file on ten threads for 300 seconds, and counts the outcomes.
int testFile(const MORVIK_init_data& init_data, const std::string& path);

// Logs the complaint and gives the exit status of a failure. That is never 0: a calling script would take the previous
// domain's result file for this one's answer.
int fail(const std::string& complaint);

}  // namespace morvik::tool
