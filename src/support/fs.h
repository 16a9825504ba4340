// Whole files, shell commands and the router's flash. A failure is a result and at most one ERROR line.
//
// For any thread of any process: writes and copies of one path take turns, and so do all partition copies.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "support/thread.h"

namespace morvik::fs {

struct Close_file {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Close_file>;

// Keeps the users of a path apart for a scope, be they threads or processes, and dies with its holder. It is a flock on
// the empty file "PATH.lock", which the holder removes when it is done.
class Path_lock : thread::Pinned {
public:
    explicit Path_lock(const std::string& path);  // waits
    ~Path_lock();

    // False when the file cannot be made.
    bool is_held() const { return fd >= 0; }

    // For a child process: called between fork and exec, it keeps the lock held should the parent be killed.
    void keep_across_exec() const;

private:
    const std::string lock_file;
    int fd = -1;
};

bool path_is_absolute(const std::string& path);

// Reads a regular file, up to its first NUL byte. After a failure `out` is empty.
bool read(const std::string& path, std::string& out);

// Replaces what is at `path` in one step, or leaves it whole; a link there is replaced, not followed. The mode is 0600,
// or that of the regular file replaced if the same user owns it and it is no link. Nothing is synced to the medium.
bool write(const std::string& path, const std::string& text);

// The first `limit` bytes that a shell command prints; nothing when it cannot be started.
std::optional<std::string> command_output(const std::string& command, std::size_t limit);

enum Device_attribute : int { MODEL, DEV_ID, SOFTVERSION, FW_ID, HW_ID, MAC, COUNTRY, OEM_ID, HARDVERSION };
enum Device_info_result : int { device_info_read, device_info_not_started, device_info_unknown };

// Puts what the firmware prints for a Device_attribute into `out`, at most 127 bytes. Gives a Device_info_result.
int get_device_info(std::string& out, int attribute);

// The result of the three below when the call was refused, or the lock or the shell could not be had.
inline constexpr int not_run = -1;

// Runs a command of at most 255 characters in an empty environment. Gives 0 once it has ended, however it ended.
int exec_cmd(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copy a file to or from a flash partition, as a compressed tar archive. They give 0, not_run, or the exit status of
// the command that failed. Writing a missing file, or reading one that exists, does nothing and gives 0. In a process
// that ignores SIGCHLD the outcome is unknown: 0, and no line.
// Names are made of letters, digits, "_" and "."; the path has a directory and a file name of at most 29 bytes each.
int write_to_partition(const char* path, const char* partition);
int read_from_partition(const char* path, const char* partition);

}  // namespace morvik::fs
