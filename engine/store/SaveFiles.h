// File-system side of the store: the save folder, the store file's mode, moving a bad file aside.
// Internal to engine/store.
#pragma once

#include <filesystem>
#include <functional>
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

// Whether the store file is empty (0 bytes) with no log beside it that holds its values.
bool IsEmptyStore(const std::filesystem::path& file);

// Drops group and other permission bits from an existing store file; best effort.
void TightenMode(const std::filesystem::path& file);

// Renames the file (if present) and its sidecars to the first free "NAME.corrupt-YYYYMMDD-HHMMSS[-N]"
// in the same folder. Returns the new path of the file, or nothing with a reason.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file, std::string& reason);

// Copies the file and its journals, byte for byte, to the first free name MoveAside would take,
// leaving the file in place. Returns the path of the copy, or nothing with a reason.
std::optional<std::filesystem::path> CopyAside(const std::filesystem::path& file, std::string& reason);

// Creates an empty store file at `file` with a temporary name first, so that a store is either
// missing or made whole: `make` turns the temporary file into a store and closes it.
bool CreateStoreAtomically(const std::filesystem::path& file,
                           const std::function<bool(const std::filesystem::path&, std::string&)>& make,
                           std::string& reason);

}  // namespace engine::store
