// Each figure is the client's CPU time beside that of its floor. The two take turns within one run, so their ratio
// holds on a busy machine too. Read the counters: the Time and CPU columns are of both together.
// The service runs in a process of its own, so that none of its time or memory is counted.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <morvik/morvik.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <shared_mutex>

#include "standin/service.h"

namespace {

using standin::Catalogue;
using Domains = std::vector<std::string>;

constexpr std::size_t entries = 10'000;
const std::string folder = standin::default_folder;

void require(bool holds, const char* what) {
    if (holds) return;
    std::cerr << "morvik-bench: " << what << "\n";
    std::_Exit(EXIT_FAILURE);
}

// The stand-in service with a whitelist of that size, on a router that has seen no session yet.
class Cloud {
public:
    explicit Cloud(std::size_t whitelist_size) {
        for (const char* path :
             {standin::default_folder, "/tmp/cloud", "/tmp/morvik.session", "/tmp/morvik_qx.session"}) {
            std::filesystem::remove_all(path);
        }
        // It serves until `cat` sees the end of our pipe.
        const std::string command = "'" STANDIN_PROGRAM "' -w " + std::to_string(whitelist_size) +
                                    " '" STANDIN_CATALOGUE "' " + folder + " cat";
        pipe = popen(command.c_str(), "we");

        std::string token;
        for (int waited_ms = 0; !(std::ifstream(folder + "/vault") >> token >> settings.morvik_server); ++waited_ms) {
            require(waited_ms < 20'000, "the stand-in service did not start");
            usleep(1000);
        }
        settings.cert_path = folder + "/morvikcert.crt";
        settings.api_key = Catalogue::load(STANDIN_CATALOGUE).api_key;
        settings.user_guid = "01234567-89ab-cdef-0123-456789abcdef";
        settings.product = settings.platform = "bench";
        settings.product_version = "1";
        settings.language = "en";
        settings.conn_timeout = settings.data_timeout = 30'000;
    }
    Cloud(const Cloud&) = delete;
    ~Cloud() { pclose(pipe); }

    morvik::MORVIK_init_data settings;

private:
    FILE* pipe;
};

class Engine {
public:
    explicit Engine(const morvik::MORVIK_init_data& settings) : qx(settings.use_qx_service) {
        require(engine.initialize(settings) == 0, "the engine did not start");
    }
    ~Engine() { engine.release(); }

