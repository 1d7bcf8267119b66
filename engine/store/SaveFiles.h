// File-system side of the store: the save folder, the store file's mode, moving a bad file aside.
// Internal to engine/store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine::store {

// The files SQLite keeps beside the store; they belong to it and move with it.
inline constexpr const char* kSidecars[] = {"-wal", "-journal", "-shm"};

// Creates every missing folder of dir with mode 0700, and takes group and other rights off an
// existing dir of ours; false with a reason when dir cannot be used.
bool MakeSaveDir(const std::filesystem::path& dir, std::string& reason);

enum class Entry {
    Missing,     // nothing at the path
    File,        // a regular file we can read
    Bad,         // something the store can never use: a folder, a device, an unreadable file
    Unavailable  // the path could not be examined (an I/O error, a folder we may not search)
};
// What is at the store's path; reason says why when it is not Missing or File.
Entry Inspect(const std::filesystem::path& file, std::string& reason);

// Creates an empty store file with mode 0600 whatever the umask, durably.
bool CreateStoreFile(const std::filesystem::path& file, std::string& reason);

// Drops group and other permission bits from an existing store file; best effort.
void TightenMode(const std::filesystem::path& file);

// Renames the file (if present) and its sidecars to the first free "NAME.corrupt-YYYYMMDD-HHMMSS[-N]"
// in the same folder. Returns the new path of the file, or nothing with a reason.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file, std::string& reason);

}  // namespace engine::store
