// Building the navigation mesh: the scene's static solids as triangles, cut into tiles that are
// built on a few threads and added in tile order, so a town of any size fits Detour's limits.
#include "engine/nav/detail/NavWorld.h"
#include "engine/nav/detail/NavCache.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/physics/Physics.h"

#include <DetourNavMeshBuilder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>

namespace engine::nav_detail {

namespace {

// The smallest power of two not below v, and 1 for v of 1 or less. SetUpMesh feeds it tw * th,
// which the tile limit has by then held to 16384, so the shift cannot run over.
int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// The outline of a shape seen from above, counter-clockwise.
std::vector<Vec2> Hull(std::vector<Vec2> p) {
    // Sorted by x and then y, so that the two sweeps below can walk the points left to right and
    // back again.
    std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    // Fewer than three points come back as they are; AddObstacle drops any outline that short.
    if (p.size() < 3) return p;
    // Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line
    // from o to a. For (0,0), (1,0), (2,0) it is 0, and the sweeps drop the middle point, so
    // points along a straight edge and duplicates do not stay in the outline.
    auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vec2> h(p.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The way back adds the other side. lo is one more than the points kept so far, so the popping
    // never eats into the first side.
    for (size_t i = p.size() - 1, lo = k + 1; i > 0; --i) {
        while (k >= lo && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The way back ends on the starting point again, so the last entry is a repeat and goes.
    // Points that all lie on one line leave only two here.
    h.resize(k - 1);
    return h;
}

// The smallest r with 1 << r at least v; exact for the powers of two it is given, such as 4 for
// 16.
int Log2(int v) {
    int r = 0;
    while ((1 << r) < v) ++r;
    return r;
}

}  // namespace

// Starts from the settings passed in and changes only what the block validly names: a missing or
// refused key keeps the value s came with. Problems go to the report and never stop the reading,
// which lets a check run the same rules without touching the mesh's own settings.
NavMeshBuildSettings ReadNavSettings(const Json& n, NavMeshBuildSettings s, const SceneSettingsReport& report) {
    if (!n.is_object()) {
        report("/navigation", "should be an object", "ignored");
        return s;
    }
    static const char* const kKeys[] = {"agentRadius", "agentHeight", "agentMaxClimb", "agentMaxSlope",
                                        "cellSize",    "cellHeight",  "tileSize",      "walkableLayers"};
    for (auto it = n.begin(); it != n.end(); ++it)
        if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }) ==
            std::end(kKeys))
            report("/navigation/" + it.key(), "unknown navigation setting", "ignored");
    auto number = [&](const char* key, float& out, float lo, float hi) {
        if (!n.contains(key)) return;
        // The range is tested as a negated "inside", so a value that compares false with
        // everything is refused too. The comparison is made in double, before the value is
        // narrowed to float.
        if (!n[key].is_number() || !(n[key].get<double>() >= lo && n[key].get<double>() <= hi)) {
            report(fmt::format("/navigation/{}", key), fmt::format("should be a number from {} to {}", lo, hi),
                   fmt::format("it stays {}", out));
            return;
        }
        out = n[key].get<float>();
    };
    number("agentRadius", s.agentRadius, 0.01f, 50);
    number("agentHeight", s.agentHeight, 0.05f, 100);
    number("agentMaxClimb", s.agentMaxClimb, 0, 50);
    number("agentMaxSlope", s.agentMaxSlope, 0, 89);
    number("cellSize", s.cellSize, 0.02f, 10);
    number("cellHeight", s.cellHeight, 0.01f, 10);
    // The tile size passes through a float to share the range check, and a fraction is cut off:
    // 64.9 becomes 64.
    float tile = float(s.tileSize);
    number("tileSize", tile, 16, 1024);
    s.tileSize = int(tile);
    if (n.contains("walkableLayers")) {
        const Json& l = n["walkableLayers"];
        if (l.is_number_integer()) {
            s.walkableLayers = l.get<int>();
        } else if (l.is_array()) {
            // A list replaces the mask rather than adding to it: [0, 3] gives 1 | 8 = 9. Entries
            // that name no layer from 0 to 31 are skipped and the others still count; an empty
            // list gives 0, which makes nothing ground.
            int mask = 0;
            for (size_t i = 0; i < l.size(); ++i) {
                const Json& e = l[i];
                int layer = e.is_string()           ? LayerMask::NameToLayer(e.get<std::string>())
                            : e.is_number_integer() ? e.get<int>()
                                                    : -1;
                if (layer < 0 || layer > 31)
                    report("/navigation/walkableLayers/" + std::to_string(i),
                           fmt::format("names an unknown layer {}", e.dump()), "skipped");
                else
                    mask |= 1 << layer;
            }
            s.walkableLayers = mask;
        } else {
            report("/navigation/walkableLayers", "should be a mask or a list of layers", "ignored");
        }
    }
    return s;
}

void NavWorld::ApplySettings() {
    const Json& all = World::sceneSettings();
    if (!all.is_object() || !all.contains("navigation")) return;
    // The current settings are the starting point, so keys the scene leaves out keep their present
    // values.
    settings_ = ReadNavSettings(all["navigation"], settings_, LogSceneSettingsProblems(LogLevel::Warning));
}

// The scene's static solids as one triangle soup, with an area per triangle; solids that are not
// ground are kept as obstacles, which keep no walkable area.
void NavWorld::GatherSolids(std::vector<Vec3>& v, std::vector<int>& t, std::vector<unsigned char>& areas) {
    const NavMeshBuildSettings& s = settings_;
    obstacles_.clear();
    // The height of a unit normal is the cosine of the slope, so one cosine serves all triangles.
    // With a limit of 45 degrees it is about 0.707: a 30 degree ramp (0.866) passes, a 60 degree
    // one (0.5) does not.
    float cosSlope = std::cos(s.agentMaxSlope * Mathf::Deg2Rad);
    for (Collider* c : World::FindObjectsOfType<Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger || dynamic_cast<CharacterController*>(c) || c->attachedRigidbody())
            continue;
        bool walkable = (s.walkableLayers >> (c->gameObject().layer() & 31)) & 1;
        // Marks where this collider's indices and vertices begin, since AppendTriangles adds to
        // the shared lists.
        size_t first = t.size(), firstVert = v.size();
        c->AppendTriangles(v, t);
        if (!walkable && v.size() > firstVert) AddObstacle(v, firstVert);
        for (size_t i = first; i + 2 < t.size(); i += 3) {
            Vec3 a = v[size_t(t[i])], b = v[size_t(t[i + 1])], d = v[size_t(t[i + 2])];
            Vec3 n = glm::cross(b - a, d - a);
            float len = glm::length(n);
            // A triangle without area has no normal and is not ground; the len test also keeps the
            // division from zero. One facing down has a negative n.y and fails the slope test.
            bool flatEnough = len > 0 && n.y / len > cosSlope;
            // Triangles that are not ground still go into the soup with the null area: they take
            // up space in the heightfield and so block what is behind or below them.
            areas.push_back(walkable && flatEnough ? RC_WALKABLE_AREA : RC_NULL_AREA);
        }
    }
}

