// The one reader of files that come from outside the program: data, scenes, settings, input
// scripts, caches, pictures and fonts. It opens without blocking, takes regular files only, reads
// no more than a cap, and says which file it refused and why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

// Larger than any data file, settings file or input script the game reads (the town is under
// 2 MiB), small enough that a device or an endless pipe given as one cannot fill the memory.
inline constexpr size_t kMaxTextFileBytes = size_t(64) << 20;

enum class FileRead {
    Ok,
    Missing,  // nothing at the path (also a symbolic link to nothing)
    Refused   // a folder, a pipe, a device, too large, or not readable
};

// Reads the whole file into `bytes`; otherwise `why` says what is wrong with it in a few words
// ("is a named pipe, not a regular file"), to follow its name.
FileRead ReadOutsideFile(const std::filesystem::path& file, std::string& bytes, std::string& why,
                         size_t maxBytes = kMaxTextFileBytes);

// The words for a file over the cap.
std::string TooLargeMessage(size_t maxBytes = kMaxTextFileBytes);

}  // namespace engine
