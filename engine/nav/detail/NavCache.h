// Private to engine/nav: the built mesh's tiles kept in a file, so that a scene whose static
// geometry has not changed starts without building them again. A file is used only when its
// format, the Detour version and a hash of every input of the build match, its checksum holds
// and every tile reads as sound Detour data; anything else is rebuilt.
#pragma once

#include "engine/nav/Nav.h"

#include <Recast.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::nav_detail {

struct Obstacle;

struct CachedTile {
    int x = 0, y = 0;
    std::vector<unsigned char> data;
};

// A digest of everything the tiles are built from.
uint64_t NavInputsHash(const std::vector<float>& verts, const std::vector<int>& tris,
                       const std::vector<unsigned char>& areas, const std::vector<Obstacle>& obstacles,
                       const rcConfig& cfg, const NavMeshBuildSettings& s);

// The tiles kept for these inputs; nothing when there is no file. A file that cannot be used
// gets one line in `why` (stale: made from other inputs; damaged: anything else).
std::optional<std::vector<CachedTile>> ReadNavCache(const std::filesystem::path& file, uint64_t inputs,
                                                    std::string& why);

// Writes the tiles through a temporary file renamed into place, so that a reader never sees half
// a file; false with the reason in `why`.
bool WriteNavCache(const std::filesystem::path& file, uint64_t inputs, const std::vector<CachedTile>& tiles,
                   std::string& why);

// Whether the bytes are a Detour tile of this position whose every count and index stays inside
// its own data, so that adding it to a mesh reads nothing out of bounds.
bool SoundTileData(const unsigned char* data, size_t size, int tx, int ty);

// The cache file of a scene in a folder.
std::filesystem::path NavCacheFile(const std::filesystem::path& dir, const std::string& sceneName);

}  // namespace engine::nav_detail