    // With a fresh answer each time, as a caller would.
    void query(const std::string& domain) {
        morvik::URL_info info;
        require(engine.query_url(domain, morvik::URL_encoding::ASCII, info, qx) == 0 && info.categories.size() == 1,
                "a query failed");
    }

private:
    morvik::MORVIK engine;
    bool qx;
};

// Runs work(0) to work(threads - 1) at once, and gives the CPU seconds of them all.
double cpu_seconds(std::size_t threads, const std::function<void(std::size_t)>& work) {
    const std::clock_t start = std::clock();
    std::vector<std::future<void>> others;
    for (std::size_t i = 1; i < threads; ++i) others.push_back(std::async(std::launch::async, work, i));
    work(0);
    others.clear();
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// `floor` and `work` each give the CPU seconds they took for that many operations.
void compare(benchmark::State& state, std::size_t operations, const std::function<double()>& floor,
             const std::function<double()>& work) {
    double floor_seconds = 0;
    double work_seconds = 0;
    for ([[maybe_unused]] const auto turn : state) {
        floor_seconds += floor();
        work_seconds += work();
    }
    const double count = static_cast<double>(operations) * static_cast<double>(state.iterations());
    state.counters["floor_s"] = floor_seconds / count;
    state.counters["work_s"] = work_seconds / count;
    state.counters["ratio"] = work_seconds / floor_seconds;
}

// Local hits.

Domains shuffled_domains(std::size_t first) {
    Domains domains;
    for (std::size_t i = 0; i < entries; ++i) domains.push_back(Catalogue::made_up_domain(first + i));
    std::shuffle(domains.begin(), domains.end(), std::mt19937());
    return domains;
}

// Queries `prefix` + each domain. The floor looks the domain itself up in a bare read-locked map.
void compare_with_map(benchmark::State& state, Engine& engine, const Domains& domains, const std::string& prefix) {
    std::shared_mutex lock;
    std::map<std::string, std::vector<int>> map;
    Domains sorted = domains;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& domain : sorted) map[domain] = {12};
    const auto look_up = [&](const std::string& domain) {
        const std::shared_lock guard(lock);
        std::vector<int> numbers = map.find(domain)->second;
        benchmark::DoNotOptimize(numbers.data());
    };

    Domains queries;
    for (const std::string& domain : domains) queries.push_back(prefix + domain);

    constexpr std::size_t batch = 10 * entries;
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto timed = [threads](const Domains& all, auto each) {
        return cpu_seconds(threads, [&](std::size_t thread) {
            for (std::size_t i = 0; i < batch; ++i) each(all[(thread * entries / threads + i) % entries]);
        });
    };
    compare(
        state, batch * threads, [&] { return timed(domains, look_up); },
        [&] { return timed(queries, [&](const std::string& domain) { engine.query(domain); }); });
}

// The service is gone before the measuring begins, so every query that succeeds was a local hit.
void whitelist_hit(benchmark::State& state, const char* prefix) {
    std::optional<Cloud> cloud(entries);
    cloud->settings.use_qx_service = cloud->settings.use_filter_lists = cloud->settings.use_cache = true;
    Engine engine(cloud->settings);
    cloud.reset();
    compare_with_map(state, engine, shuffled_domains(0), prefix);
}

void cache_hit(benchmark::State& state, bool behind_whitelist) {
    std::optional<Cloud> cloud(entries);
    cloud->settings.use_qx_service = cloud->settings.use_cache = true;
    cloud->settings.use_filter_lists = behind_whitelist;
    Engine engine(cloud->settings);

    const Domains domains = shuffled_domains(entries);
    constexpr std::size_t fillers = 8;
    cpu_seconds(fillers, [&](std::size_t filler) {
        for (std::size_t i = filler; i < entries; i += fillers) engine.query(domains[i]);
    });
    cloud.reset();
    compare_with_map(state, engine, domains, "");
}

// Cloud queries.

// A new handle and a new connection, as the library makes them.
std::string bare_post(const morvik::MORVIK_init_data& settings, const std::string& target, const std::string& body) {
    const curl_write_callback append = [](char* bytes, std::size_t, std::size_t count, void* text) {
        static_cast<std::string*>(text)->append(bytes, count);
        return count;
    };
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-type: application/json");
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, (settings.morvik_server + target).c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, settings.cert_path.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    require(curl_easy_perform(easy) == CURLE_OK, "a bare request failed");
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    return answer;
}

void cloud_query(benchmark::State& state) {
    const Cloud cloud(0);
    Engine engine(cloud.settings);
    const auto query = [&](std::size_t) { engine.query("malware.example"); };
    query(0);  // makes the service's first session, which the bare requests use too
    const auto post = [&](std::size_t) {
        bare_post(cloud.settings, "/api/query?session=sid-1", R"({"urls":["malware.example"]})");
    };
    compare(
        state, 1, [&] { return cpu_seconds(1, post); }, [&] { return cpu_seconds(1, query); });
}

// Starts.

// Gives the CPU seconds of a start in a new process, with the tar and gzip of its flash copies.
double start_seconds(const morvik::MORVIK_init_data& settings, long& peak_kib) {
    const pid_t child = fork();
    if (child == 0) {
        Engine(settings).query(Catalogue::made_up_domain(0));
        std::_Exit(EXIT_SUCCESS);
    }
    int status = 0;
    rusage used{};
    require(wait4(child, &status, 0, &used) == child && status == 0, "a start failed");
    peak_kib = std::max(peak_kib, used.ru_maxrss);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// A qx whitelist of 100,000 entries; the floor is one of 10,000.
void qx_start(benchmark::State& state, bool from_session_file) {
    long peak_kib = 0;
    const auto start_with = [&](std::size_t whitelist_size) {
        Cloud cloud(whitelist_size);
        cloud.settings.use_qx_service = cloud.settings.use_filter_lists = cloud.settings.use_cache = true;
        if (long earlier_peak_kib = 0; from_session_file) start_seconds(cloud.settings, earlier_peak_kib);
        return start_seconds(cloud.settings, peak_kib);
    };
    compare(
        state, 1, [&] { return start_with(entries); }, [&] { return start_with(10 * entries); });
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
}

// The starts come first, while the process that they are forked from is small and has never run an engine.
BENCHMARK_CAPTURE(qx_start, downloaded, false)->Iterations(3);
BENCHMARK_CAPTURE(qx_start, stored, true)->Iterations(3);
BENCHMARK(cloud_query)->Iterations(500);
BENCHMARK_CAPTURE(whitelist_hit, exact, "")->ArgName("threads")->Arg(1)->Arg(8)->Iterations(20);
BENCHMARK_CAPTURE(whitelist_hit, by_parent, "www.")->ArgName("threads")->Arg(1)->Iterations(20);
BENCHMARK_CAPTURE(cache_hit, exact, false)->ArgName("threads")->Arg(1)->Arg(8)->Iterations(20);
BENCHMARK_CAPTURE(cache_hit, behind_whitelist, true)->ArgName("threads")->Arg(1)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    require(std::getenv("STANDIN_ROUTER") != nullptr, "this replaces files in /tmp: start it with scripts/bench");
    setenv("no_proxy", "localhost", 1);
    morvik::Log::initialize([](morvik::MORVIK_log_level, const std::string&, void*) {},
                            morvik::MORVIK_log_level::WARNING, nullptr);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::SetDefaultTimeUnit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
