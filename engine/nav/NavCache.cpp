// The navigation mesh's tiles kept in a file between runs (see detail/NavCache.h).
#include "engine/nav/detail/NavCache.h"

#include "engine/nav/detail/NavWorld.h"

#include "engine/core/OutsideFile.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace engine::nav_detail {

namespace fs = std::filesystem;

namespace {

// The file's first bytes, compared before anything else in it is believed.
constexpr char kMagic[8] = {'B', 'R', 'M', 'N', 'A', 'V', 'C', '1'};
// Raise when the build changes what it makes from the same inputs.
constexpr uint32_t kFormatVersion = 1;
// 256 MiB, the limit for the whole file and for a single tile.
constexpr uint64_t kMaxFileBytes = 256ull << 20;
// 16384, the same limit as the 14 tile bits in NavWorld::SetUpMesh.
constexpr uint32_t kMaxTiles = 1u << 14;

// A running 64-bit hash, used both to recognise the build's inputs and as the file's checksum.
// Each byte is mixed in and then multiplied, so order counts, while adding data in pieces gives
// the same result as adding it at once.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the value's raw bytes, so it is meant for plain numbers without padding.
    template <class T>
    void Add(const T& v) {
        Add(&v, sizeof v);
    }
    template <class T>
    void AddVector(const std::vector<T>& v) {
        // The length goes in first, so that {1, 2} followed by {3} does not hash like {1} followed
        // by {2, 3}.
        Add(uint64_t(v.size()));
        if (!v.empty()) Add(v.data(), v.size() * sizeof(T));
    }
};

// Appends the raw bytes in the machine's own byte order with no gaps; Take reads them back in the
// same way.
template <class T>
void Put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Reads a value from the bytes at `at`, moving on; false past the end.
template <class T>
bool Take(const std::string& in, size_t& at, T& v) {
    // The subtraction cannot wrap as long as at is within the string, and at only moves on after a
    // check like this one.
    if (in.size() - at < sizeof v) return false;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return true;
}

bool Finite(const float* f, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

}  // namespace

// Covers what the tiles are made from, so a change in geometry, obstacles or settings makes an
// older file stale. The walkable layers need no entry of their own: they show in the areas and the
// obstacles. The bounds follow from the vertices.
uint64_t NavInputsHash(const std::vector<float>& verts, const std::vector<int>& tris,
                       const std::vector<unsigned char>& areas, const std::vector<Obstacle>& obstacles,
                       const rcConfig& cfg, const NavMeshBuildSettings& s) {
    Fnv f;
    f.Add(kFormatVersion);
    f.Add(int(DT_NAVMESH_VERSION));
    f.AddVector(verts);
    f.AddVector(tris);
    f.AddVector(areas);
    f.Add(uint64_t(obstacles.size()));
    for (const Obstacle& o : obstacles) {
        f.AddVector(o.outline);
        f.Add(o.ymin);
        f.Add(o.ymax);
    }
    // Field by field: the structs have padding.
    for (int v : {cfg.width, cfg.height, cfg.tileSize, cfg.borderSize, cfg.walkableHeight, cfg.walkableClimb,
                  cfg.walkableRadius, cfg.maxEdgeLen, cfg.minRegionArea, cfg.mergeRegionArea, cfg.maxVertsPerPoly})
        f.Add(v);
    for (float v : {cfg.cs, cfg.ch, cfg.walkableSlopeAngle, cfg.maxSimplificationError, cfg.detailSampleDist,
                    cfg.detailSampleMaxError, s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope})
        f.Add(v);
    return f.h;
}

