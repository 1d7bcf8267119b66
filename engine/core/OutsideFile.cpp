/*
 * Turns a path into either the complete contents of a regular file or a short reason for refusing
 * it. The path is opened once, and type, size and contents are then all taken from that one
 * descriptor. Failures after the open set a result and fall through to a shared close, so the
 * descriptor is released on each path.
 */
#include "engine/core/OutsideFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace engine {
namespace {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Symbolic links need no case: the open follows them, so the mode describes their target.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    return "is not a regular file";
}

}  // namespace

std::string TooLargeMessage(size_t maxBytes) {
    // The shift rounds down to whole units: 64 << 20 gives "64 MiB", 1536 KiB gives "1 MiB".
    const std::string cap = maxBytes >= (size_t(1) << 20) ? std::to_string(maxBytes >> 20) + " MiB"
                                                          : std::to_string(maxBytes >> 10) + " KiB";
    return "is larger than " + cap + ", more than any such file can be; not read";
}

FileRead ReadOutsideFile(const std::filesystem::path& file, std::string& bytes, std::string& why, size_t maxBytes) {
    bytes.clear();
    why.clear();
    // Non-blocking, so that a pipe without a writer cannot hold the game at its open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, because the lstat below may overwrite errno.
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            // Unlike open, lstat looks at the link itself, so it succeeds on a dangling one.
            struct stat link;
            why = ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
                      ? "is a symbolic link to something that does not exist"
                      : "does not exist";
            return FileRead::Missing;
        }
        why = "cannot be opened: " + ErrnoText(err);
        return FileRead::Refused;
    }
    struct stat st;
    FileRead result = FileRead::Ok;
    if (::fstat(fd, &st) != 0) {
        why = "cannot be examined: " + ErrnoText(errno);
        result = FileRead::Refused;
    } else if (!S_ISREG(st.st_mode)) {
        why = KindOf(st.st_mode);
        result = FileRead::Refused;
    } else if (size_t(st.st_size) > maxBytes) {
        why = TooLargeMessage(maxBytes);
        result = FileRead::Refused;
    } else {
        // Only a capacity hint; the loop reads until end of file, whatever size was reported.
        bytes.reserve(size_t(st.st_size));
        char chunk[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                why = "cannot be read: " + ErrnoText(errno);
                result = FileRead::Refused;
                break;
            }
            // A file that grows while it is read is held to the same cap.
            if (bytes.size() + size_t(got) > maxBytes) {
                why = TooLargeMessage(maxBytes);
                result = FileRead::Refused;
                break;
            }
            bytes.append(chunk, size_t(got));
        }
    }
    ::close(fd);
    // A failure midway leaves earlier chunks behind; callers must not get a partial file.
    if (result != FileRead::Ok) bytes.clear();
    return result;
}

}  // namespace engine
