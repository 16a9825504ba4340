#include "modes.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "report.h"
#include "support/log.h"
#include "support/random.h"
#include "support/thread.h"
#include "support/time.h"

namespace morvik::tool {
namespace {

constexpr std::uint32_t worker_count = 10;
constexpr unsigned long long run_time_sec = 300;

// Filled before the workers start; they only read it.
std::vector<std::string> domains;

// The record of one worker. The main thread reads the counters after the join.
struct TTT {
    std::uint32_t number = 0;
    MORVIK* morvik = nullptr;
    std::string domain;
    std::uint32_t ok = 0;
    std::uint32_t failed = 0;
    unsigned long long start_time = 0;
};

struct Task : TTT {
    thread::Thread thread;
};

std::optional<URL_info> query(MORVIK& morvik, const std::string& domain) {
    URL_info info;
    if (morvik.query_url(domain, URL_encoding::ASCII, info, false) != codes::ok) return std::nullopt;
    return info;
}

void load_domains(const std::string& path) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) domains.push_back(line);
}

const std::string& get_random_domain() {
    return domains[random_below(domains.size())];
}

void* thread_query_domains(void* arg) {
    TTT& task = *static_cast<Task*>(arg);
    MORVIK_LOG(INFO) << "Thread " << task.number << " started";
    do {
        task.domain = get_random_domain();
        const auto answer = query(*task.morvik, task.domain);
        if (answer) print_categories(*answer);
        ++(answer ? task.ok : task.failed);
    } while (time::time_now_sec() - task.start_time < run_time_sec);
    MORVIK_LOG(INFO) << "Thread " << task.number << " ended";
    return nullptr;
}

void run_workers(MORVIK& morvik) {
    std::array<Task, worker_count> tasks;
    std::vector<Task*> running;
    const unsigned long long start_time = time::time_now_sec();
    for (std::uint32_t i = 0; i < worker_count; ++i) {
        Task& task = tasks[i];
        task.number = i;
        task.morvik = &morvik;
        task.start_time = start_time;
        if (task.thread.start(thread_query_domains, &task) == 0) running.push_back(&task);
    }

    std::uint32_t ok = 0;
    std::uint32_t failed = 0;
    for (Task* task : running) {
        task->thread.wait();
        ok += task->ok;
        failed += task->failed;
    }
    MORVIK_LOG(INFO) << " ";
    MORVIK_LOG(INFO) << "--------------------------";
    MORVIK_LOG(INFO) << "OK: " << ok;
    MORVIK_LOG(INFO) << "Failed: " << failed;
}

}  // namespace

int fail(const std::string& complaint) {
    MORVIK_LOG(ERROR) << complaint;
    return EXIT_FAILURE;
}

int testDomain(const MORVIK_init_data& init_data, const std::string& domain) {
    // Not released: it runs no thread, and the answer stays the last thing in the log.
    MORVIK morvik;
    if (morvik.initialize(init_data) != codes::ok) return fail("Failed to initialize");
    const auto answer = query(morvik, domain);
    if (!answer) return fail("Failed at first query");
    return print_categories(*answer) ? EXIT_SUCCESS : EXIT_FAILURE;
}

int testFile(const MORVIK_init_data& init_data, const std::string& path) {
    load_domains(path);
    if (domains.empty()) return fail("No domain could be read from file " + path);

    MORVIK morvik;
    if (morvik.initialize(init_data) != codes::ok) return fail("Failed to initialize");
    if (morvik.set_cache_size(1) != codes::ok) return fail("Failed to set cache");
    run_workers(morvik);
    morvik.release();
    return EXIT_SUCCESS;
}

}  // namespace morvik::tool
