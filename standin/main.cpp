// morvik-standin: plays the cloud services for as long as one command runs, and ends with its status.
//
// The command runs in FOLDER, where the CA file is, with MORVIK_SERVER and MORVIK_API_KEY set: all that morvik-query
// needs. With -w the whitelist is that many made-up domains.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "service.h"

namespace {

constexpr int own_failure = 125;

int run(char** command) {
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, command[0], nullptr, nullptr, command, environ) != 0 || waitpid(child, &status, 0) < 0) {
        throw std::runtime_error(std::string("cannot run ") + command[0]);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : own_failure;
}

}  // namespace

int main(int argc, char** argv) try {
    const bool made_up = argc > 1 && std::string(argv[1]) == "-w";
    const int first = made_up ? 3 : 1;
    if (argc < first + 3) {
        std::cerr << "Usage: " << argv[0] << " [-w WHITELIST_SIZE] CATALOGUE FOLDER COMMAND [ARGUMENT...]\n";
        return own_failure;
    }

    auto catalogue = standin::Catalogue::load(argv[first]);
    if (made_up) catalogue.make_up_whitelist(std::stoul(argv[2]));
    setenv("MORVIK_API_KEY", catalogue.api_key.c_str(), 1);

    const auto folder = std::filesystem::absolute(argv[first + 1]);
    const standin::Service service(std::move(catalogue), folder);
    setenv("MORVIK_SERVER", service.url().c_str(), 1);
    setenv("no_proxy", "localhost", 1);
    std::filesystem::current_path(folder);
    return run(argv + first + 2);
} catch (const std::exception& failure) {
    std::cerr << argv[0] << ": " << failure.what() << "\n";
    return own_failure;
}
