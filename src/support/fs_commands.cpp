#include "support/fs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>

#include "support/cst.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/text.h"

namespace morvik::fs {
namespace {

constexpr std::size_t max_command_length = 255;
constexpr std::size_t max_device_info_length = 127;
constexpr std::size_t max_path_part_length = 29;
constexpr int status_no_shell = 127;
constexpr int status_signal_base = 128;

// In the order of Device_attribute.
constexpr std::array attribute_names = {"MODEL", "DEV_ID",  "SOFTVERSION", "FW_ID",      "HW_ID",
                                        "MAC",   "COUNTRY", "OEM_ID",      "HARDVERSION"};

// Gives the command's exit status, or not_run. Nothing when it has ended unseen: a host that ignores SIGCHLD, or reaps
// every child itself, leaves no status to collect.
std::optional<int> run_shell(const char* command, const Path_lock* lock = nullptr) {
    MORVIK_LOG(DEBUG) << "cmd: " << command;
    const std::array<const char*, 4> arguments = {"sh", "-c", command, nullptr};
    const std::array<char*, 1> no_environment = {nullptr};

    const pid_t child = fork();
    if (child < 0) return not_run;
    if (child == 0) {
        if (lock != nullptr) lock->keep_across_exec();
        execve(platform::shell, const_cast<char* const*>(arguments.data()), no_environment.data());
        _exit(status_no_shell);
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno == ECHILD) return std::nullopt;
        if (errno != EINTR) return not_run;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : status_signal_base + WTERMSIG(status);
}

// The two ends of a partition copy.
struct Copy {
    Copy(const std::string& path, const char* partition_name)
        : directory(path.substr(0, path.rfind('/') + 1)),
          name(path.substr(directory.size())),
          partition(partition_name) {}

    // All three go into the script bare, so none may hold anything that the shell would interpret.
    bool is_within_limits() const {
        const std::string allowed = cst::letters_digits_and("_.");
        return !directory.empty() && directory.size() <= max_path_part_length && !name.empty() &&
               name.size() <= max_path_part_length && !partition.empty() &&
               text::consists_of(directory, allowed + "/") && text::consists_of(name + partition, allowed);
    }

    std::string flash(const char* option) const {
        return std::string(platform::flash_command) + " " + option + " $a -p " + partition;
    }

    std::string directory;
    std::string name;
    std::string partition;
};

// Runs `steps` if the path passes `file_test`. They find the directory in $d, the file name in $n and the archive in
// $a; the script is this terse to stay within the length of a command. The archive will hold the token, so it is new
// (set -C refuses a file planted meanwhile), for its owner only, and gone afterwards.
int run_copy(const Copy& copy, const char* action, const char* file_test, const std::string& steps) {
    const std::string script = "d=" + copy.directory + ";n=" + copy.name + ";a=" + platform::partition_archive + ";[ " +
                               file_test + " $d$n ]||exit 0;umask 077;set -C;rm -f $a&&true>$a&&" + steps +
                               ";s=$?;rm -f $a;exit $s";
    if (!copy.is_within_limits() || script.size() > max_command_length) {
        MORVIK_LOG(ERROR) << action << copy.partition << " refused! Invalid path or partition name: " << copy.directory
                          << copy.name;
        return not_run;
    }

    // All processes use the one archive. The shell shares the lock, since it goes on when this process is killed.
    const Path_lock lock(platform::partition_archive);
    // GNU tar fails when the file is replaced while it reads. Unchecked: where this cannot be had, nobody can write.
    const Path_lock no_writes(copy.directory + copy.name);
    const std::optional<int> result = lock.is_held() ? run_shell(script.c_str(), &lock) : not_run;
    if (!result) return 0;
    if (*result != 0) {
        MORVIK_LOG(ERROR) << action << copy.partition << " failed! Return:" << *result;
    } else {
        MORVIK_LOG(DEBUG) << action << copy.partition << " success!";
    }
    return *result;
}

}  // namespace

std::optional<std::string> command_output(const std::string& command, std::size_t limit) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nullopt;
    std::string output(limit, '\0');
    output.resize(std::fread(output.data(), 1, limit, pipe.get()));
    return output;
}

int get_device_info(std::string& out, int attribute) {
    if (attribute < MODEL || attribute > HARDVERSION) {
        MORVIK_LOG(ERROR) << "unkown config type!";
        return device_info_unknown;
    }
    const std::string command =
        std::string(platform::device_info_command) + " " + attribute_names[static_cast<std::size_t>(attribute)];
    const auto output = command_output(command, max_device_info_length);
    if (!output) {
        MORVIK_LOG(ERROR) << "popen exe [" << command << "] failed";
        return device_info_not_started;
    }
    out = *output;
    return device_info_read;
}

int exec_cmd(const char* format, ...) {
    std::array<char, max_command_length + 1> command{};
    va_list values;
    va_start(values, format);
    const int length = std::vsnprintf(command.data(), command.size(), format, values);
    va_end(values);

    if (length < 0 || static_cast<std::size_t>(length) > max_command_length) {
        MORVIK_LOG(ERROR) << "Command refused! It does not fit in " << max_command_length << " characters";
        return not_run;
    }
    return run_shell(command.data()) == not_run ? not_run : 0;
}

// -C comes first: GNU tar applies it only to the names after it.
int write_to_partition(const char* path, const char* partition) {
    const Copy copy(path, partition);
    return run_copy(copy, "Write to ", "-f", "tar -C $d -zcf $a $n&&" + copy.flash("-w"));
}

int read_from_partition(const char* path, const char* partition) {
    const Copy copy(path, partition);
    return run_copy(copy, "Read from ", "! -f", copy.flash("-r") + "&&tar -C $d -zxf $a");
}

}  // namespace morvik::fs