// Detour follows a tile's counts and indices without checking them, so each one it would follow is
// checked here first. The tile must also say it belongs at tx, ty.
bool SoundTileData(const unsigned char* data, size_t size, int tx, int ty) {
    if (!data || size < sizeof(dtMeshHeader) || size > kMaxFileBytes) return false;
    dtMeshHeader h;
    // Copied out rather than cast, as the bytes need not be aligned for the struct.
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION || h.x != tx || h.y != ty || h.layer != 0)
        return false;
    // Counts bounded first, so that the sizes below cannot overflow.
    constexpr int kMaxCount = 1 << 20;
    for (int c : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                  h.bvNodeCount})
        if (c < 0 || c > kMaxCount) return false;
    // The mesh threads its free links from the last one; the build never makes off-mesh links.
    if (h.maxLinkCount < 1 || h.offMeshConCount != 0 || h.detailMeshCount != h.polyCount || h.vertCount < 3)
        return false;
    const float hf[] = {h.walkableHeight, h.walkableRadius, h.walkableClimb, h.bmin[0], h.bmin[1],
                        h.bmin[2],        h.bmax[0],        h.bmax[1],       h.bmax[2], h.bvQuantFactor};
    if (!Finite(hf, std::size(hf))) return false;

    // The parts follow each other in Detour's own order, each rounded up to four bytes, and must
    // add up to exactly the given size. After that the copies below cannot run past the end.
    const size_t headerSize = size_t(dtAlign4(sizeof(dtMeshHeader)));
    const size_t vertsSize = size_t(dtAlign4(int(sizeof(float)) * 3 * h.vertCount));
    const size_t polysSize = size_t(dtAlign4(int(sizeof(dtPoly)) * h.polyCount));
    const size_t linksSize = size_t(dtAlign4(int(sizeof(dtLink)) * h.maxLinkCount));
    const size_t detailMeshesSize = size_t(dtAlign4(int(sizeof(dtPolyDetail)) * h.detailMeshCount));
    const size_t detailVertsSize = size_t(dtAlign4(int(sizeof(float)) * 3 * h.detailVertCount));
    const size_t detailTrisSize = size_t(dtAlign4(4 * h.detailTriCount));
    const size_t bvTreeSize = size_t(dtAlign4(int(sizeof(dtBVNode)) * h.bvNodeCount));
    if (size != headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize + detailTrisSize +
                    bvTreeSize)
        return false;

    const unsigned char* at = data + headerSize;
    std::vector<float> verts(size_t(h.vertCount) * 3);
    std::memcpy(verts.data(), at, verts.size() * sizeof(float));
    if (!Finite(verts.data(), verts.size())) return false;
    at += vertsSize;
    std::vector<dtPoly> polys(size_t(h.polyCount));
    std::memcpy(polys.data(), at, polys.size() * sizeof(dtPoly));
    // The links are passed over unread because Detour sets them up anew when it adds the tile.
    at += polysSize + linksSize;
    for (const dtPoly& p : polys) {
        if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON || p.getType() != DT_POLYTYPE_GROUND) return false;
        for (int j = 0; j < p.vertCount; ++j) {
            if (p.verts[j] >= h.vertCount) return false;
            // Zero is an edge with no neighbour and other plain values are the neighbour's index
            // plus one, so n may equal polyCount: with 5 polygons, 5 means the last. With
            // DT_EXT_LINK the low byte is a side of the tile, 0 to 7, or 0xff.
            const unsigned short n = p.neis[j];
            if (n & DT_EXT_LINK) {
                if ((n & 0xff) > 7 && (n & 0xff) != 0xff) return false;
            } else if (n > h.polyCount) {
                return false;
            }
        }
    }
    std::vector<dtPolyDetail> details(size_t(h.detailMeshCount));
    std::memcpy(details.data(), at, details.size() * sizeof(dtPolyDetail));
    at += detailMeshesSize;
    std::vector<float> detailVerts(size_t(h.detailVertCount) * 3);
    if (!detailVerts.empty()) std::memcpy(detailVerts.data(), at, detailVerts.size() * sizeof(float));
    if (!Finite(detailVerts.data(), detailVerts.size())) return false;
    at += detailVertsSize;
    const unsigned char* detailTris = at;
    at += detailTrisSize;
    for (size_t i = 0; i < details.size(); ++i) {
        const dtPolyDetail& d = details[i];
        // Added in 64 bits, so a huge base cannot wrap round and appear to fit.
        if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
            return false;
        // A detail triangle counts the polygon's own corners first and then its extra vertices: 4
        // corners and 2 extras allow 0 to 5. Each triangle takes four bytes, of which the first
        // three are corners.
        const int corners = polys[i].vertCount + d.vertCount;
        for (unsigned t = 0; t < d.triCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (detailTris[(size_t(d.triBase) + t) * 4 + size_t(k)] >= corners) return false;
    }
    std::vector<dtBVNode> nodes(size_t(h.bvNodeCount));
    if (!nodes.empty()) std::memcpy(nodes.data(), at, nodes.size() * sizeof(dtBVNode));
    // A leaf holds a polygon's index; a negative value says how many nodes to skip and may not
    // exceed the tree's size.
    for (const dtBVNode& n : nodes)
        if (n.i >= h.polyCount || n.i < -h.bvNodeCount) return false;
    return true;
}

fs::path NavCacheFile(const fs::path& dir, const std::string& sceneName) {
    // A scene given by path names its file by the last part, kept to plain characters.
    std::string name = fs::path(sceneName).stem().string();
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '_';
    if (name.empty()) name = "scene";
    return dir / ("navmesh-" + name + ".bin");
}