// The outline from above of the vertices from firstVert on, between their lowest and highest point.
void NavWorld::AddObstacle(const std::vector<Vec3>& v, size_t firstVert) {
    Obstacle o;
    std::vector<Vec2> flat;
    o.ymin = o.ymax = v[firstVert].y;
    for (size_t i = firstVert; i < v.size(); ++i) {
        // Seen from above, a point's y is the world's z; the same holds for lo and hi.
        flat.emplace_back(v[i].x, v[i].z);
        o.ymin = std::min(o.ymin, v[i].y);
        o.ymax = std::max(o.ymax, v[i].y);
    }
    std::vector<Vec2> h = Hull(flat);
    // A shape with no extent from above, such as an upright flat wall, has no footprint to cut
    // out. Its triangles still block as part of the soup.
    if (h.size() < 3) return;
    o.lo = o.hi = h.front();
    for (Vec2 q : h) {
        // Stored as x, y, z triples, the form in which rcMarkConvexPolyArea takes its polygon in
        // BuildTile.
        o.outline.insert(o.outline.end(), {q.x, o.ymin, q.y});
        o.lo = glm::min(o.lo, q);
        o.hi = glm::max(o.hi, q);
    }
    obstacles_.push_back(std::move(o));
}

namespace {
// Recast's settings for one tile, from the build settings.
rcConfig TileConfig(const NavMeshBuildSettings& s) {
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Sizes become whole cells, rounded to the strict side: height and radius up, climb down, so
    // the agent never gets less room or a higher step than asked. With the defaults, 2.0 / 0.2
    // gives 10 cells of height, 0.4 / 0.2 gives 2 of climb and 0.5 / 0.3 gives 2 of radius.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Detour takes no more than six vertices in a polygon.
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize;
    // Each tile also sees a strip of its neighbours' ground. Without it, the erosion by the
    // agent's radius would treat the tile's own edge as a wall and leave gaps between tiles. With
    // the defaults the border is 2 + 3 = 5 cells and the grid 64 + 10 = 74 cells a side.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch * 1;
    return cfg;
}
}  // namespace

