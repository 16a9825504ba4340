#include "support/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "support/log.h"
#include "support/text.h"

namespace morvik::fs {
namespace {

constexpr mode_t owner_only = 0600;
constexpr mode_t permission_bits = 0777;

class Descriptor {
public:
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    bool is_open() const { return fd >= 0; }
    int get() const { return fd; }
    bool close() { return is_open() && ::close(std::exchange(fd, -1)) == 0; }

private:
    int fd;
};

// Repeats ::read or ::write until `size` bytes have moved or no more will. Gives how many did.
template <class Move, class Byte>
std::size_t move_all(Move move, const Descriptor& file, Byte* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t moved = move(file.get(), bytes + done, size - done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) break;
        done += static_cast<std::size_t>(moved);
    }
    return done;
}

// A file's size comes from outside, and may be more than there is memory. That is tried beforehand, since a build
// without exceptions cannot catch a resize that fails.
bool try_resize(std::string& text, std::size_t size) {
    void* const room = size <= text.max_size() ? ::operator new(size + 1, std::nothrow) : nullptr;
    if (room == nullptr) return false;
    ::operator delete(room);
    text.resize(size);
    return true;
}

// Anyone can plant something in /tmp. A file with a second name may be a planted link.
bool may_be_planted(const struct stat& file) {
    return !S_ISREG(file.st_mode) || file.st_nlink > 1 || file.st_uid != geteuid();
}

mode_t mode_for(const std::string& path) {
    struct stat old {};
    return lstat(path.c_str(), &old) != 0 || may_be_planted(old) ? owner_only : old.st_mode & permission_bits;
}

bool could_not_open(const std::string& path, const char* purpose) {
    MORVIK_LOG(ERROR) << "Could not open file " << path << " for " << purpose;
    return false;
}

}  // namespace

Path_lock::Path_lock(const std::string& path) : lock_file(path + ".lock") {
    // Whoever planted it could hold it for ever.
    struct stat status {};
    if (lstat(lock_file.c_str(), &status) == 0 && may_be_planted(status)) unlink(lock_file.c_str());

    for (bool try_again = true; try_again;) {
        fd = open(lock_file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, owner_only);
        if (fd < 0) return;
        const bool locked = flock(fd, LOCK_EX) == 0 && fstat(fd, &status) == 0;
        if (locked && status.st_nlink != 0) return;
        try_again = locked || errno == EINTR;  // a file that its last holder has removed keeps nobody out
        close(std::exchange(fd, -1));
    }
}

Path_lock::~Path_lock() {
    if (!is_held()) return;
    unlink(lock_file.c_str());
    flock(fd, LOCK_UN);  // closing is not enough while a child process has it open too
    close(fd);
}

void Path_lock::keep_across_exec() const {
    fcntl(fd, F_SETFD, 0);
}

bool path_is_absolute(const std::string& path) {
    return text::starts_with(path, "/");
}

bool read(const std::string& path, std::string& out) {
    out.clear();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.is_open() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return could_not_open(path, "reading");
    }

    const auto size = static_cast<std::size_t>(status.st_size);
    if (!try_resize(out, size)) {
        MORVIK_LOG(ERROR) << "Could not allocate memory to read from file " << path;
        return false;
    }
    if (const std::size_t got = move_all(::read, file, out.data(), size); got != size) {
        MORVIK_LOG(ERROR) << "Did not read properly from file " << path << "(expected: " << size << "; actual: " << got
                          << ")";
        out.clear();
        return false;
    }
    out.resize(std::strlen(out.c_str()));
    return true;
}

bool write(const std::string& path, const std::string& text) {
    const Path_lock lock(path);
    if (!lock.is_held()) return could_not_open(path, "writing");

    // Session files hold secrets, so the text only ever goes into a new file. That has one name, so that what killed
    // writers leave cannot add up.
    const std::string temporary = path + ".part";
    unlink(temporary.c_str());
    Descriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only));
    if (!file.is_open()) return could_not_open(path, "writing");
    fchmod(file.get(), mode_for(path));

    const std::size_t written = move_all(::write, file, text.data(), text.size());
    const bool whole = file.close() && written == text.size();
    if (!whole) {
        unlink(temporary.c_str());
        MORVIK_LOG(ERROR) << "Did not write properly into file " << path << "(expected: " << text.size()
                          << "; actual: " << written << ")";
    } else if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return could_not_open(path, "writing");
    }
    MORVIK_LOG(DEBUG) << "Write " << path << " Done! Need to write flash!";
    return whole;
}

}  // namespace morvik::fs