// Returns all the tiles or none. Without a result, why says what was wrong, except for a missing
// file, where it stays empty and AddCachedTiles logs nothing.
std::optional<std::vector<CachedTile>> ReadNavCache(const fs::path& file, uint64_t inputs, std::string& why) {
    std::string in, refused;
    switch (ReadOutsideFile(file, in, refused, size_t(kMaxFileBytes))) {
        case FileRead::Ok: break;
        case FileRead::Missing: return std::nullopt;
        case FileRead::Refused: why = "refused: it " + refused; return std::nullopt;
    }
    size_t at = 0;
    char magic[sizeof kMagic];
    uint32_t format = 0, detour = 0, count = 0;
    uint64_t madeFrom = 0;
    if (!Take(in, at, magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !Take(in, at, format) ||
        !Take(in, at, detour) || !Take(in, at, madeFrom)) {
        why = "damaged: not a mesh cache";
        return std::nullopt;
    }
    // Tested before the checksum, so a file from other inputs is reported as stale and the cost of
    // hashing it is spared.
    if (format != kFormatVersion || detour != uint32_t(DT_NAVMESH_VERSION) || madeFrom != inputs) {
        why = "stale: made from other inputs";
        return std::nullopt;
    }
    // The last eight bytes hold the checksum, so there must be room for them after the header.
    if (in.size() < at + sizeof(uint64_t)) {
        why = "damaged: truncated";
        return std::nullopt;
    }
    Fnv sum;
    // Covers everything before the checksum itself, just as WriteNavCache summed it.
    sum.Add(in.data(), in.size() - sizeof(uint64_t));
    uint64_t stored = 0;
    std::memcpy(&stored, in.data() + in.size() - sizeof stored, sizeof stored);
    if (sum.h != stored) {
        why = "damaged: truncated or altered";
        return std::nullopt;
    }
    const size_t end = in.size() - sizeof(uint64_t);
    std::vector<CachedTile> tiles;
    if (!Take(in, at, count) || count > kMaxTiles) {
        why = "damaged: bad tile count";
        return std::nullopt;
    }
    for (uint32_t i = 0; i < count; ++i) {
        CachedTile t;
        uint32_t size = 0;
        // The min keeps the subtraction from wrapping when the fields just read ran into the
        // checksum; at > end then refuses that case even when size is 0.
        if (!Take(in, at, t.x) || !Take(in, at, t.y) || !Take(in, at, size) || end - std::min(end, at) < size ||
            at > end) {
            why = "damaged: truncated";
            return std::nullopt;
        }
        t.data.assign(in.begin() + std::ptrdiff_t(at), in.begin() + std::ptrdiff_t(at + size));
        at += size;
        if (!SoundTileData(t.data.data(), t.data.size(), t.x, t.y)) {
            why = "damaged: a tile is not sound";
            return std::nullopt;
        }
        tiles.push_back(std::move(t));
    }
    // Also catches a count that was read out of the checksum's bytes because no tiles part was
    // there.
    if (at != end) {
        why = "damaged: bytes after the tiles";
        return std::nullopt;
    }
    return tiles;
}

// Builds the whole file in memory, in the order ReadNavCache takes it apart; a change to one needs
// the same change in the other and a higher kFormatVersion.
bool WriteNavCache(const fs::path& file, uint64_t inputs, const std::vector<CachedTile>& tiles, std::string& why) {
    std::string out;
    out.append(kMagic, sizeof kMagic);
    Put(out, kFormatVersion);
    Put(out, uint32_t(DT_NAVMESH_VERSION));
    Put(out, inputs);
    Put(out, uint32_t(tiles.size()));
    for (const CachedTile& t : tiles) {
        Put(out, t.x);
        Put(out, t.y);
        Put(out, uint32_t(t.data.size()));
        out.append(reinterpret_cast<const char*>(t.data.data()), t.data.size());
    }
    Fnv sum;
    sum.Add(out.data(), out.size());
    Put(out, sum.h);

    std::error_code ec;
    // True only when a folder was really created; one that is already there gives false without an
    // error.
    const bool made = fs::create_directories(file.parent_path(), ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    // A folder made here is private to the user, as the saved progress is; one given is left as it is.
    if (made) fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    // Written beside the target, so the rename stays on one file system and readers find either
    // the old file or the whole new one. The process id keeps two running games from sharing a
    // temporary file.
    const fs::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        // The flush is checked as well, because a full disk may only show when the buffered bytes
        // go out.
        if (!f || !f.write(out.data(), std::streamsize(out.size())) || !f.flush()) {
            why = "it cannot be written";
            f.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        // The message is taken before the clean-up, which overwrites ec.
        why = ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine::nav_detail