// An empty tiled mesh over the bounds, tw by th tiles; false (with one line) when it cannot be.
bool NavWorld::SetUpMesh(Vec3 bmin, Vec3 bmax, rcConfig& cfg, int& tw, int& th) {
    tileWorld_ = float(cfg.tileSize) * cfg.cs;
    constexpr int kMaxTileBits = 14;
    // Counted in double: a collider placed or sized far out must not overflow the count.
    const double across = std::ceil((double(bmax.x) - double(bmin.x)) / tileWorld_);
    const double deep = std::ceil((double(bmax.z) - double(bmin.z)) / tileWorld_);
    if (!std::isfinite(across) || !std::isfinite(deep) || !std::isfinite(bmax.y - bmin.y)) {
        Log::Warning("navigation: the static colliders reach no finite size; agents stay put");
        return false;
    }
    // The limit is tested before the counts are narrowed to int, so neither the casts nor tw * th
    // can overflow. A side with no extent counts as one tile.
    if (std::max(1.0, across) * std::max(1.0, deep) > double(1 << kMaxTileBits)) {
        Log::Warning("navigation: {:.0f} by {:.0f} tiles is too many; raise navigation/cellSize or tileSize", across,
                     deep);
        return false;
    }
    tw = std::max(1, int(across));
    th = std::max(1, int(deep));
    int tileBits = std::min(Log2(NextPow2(tw * th)), kMaxTileBits);
    // Detour packs tile, polygon and a reuse counter into a 32-bit reference and wants at least 10
    // bits for the counter, so tiles and polygons share the other 22. A mesh of 5 by 3 tiles
    // rounds up to 16, takes 4 bits and leaves 18, or 262144 polygons a tile.
    int polyBits = 22 - tileBits;
    dtNavMeshParams params{};
    params.orig[0] = bmin.x;
    params.orig[1] = bmin.y;
    params.orig[2] = bmin.z;
    params.tileWidth = tileWorld_;
    params.tileHeight = tileWorld_;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    mesh_.reset(dtAllocNavMesh());
    if (!mesh_ || dtStatusFailed(mesh_->init(&params))) {
        Log::Error("navigation: the mesh could not be set up");
        mesh_.reset();
        return false;
    }
    origin_[0] = bmin.x;
    origin_[1] = bmin.y;
    origin_[2] = bmin.z;
    rcVcopy(cfg.bmin, &bmin.x);
    rcVcopy(cfg.bmax, &bmax.x);
    return true;
}

