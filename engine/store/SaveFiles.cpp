#include "engine/store/SaveFiles.h"

#include "engine/core/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace engine::store {
namespace fs = std::filesystem;

namespace {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A rename that never replaces a file already at the target, so a kept copy is never overwritten.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifndef __EMSCRIPTEN__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // File systems without RENAME_NOREPLACE, and the browser's (one thread, no other program):
    // check first; the save folder is ours, so no race.
    if (Exists(to)) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.c_str(), to.c_str());
}

// New names and files only survive a power cut once their folder is synced too.
void SyncDir(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string LocalStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

bool MakeSaveDir(const fs::path& dir, std::string& reason) {
    fs::path target = dir;
    if (!target.empty() && !target.has_filename()) target = target.parent_path();  // "a/b/" is "a/b"
    if (target.empty()) {
        reason = "no folder given";
        return false;
    }
    std::vector<fs::path> missing;
    for (fs::path p = target; !p.empty(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                reason = fmt::format("{} is not a folder", p.string());
                return false;
            }
            // The save folder is the user's own: one left open to others is closed as a new one is.
            if (p == target && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::chmod(p.c_str(), 0700);
            break;
        }
        if (errno != ENOENT) {
            reason = fmt::format("{}: {}", p.string(), ErrnoText(errno));
            return false;
        }
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            reason = fmt::format("cannot create {}: {}", it->string(), ErrnoText(errno));
            return false;
        }
        // mkdir applies the umask; set the mode we mean outright.
        ::chmod(it->c_str(), 0700);
    }
    if (!missing.empty()) SyncDir(missing.back().parent_path());
    return true;
}

Entry Inspect(const fs::path& file, std::string& reason) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        const int err = errno;
        // A link to nowhere (a drive not mounted, a folder moved) is not a missing store: a new
        // one cannot take its name, and the progress may still be where it pointed.
        std::error_code ec;
        if (err == ENOENT && fs::is_symlink(fs::symlink_status(file, ec))) {
            const fs::path target = fs::read_symlink(file, ec);
            reason = fmt::format("it is a symbolic link to {}, which does not exist", Printable(target.string()));
            return Entry::Unavailable;
        }
        if (err == ENOENT) return Entry::Missing;
        reason = ErrnoText(err);
        return Entry::Unavailable;
    }
    // Checked before any open: opening a FIFO would block the game.
    if (S_ISDIR(st.st_mode)) {
        reason = "it is a folder, not a file";
        return Entry::Bad;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "it is not a regular file";
        return Entry::Bad;
    }
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        reason = fmt::format("it cannot be read: {}", ErrnoText(err));
        return (err == EACCES || err == EPERM) ? Entry::Bad : Entry::Unavailable;
    }
    ::close(fd);
    return Entry::File;
}

bool CreateStoreFile(const fs::path& file, std::string& reason) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = fmt::format("cannot create it: {}", ErrnoText(errno));
        return false;
    }
    // open applies the umask; SQLite gives its journals the mode of this file.
    ::fchmod(fd, 0600);
    ::fsync(fd);
    ::close(fd);
    SyncDir(file.parent_path());
    return true;
}

bool IsEmptyStore(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
    struct stat wal;
    return ::stat((file.string() + "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
}

void TightenMode(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(file.c_str(), st.st_mode & 0700);
}

namespace {
// The n-th name a kept copy of the file may take, and whether it or one of its journals is taken.
std::string KeptName(const std::string& stem, int n) { return n == 1 ? stem : fmt::format("{}-{}", stem, n); }
bool Taken(const std::string& to) {
    bool taken = Exists(to);
    for (const char* s : kSidecars) taken = taken || Exists(to + s);
    return taken;
}

// A new file with the bytes of another, synced; never replaces one.
bool CopyFile(const std::string& from, const std::string& to, std::string& reason) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        reason = fmt::format("cannot read {}: {}", from, ErrnoText(errno));
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        reason = fmt::format("cannot create {}: {}", to, ErrnoText(errno));
        ::close(in);
        return false;
    }
    char chunk[1 << 16];
    bool ok = true;
    for (ssize_t got; ok && (got = ::read(in, chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, chunk + done, size_t(got - done));
            if (put < 0 && errno != EINTR) ok = false;
            if (put > 0) done += put;
        }
    }
    if (ok) ok = ::fsync(out) == 0;
    if (!ok) reason = fmt::format("cannot copy {} to {}: {}", from, to, ErrnoText(errno));
    ::close(in);
    ::close(out);
    if (!ok) ::unlink(to.c_str());
    return ok;
}
}  // namespace

std::optional<fs::path> CopyAside(const fs::path& file, std::string& reason) {
    const std::string from = file.string();
    const std::string stem = from + ".corrupt-" + LocalStamp();
    for (int n = 1; n < 1000; ++n) {
        const std::string to = KeptName(stem, n);
        if (Taken(to)) continue;
        if (!CopyFile(from, to, reason)) return std::nullopt;
        // The newest values may still be in the log beside it.
        for (const char* s : {"-wal", "-journal"}) {
            if (Exists(from + s) && !CopyFile(from + s, to + s, reason)) return std::nullopt;
        }
        SyncDir(file.parent_path());
        return fs::path(to);
    }
    reason = "too many kept copies from this second";
    return std::nullopt;
}

bool CreateStoreAtomically(const fs::path& file, const std::function<bool(const fs::path&, std::string&)>& make,
                           std::string& reason) {
    const std::string tmp = file.string() + ".new";
    // What an earlier start cut short left: never the player's progress, which is only ever at `file`.
    ::unlink(tmp.c_str());
    for (const char* s : kSidecars) ::unlink((tmp + s).c_str());
    if (!CreateStoreFile(tmp, reason)) return false;
    if (!make(tmp, reason)) {
        ::unlink(tmp.c_str());
        for (const char* s : kSidecars) ::unlink((tmp + s).c_str());
        return false;
    }
    if (RenameNoReplace(tmp, file.string()) != 0) {
        reason = fmt::format("cannot create it: {}", ErrnoText(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDir(file.parent_path());
    return true;
}

std::optional<fs::path> MoveAside(const fs::path& file, std::string& reason) {
    const std::string from = file.string();
    const std::string stem = from + ".corrupt-" + LocalStamp();
    const bool hasMain = Exists(from);
    for (int n = 1; n < 1000; ++n) {
        std::string to = KeptName(stem, n);
        if (Taken(to)) continue;
        if (hasMain && RenameNoReplace(from, to) != 0) {
            if (errno == EEXIST) continue;
            reason = ErrnoText(errno);
            return std::nullopt;
        }
        // A journal left beside a new store would be replayed into it, so it must go with the file.
        for (const char* s : kSidecars) {
            if (!Exists(from + s)) continue;
            if (RenameNoReplace(from + s, to + s) != 0) {
                reason = fmt::format("moved it to {} but not its {} file: {}", to, s + 1, ErrnoText(errno));
                return std::nullopt;
            }
        }
        SyncDir(file.parent_path());
        return fs::path(to);
    }
    reason = "too many kept copies from this second";
    return std::nullopt;
}

}  // namespace engine::store
