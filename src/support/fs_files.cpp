#include "support/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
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

// A file's size comes from outside, and may be more than there is memory.
bool try_resize(std::string& text, std::size_t size) {
    try {
        text.resize(size);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A file with a second name may be a planted link, which must not choose the mode of a secret.
mode_t mode_for(const std::string& path) {
    struct stat old {};
    const bool ours =
        lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1 && old.st_uid == geteuid();
    return ours ? old.st_mode & permission_bits : owner_only;
}

bool could_not_open(const std::string& path, const char* purpose) {
    MORVIK_LOG(ERROR) << "Could not open file " << path << " for " << purpose;
    return false;
}

}  // namespace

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
    // Session files hold secrets and anyone can plant something in /tmp, so the text only ever goes into a new file.
    std::string temporary = path + ".XXXXXX";
    Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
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