// Each triangle goes to the tiles its bounds touch, border included.
std::vector<std::vector<int>> NavWorld::TrianglesPerTile(const std::vector<Vec3>& v, const std::vector<int>& t,
                                                         const rcConfig& cfg, Vec3 bmin, int tw, int th) const {
    std::vector<std::vector<int>> perTile(size_t(tw * th));
    // Bounds are widened by the border because BuildTile rasterizes that strip too. With the
    // defaults a tile is 19.2 wide and the border 1.5: a triangle from 18 to 19 along x reaches
    // 20.5 and goes to tiles 0 and 1.
    float border = float(cfg.borderSize) * cfg.cs;
    for (int i = 0; i < int(t.size() / 3); ++i) {
        Vec3 a = v[size_t(t[size_t(i) * 3])], b = v[size_t(t[size_t(i) * 3 + 1])], c = v[size_t(t[size_t(i) * 3 + 2])];
        Vec3 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
        // Clamped to the grid, as the widened bounds reach past the outermost tiles.
        int x0 = std::max(0, int(std::floor((lo.x - border - bmin.x) / tileWorld_)));
        int x1 = std::min(tw - 1, int(std::floor((hi.x + border - bmin.x) / tileWorld_)));
        int z0 = std::max(0, int(std::floor((lo.z - border - bmin.z) / tileWorld_)));
        int z1 = std::min(th - 1, int(std::floor((hi.z + border - bmin.z) / tileWorld_)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) perTile[size_t(z * tw + x)].push_back(i);
    }
    return perTile;
}

// Tiles are independent: build them on every core, then add them in tile order so that the mesh
// (and every path on it) is the same whatever the threads did.
std::vector<TileData> NavWorld::BuildTiles(const std::vector<float>& verts, const std::vector<int>& t,
                                           const std::vector<unsigned char>& areas,
                                           const std::vector<std::vector<int>>& perTile, const rcConfig& cfg, int tw,
                                           int th) {
    // All slots exist before the threads start and each is written by the one thread that drew its
    // number, so the results need no lock. Tiles that no triangle touches keep an empty TileData.
    std::vector<TileData> tiles(size_t(tw * th));
    std::atomic<int> next{0};
    // Drawing the next number as each thread comes free spreads the load, since a crowded tile
    // takes far longer than a bare one. BuildTile reads settings_ and obstacles_ from every
    // thread, so nothing may change them until the joins are done.
    auto work = [&] {
        for (int i = next++; i < tw * th; i = next++)
            if (!perTile[size_t(i)].empty())
                tiles[size_t(i)] = BuildTile(i % tw, i / tw, verts, t, areas, perTile[size_t(i)], cfg);
    };
    int threads = std::min(HardwareThreads(), 64);
    threads = std::min(threads, tw * th);
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread does a share of the work itself.
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (auto& th2 : pool) th2.join();
    return tiles;
}

// Hands each tile to the mesh and returns how many it took. The entries lose their data on the
// way, so whatever else needs the tiles, such as WriteCache, must come first.
int NavWorld::AddTiles(std::vector<TileData>& tiles, int tw) {
    int built = 0;
    for (int i = 0; i < int(tiles.size()); ++i) {
        TileData& d = tiles[size_t(i)];
        if (d.tooBig)
            Log::Warning("navigation: tile {} {} has too many vertices; raise navigation/cellSize or lower tileSize",
                         i % tw, i / tw);
        if (!d.data) continue;
        // With DT_TILE_FREE_DATA the mesh owns the block once the call succeeds; after a failure
        // it is still ours to free. Either way the pointer is cleared below so that nobody uses it
        // again.
        if (dtStatusFailed(mesh_->addTile(d.data, d.size, DT_TILE_FREE_DATA, 0, nullptr)))
            dtFree(d.data);
        else
            ++built;
        d.data = nullptr;
    }
    return built;
}

// Returns the number of tiles added, or -1 when the cache cannot be used. After -1 the mesh may
// already hold some of the tiles, which is why Build sets up a new one.
int NavWorld::AddCachedTiles(uint64_t inputs) {
    const std::filesystem::path file = NavCacheFile(cacheDir_, World::activeSceneName());
    std::string why;
    std::optional<std::vector<CachedTile>> cached = ReadNavCache(file, inputs, why);
    if (!cached) {
        // A file that is simply not there leaves why empty and is passed over in silence, as on a
        // scene's first run.
        if (!why.empty()) Log::Info("navigation: the mesh cache {} is {}; building the mesh", file.string(), why);
        return -1;
    }
    int added = 0;
    for (CachedTile& c : *cached) {
        // The mesh will free the block with dtFree, so the bytes are copied out of the vector into
        // memory from dtAlloc.
        auto* data = static_cast<unsigned char*>(dtAlloc(int(c.data.size()), DT_ALLOC_PERM));
        if (!data) return -1;
        std::memcpy(data, c.data.data(), c.data.size());
        if (dtStatusFailed(mesh_->addTile(data, int(c.data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            Log::Info("navigation: the mesh cache {} does not fit the scene; building the mesh", file.string());
            return -1;
        }
        ++added;
    }
    return added;
}

// Must see the tiles before AddTiles, which clears their pointers and lets Detour write links into
// the blocks.
void NavWorld::WriteCache(uint64_t inputs, const std::vector<TileData>& tiles, int tw) {
    std::vector<CachedTile> out;
    for (int i = 0; i < int(tiles.size()); ++i) {
        const TileData& d = tiles[size_t(i)];
        if (!d.data) continue;
        out.push_back({i % tw, i / tw, std::vector<unsigned char>(d.data, d.data + d.size)});
    }
    const std::filesystem::path file = NavCacheFile(cacheDir_, World::activeSceneName());
    std::string why;
    if (WriteNavCache(file, inputs, out, why)) return;
    // Once a run: the game goes on building the mesh at every load.
    if (!cacheWarned_)
        Log::Warning("navigation: the mesh cannot be kept in {} ({}); it is built at every start", file.string(), why);
    cacheWarned_ = true;
}

bool NavWorld::Build() {
    auto started = std::chrono::steady_clock::now();
    // Cleared before anything can fail, so a scene that yields no mesh does not stay marked as
    // dirty.
    dirty_ = false;
    ++version_;
    // The query points into the mesh, so it goes first.
    query_.reset();
    mesh_.reset();

    std::vector<Vec3> v;
    std::vector<int> t;
    std::vector<unsigned char> areas;
    GatherSolids(v, t, areas);
    if (t.empty()) {
        Log::Warning("navigation: the scene has no static colliders to walk on; agents stay put");
        return false;
    }
    std::vector<float> verts(v.size() * 3);
    Vec3 bmin = v.front(), bmax = v.front();
    for (size_t i = 0; i < v.size(); ++i) {
        // Recast takes bare floats, three to a vertex; the indices in t stay valid as the order is
        // kept.
        std::memcpy(&verts[i * 3], &v[i], sizeof(float) * 3);
        bmin = glm::min(bmin, v[i]);
        bmax = glm::max(bmax, v[i]);
    }

    rcConfig cfg = TileConfig(settings_);
    int tw = 0, th = 0;
    if (!SetUpMesh(bmin, bmax, cfg, tw, th)) return false;
    int built = -1;
    fromCache_ = false;
    // Hashed after SetUpMesh and GatherSolids, when the triangles, obstacles and cell sizes are
    // final. Without a cache folder the hash is not needed and its cost is spared.
    const uint64_t inputs = cacheDir_.empty() ? 0 : NavInputsHash(verts, t, areas, obstacles_, cfg, settings_);
    if (!cacheDir_.empty()) {
        built = AddCachedTiles(inputs);
        // A cache holding no tiles counts as unused too, so the mesh is then built afresh.
        fromCache_ = built > 0;
        // Whatever a refused cache left in the mesh goes with it.
        if (!fromCache_ && !SetUpMesh(bmin, bmax, cfg, tw, th)) return false;
    }
    if (!fromCache_) {
        std::vector<TileData> tiles =
            BuildTiles(verts, t, areas, TrianglesPerTile(v, t, cfg, bmin, tw, th), cfg, tw, th);
        // Written before AddTiles takes the blocks away.
        if (!cacheDir_.empty()) WriteCache(inputs, tiles, tw);
        built = AddTiles(tiles, tw);
    }

    lastBuild_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (built == 0) {
        Log::Warning("navigation: nothing in the scene is walkable; agents stay put");
        mesh_.reset();
        return false;
    }
    query_.reset(dtAllocNavMeshQuery());
    // The 2048 is the most nodes one path search may hold; a search that needs more ends with a
    // partial path.
    if (!query_ || dtStatusFailed(query_->init(mesh_.get(), 2048))) {
        Log::Error("navigation: the path finder could not be set up");
        query_.reset();
        mesh_.reset();
        return false;
    }
    return true;
}

// Runs Recast's steps from triangles to a finished Detour tile. It is const and keeps its work in
// locals, as several threads run it at once. An empty result means no ground or a failed step;
// only a refusal by Detour at the end sets tooBig.
TileData NavWorld::BuildTile(int tx, int ty, const std::vector<float>& verts, const std::vector<int>& tris,
                             const std::vector<unsigned char>& areas, const std::vector<int>& tileTris,
                             const rcConfig& base) const {
    rcContext ctx(false);
    rcConfig cfg = base;
    // The tile's square grown by the border on each side, which must match cfg.width and
    // cfg.height. With the defaults tile 1 runs from 19.2 - 1.5 = 17.7 to 38.4 + 1.5 = 39.9, and
    // 22.2 / 0.3 is the 74 cells of TileConfig.
    cfg.bmin[0] = base.bmin[0] + float(tx) * tileWorld_ - float(cfg.borderSize) * cfg.cs;
    cfg.bmin[2] = base.bmin[2] + float(ty) * tileWorld_ - float(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] = base.bmin[0] + float(tx + 1) * tileWorld_ + float(cfg.borderSize) * cfg.cs;
    cfg.bmax[2] = base.bmin[2] + float(ty + 1) * tileWorld_ + float(cfg.borderSize) * cfg.cs;
    cfg.bmin[1] = base.bmin[1];
    cfg.bmax[1] = base.bmax[1] + cfg.ch * float(cfg.walkableHeight);  // room to stand on the highest roof

    TileScratch k;
    k.hf = rcAllocHeightfield();
    if (!k.hf || !rcCreateHeightfield(&ctx, *k.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return {};
    std::vector<int> idx;
    std::vector<unsigned char> ar;
    idx.reserve(tileTris.size() * 3);
    ar.reserve(tileTris.size());
    for (int i : tileTris) {
        // Picks out this tile's triangles with their areas; the indices still point into the whole
        // scene's vertices.
        idx.insert(idx.end(), {tris[size_t(i) * 3], tris[size_t(i) * 3 + 1], tris[size_t(i) * 3 + 2]});
        ar.push_back(areas[size_t(i)]);
    }
    if (!rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), idx.data(), ar.data(), int(ar.size()), *k.hf,
                              cfg.walkableClimb))
        return {};
    // The order matters: this filter makes low steps walkable again where they stand on ground,
    // and the next two then take away ledges and places without headroom. Run later, it could undo
    // their work.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *k.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *k.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *k.hf);
    k.chf = rcAllocCompactHeightfield();
    if (!k.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *k.hf, *k.chf)) return {};
    // The compact form replaces the solid one from here on, so its memory is given back early and
    // the pointer cleared.
    rcFreeHeightField(k.hf);
    k.hf = nullptr;
    // Obstacles low enough to climb would still read as ground: take their footprint out, from
    // a climb below their foot to their top, before the agent's radius is kept clear of them.
    float climb = settings_.agentMaxClimb;
    for (const Obstacle& o : obstacles_) {
        // Skips obstacles clear of this tile, border included, since one just outside still pushes
        // the walkable edge inwards.
        if (o.hi.x < cfg.bmin[0] || o.lo.x > cfg.bmax[0] || o.hi.y < cfg.bmin[2] || o.lo.y > cfg.bmax[2]) continue;
        // For a crate from 0 to 0.3 with a climb of 0.4 and cells 0.2 high, the cut runs from -0.4
        // to 0.5. The extra cell on top covers heights rounded up to whole cells.
        rcMarkConvexPolyArea(&ctx, o.outline.data(), int(o.outline.size() / 3), o.ymin - climb, o.ymax + cfg.ch,
                             RC_NULL_AREA, *k.chf);
    }
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *k.chf)) return {};
    // The monotone split needs no distance field, so none is built before it.
    if (!rcBuildRegionsMonotone(&ctx, *k.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return {};
    k.cset = rcAllocContourSet();
    if (!k.cset || !rcBuildContours(&ctx, *k.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *k.cset)) return {};
    if (k.cset->nconts == 0) return {};
    k.pmesh = rcAllocPolyMesh();
    if (!k.pmesh || !rcBuildPolyMesh(&ctx, *k.cset, cfg.maxVertsPerPoly, *k.pmesh)) return {};
    k.dmesh = rcAllocPolyMeshDetail();
    if (!k.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *k.pmesh, *k.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *k.dmesh))
        return {};
    if (k.pmesh->npolys == 0) return {};
    // Detour's path filter goes by flags, not areas: a polygon whose flags are 0 is never walked
    // on.
    for (int i = 0; i < k.pmesh->npolys; ++i) k.pmesh->flags[i] = k.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams p{};
    p.verts = k.pmesh->verts;
    p.vertCount = k.pmesh->nverts;
    p.polys = k.pmesh->polys;
    p.polyAreas = k.pmesh->areas;
    p.polyFlags = k.pmesh->flags;
    p.polyCount = k.pmesh->npolys;
    p.nvp = k.pmesh->nvp;
    p.detailMeshes = k.dmesh->meshes;
    p.detailVerts = k.dmesh->verts;
    p.detailVertsCount = k.dmesh->nverts;
    p.detailTris = k.dmesh->tris;
    p.detailTriCount = k.dmesh->ntris;
    // Detour wants these in world units, unlike the cell counts in cfg.
    p.walkableHeight = settings_.agentHeight;
    p.walkableRadius = settings_.agentRadius;
    p.walkableClimb = settings_.agentMaxClimb;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    // The bounds come from the polygon mesh, where Recast has already taken the border off. Those
    // in cfg still include it and would shift the tile.
    rcVcopy(p.bmin, k.pmesh->bmin);
    rcVcopy(p.bmax, k.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    // On success Detour has copied everything into one block of its own, so the scratch meshes may
    // go and the caller owns data.
    if (!dtCreateNavMeshData(&p, &data, &size)) return {nullptr, 0, true};
    return {data, size, false};
}

}  // namespace engine::nav_detail
