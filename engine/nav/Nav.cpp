// The navigation mesh (Recast, built in tiles so a town of any size fits Detour's limits) and
// the agents that walk it (Detour path corridors: plan once, then steer to the next corner and
// slide along the mesh every frame).
#include "engine/nav/Nav.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cmath>
#include <cstring>

namespace engine {
namespace nav_detail {

namespace {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPath = 512;
const float kExtents[3] = {2, 4, 2};  // how far from the mesh a point may be to count as on it

struct MeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// Recast's own allocations, freed whatever way a tile's build ends.
struct TileScratch {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~TileScratch() {
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// The outline of a shape seen from above, counter-clockwise.
std::vector<Vec2> Hull(std::vector<Vec2> p) {
    std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    if (p.size() < 3) return p;
    auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vec2> h(p.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, lo = k + 1; i > 0; --i) {
        while (k >= lo && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// A solid that is not ground: its footprint is taken out of the mesh.
struct Obstacle {
    std::vector<float> outline;  // x, y, z triples for Recast
    float ymin, ymax;
    Vec2 lo, hi;
};

struct TileData {
    unsigned char* data = nullptr;
    int size = 0;
    bool tooBig = false;
};

int Log2(int v) {
    int r = 0;
    while ((1 << r) < v) ++r;
    return r;
}

}  // namespace

class NavWorld final : public EngineModule {
public:
    static NavWorld& Instance() {
        static NavWorld w;
        return w;
    }

    void Register() {
        if (registered_) return;
        registered_ = true;
        World::AddModule(this);
        ApplySettings();
    }

    void SceneLoaded() override {
        ApplySettings();
        dirty_ = true;
    }

    void Reset() override {
        query_.reset();
        mesh_.reset();
        settings_ = NavMeshBuildSettings{};
        dirty_ = true;
        ++version_;
    }

    // The mesh, built first if the scene changed; null when there is nothing to walk on.
    dtNavMeshQuery* Query() {
        Register();
        if (dirty_) Build();
        return query_.get();
    }

    bool Build();
    void ApplySettings();

    NavMeshBuildSettings settings_;
    dtQueryFilter filter_;
    double lastBuild_ = 0;
    bool dirty_ = true;
    unsigned version_ = 0;  // changes with every build, so agents plan again

private:
    NavWorld() {
        filter_.setIncludeFlags(kWalkFlag);
        filter_.setExcludeFlags(0);
    }
    // Builds one tile's data (null when it has nothing walkable); safe to run on several threads.
    TileData BuildTile(int tx, int ty, const std::vector<float>& verts, const std::vector<int>& tris,
                       const std::vector<unsigned char>& areas, const std::vector<int>& tileTris,
                       const rcConfig& base) const;
    std::vector<Obstacle> obstacles_;

    bool registered_ = false;
    std::unique_ptr<dtNavMesh, MeshDeleter> mesh_;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query_;
    float origin_[3] = {0, 0, 0};
    float tileWorld_ = 1;
};

void NavWorld::ApplySettings() {
    const Json& all = World::sceneSettings();
    if (!all.is_object() || !all.contains("navigation")) return;
    const Json& n = all["navigation"];
    if (!n.is_object()) {
        Log::Warning("scene settings: \"navigation\" should be an object; ignored");
        return;
    }
    NavMeshBuildSettings s = settings_;
    auto number = [&](const char* key, float& out, float lo, float hi) {
        if (!n.contains(key)) return;
        if (!n[key].is_number() || !(n[key].get<double>() >= lo && n[key].get<double>() <= hi)) {
            Log::Warning("scene settings: navigation/{} should be a number from {} to {}; it stays {}", key, lo, hi, out);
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
    float tile = float(s.tileSize);
    number("tileSize", tile, 16, 1024);
    s.tileSize = int(tile);
    if (n.contains("walkableLayers")) {
        const Json& l = n["walkableLayers"];
        if (l.is_number_integer()) {
            s.walkableLayers = l.get<int>();
        } else if (l.is_array()) {
            int mask = 0;
            for (const Json& e : l) {
                int layer = e.is_string() ? LayerMask::NameToLayer(e.get<std::string>()) : e.is_number_integer() ? e.get<int>() : -1;
                if (layer < 0 || layer > 31)
                    Log::Warning("scene settings: navigation/walkableLayers names an unknown layer {}; skipped", e.dump());
                else
                    mask |= 1 << layer;
            }
            s.walkableLayers = mask;
        } else {
            Log::Warning("scene settings: navigation/walkableLayers should be a mask or a list of layers; ignored");
        }
    }
    settings_ = s;
}

bool NavWorld::Build() {
    auto started = std::chrono::steady_clock::now();
    dirty_ = false;
    ++version_;
    query_.reset();
    mesh_.reset();
    const NavMeshBuildSettings& s = settings_;

    // The scene's static solids as one triangle soup; obstacles keep no walkable area.
    obstacles_.clear();
    std::vector<Vec3> v;
    std::vector<int> t;
    std::vector<unsigned char> areas;
    float cosSlope = std::cos(s.agentMaxSlope * Mathf::Deg2Rad);
    for (Collider* c : World::FindObjectsOfType<Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger || dynamic_cast<CharacterController*>(c) || c->attachedRigidbody())
            continue;
        bool walkable = (s.walkableLayers >> (c->gameObject().layer() & 31)) & 1;
        size_t first = t.size(), firstVert = v.size();
        c->AppendTriangles(v, t);
        if (!walkable && v.size() > firstVert) {
            Obstacle o;
            std::vector<Vec2> flat;
            o.ymin = o.ymax = v[firstVert].y;
            for (size_t i = firstVert; i < v.size(); ++i) {
                flat.emplace_back(v[i].x, v[i].z);
                o.ymin = std::min(o.ymin, v[i].y);
                o.ymax = std::max(o.ymax, v[i].y);
            }
            std::vector<Vec2> h = Hull(flat);
            if (h.size() >= 3) {
                o.lo = o.hi = h.front();
                for (Vec2 q : h) {
                    o.outline.insert(o.outline.end(), {q.x, o.ymin, q.y});
                    o.lo = glm::min(o.lo, q);
                    o.hi = glm::max(o.hi, q);
                }
                obstacles_.push_back(std::move(o));
            }
        }
        for (size_t i = first; i + 2 < t.size(); i += 3) {
            Vec3 a = v[size_t(t[i])], b = v[size_t(t[i + 1])], d = v[size_t(t[i + 2])];
            Vec3 n = glm::cross(b - a, d - a);
            float len = glm::length(n);
            bool flatEnough = len > 0 && n.y / len > cosSlope;
            areas.push_back(walkable && flatEnough ? RC_WALKABLE_AREA : RC_NULL_AREA);
        }
    }
    if (t.empty()) {
        Log::Warning("navigation: the scene has no static colliders to walk on; agents stay put");
        return false;
    }
    std::vector<float> verts(v.size() * 3);
    Vec3 bmin = v.front(), bmax = v.front();
    for (size_t i = 0; i < v.size(); ++i) {
        std::memcpy(&verts[i * 3], &v[i], sizeof(float) * 3);
        bmin = glm::min(bmin, v[i]);
        bmax = glm::max(bmax, v[i]);
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch * 1;

    tileWorld_ = float(cfg.tileSize) * cfg.cs;
    constexpr int kMaxTileBits = 14;
    // Counted in double: a collider placed or sized far out must not overflow the count.
    const double across = std::ceil((double(bmax.x) - double(bmin.x)) / tileWorld_);
    const double deep = std::ceil((double(bmax.z) - double(bmin.z)) / tileWorld_);
    if (!std::isfinite(across) || !std::isfinite(deep) || !std::isfinite(bmax.y - bmin.y)) {
        Log::Warning("navigation: the static colliders reach no finite size; agents stay put");
        return false;
    }
    if (std::max(1.0, across) * std::max(1.0, deep) > double(1 << kMaxTileBits)) {
        Log::Warning("navigation: {:.0f} by {:.0f} tiles is too many; raise navigation/cellSize or tileSize", across,
                     deep);
        return false;
    }
    int tw = std::max(1, int(across));
    int th = std::max(1, int(deep));
    int tileBits = std::min(Log2(NextPow2(tw * th)), kMaxTileBits);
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

    // Each triangle goes to the tiles its bounds touch, border included.
    std::vector<std::vector<int>> perTile(size_t(tw * th));
    float border = float(cfg.borderSize) * cfg.cs;
    for (int i = 0; i < int(t.size() / 3); ++i) {
        Vec3 a = v[size_t(t[size_t(i) * 3])], b = v[size_t(t[size_t(i) * 3 + 1])], c = v[size_t(t[size_t(i) * 3 + 2])];
        Vec3 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
        int x0 = std::max(0, int(std::floor((lo.x - border - bmin.x) / tileWorld_)));
        int x1 = std::min(tw - 1, int(std::floor((hi.x + border - bmin.x) / tileWorld_)));
        int z0 = std::max(0, int(std::floor((lo.z - border - bmin.z) / tileWorld_)));
        int z1 = std::min(th - 1, int(std::floor((hi.z + border - bmin.z) / tileWorld_)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) perTile[size_t(z * tw + x)].push_back(i);
    }
    // Tiles are independent: build them on a few threads, then add them in tile order so that
    // the mesh (and every path on it) is the same whatever the threads did.
    std::vector<TileData> tiles(size_t(tw * th));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < tw * th; i = next++)
            if (!perTile[size_t(i)].empty()) tiles[size_t(i)] = BuildTile(i % tw, i / tw, verts, t, areas, perTile[size_t(i)], cfg);
    };
    int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    threads = std::min(threads, tw * th);
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (auto& th2 : pool) th2.join();
    int built = 0;
    for (int i = 0; i < tw * th; ++i) {
        TileData& d = tiles[size_t(i)];
        if (d.tooBig)
            Log::Warning("navigation: tile {} {} has too many vertices; raise navigation/cellSize or lower tileSize",
                         i % tw, i / tw);
        if (!d.data) continue;
        if (dtStatusFailed(mesh_->addTile(d.data, d.size, DT_TILE_FREE_DATA, 0, nullptr)))
            dtFree(d.data);
        else
            ++built;
    }

    lastBuild_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (built == 0) {
        Log::Warning("navigation: nothing in the scene is walkable; agents stay put");
        mesh_.reset();
        return false;
    }
    query_.reset(dtAllocNavMeshQuery());
    if (!query_ || dtStatusFailed(query_->init(mesh_.get(), 2048))) {
        Log::Error("navigation: the path finder could not be set up");
        query_.reset();
        mesh_.reset();
        return false;
    }
    return true;
}

TileData NavWorld::BuildTile(int tx, int ty, const std::vector<float>& verts, const std::vector<int>& tris,
                             const std::vector<unsigned char>& areas, const std::vector<int>& tileTris,
                             const rcConfig& base) const {
    rcContext ctx(false);
    rcConfig cfg = base;
    cfg.bmin[0] = base.bmin[0] + float(tx) * tileWorld_ - float(cfg.borderSize) * cfg.cs;
    cfg.bmin[2] = base.bmin[2] + float(ty) * tileWorld_ - float(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] = base.bmin[0] + float(tx + 1) * tileWorld_ + float(cfg.borderSize) * cfg.cs;
    cfg.bmax[2] = base.bmin[2] + float(ty + 1) * tileWorld_ + float(cfg.borderSize) * cfg.cs;
    cfg.bmin[1] = base.bmin[1];
    cfg.bmax[1] = base.bmax[1] + cfg.ch * float(cfg.walkableHeight);  // room to stand on the highest roof

    TileScratch k;
    k.hf = rcAllocHeightfield();
    if (!k.hf || !rcCreateHeightfield(&ctx, *k.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return {};
    std::vector<int> idx;
    std::vector<unsigned char> ar;
    idx.reserve(tileTris.size() * 3);
    ar.reserve(tileTris.size());
    for (int i : tileTris) {
        idx.insert(idx.end(), {tris[size_t(i) * 3], tris[size_t(i) * 3 + 1], tris[size_t(i) * 3 + 2]});
        ar.push_back(areas[size_t(i)]);
    }
    if (!rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), idx.data(), ar.data(), int(ar.size()), *k.hf,
                              cfg.walkableClimb))
        return {};
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *k.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *k.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *k.hf);
    k.chf = rcAllocCompactHeightfield();
    if (!k.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *k.hf, *k.chf)) return {};
    rcFreeHeightField(k.hf);
    k.hf = nullptr;
    // Obstacles low enough to climb would still read as ground: take their footprint out, from
    // a climb below their foot to their top, before the agent's radius is kept clear of them.
    float climb = settings_.agentMaxClimb;
    for (const Obstacle& o : obstacles_) {
        if (o.hi.x < cfg.bmin[0] || o.lo.x > cfg.bmax[0] || o.hi.y < cfg.bmin[2] || o.lo.y > cfg.bmax[2]) continue;
        rcMarkConvexPolyArea(&ctx, o.outline.data(), int(o.outline.size() / 3), o.ymin - climb, o.ymax + cfg.ch,
                             RC_NULL_AREA, *k.chf);
    }
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *k.chf)) return {};
    if (!rcBuildRegionsMonotone(&ctx, *k.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return {};
    k.cset = rcAllocContourSet();
    if (!k.cset || !rcBuildContours(&ctx, *k.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *k.cset)) return {};
    if (k.cset->nconts == 0) return {};
    k.pmesh = rcAllocPolyMesh();
    if (!k.pmesh || !rcBuildPolyMesh(&ctx, *k.cset, cfg.maxVertsPerPoly, *k.pmesh)) return {};
    k.dmesh = rcAllocPolyMeshDetail();
    if (!k.dmesh || !rcBuildPolyMeshDetail(&ctx, *k.pmesh, *k.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *k.dmesh))
        return {};
    if (k.pmesh->npolys == 0) return {};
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
    p.walkableHeight = settings_.agentHeight;
    p.walkableRadius = settings_.agentRadius;
    p.walkableClimb = settings_.agentMaxClimb;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    rcVcopy(p.bmin, k.pmesh->bmin);
    rcVcopy(p.bmax, k.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return {nullptr, 0, true};
    return {data, size, false};
}

struct AgentState {
    dtPathCorridor corridor;
    unsigned version = ~0u;  // of the mesh the corridor is on
    bool placed = false;
    bool hasPath = false;
    Vec3 target{0, 0, 0};  // the path's end, on the mesh
    Vec3 written{0, 0, 0};  // where we last put the object
    AgentState() { corridor.init(kMaxPath); }
};

}  // namespace nav_detail

using nav_detail::AgentState;
using nav_detail::NavWorld;

// --- NavMesh ----------------------------------------------------------------------------------

bool NavMesh::Build() {
    NavWorld& w = NavWorld::Instance();
    w.Register();
    return w.Build();
}

bool NavMesh::IsBuilt() { return NavWorld::Instance().Query() != nullptr; }
void NavMesh::MarkDirty() { NavWorld::Instance().dirty_ = true; }
double NavMesh::lastBuildSeconds() { return NavWorld::Instance().lastBuild_; }
const NavMeshBuildSettings& NavMesh::settings() { return NavWorld::Instance().settings_; }

void NavMesh::settings(const NavMeshBuildSettings& s) {
    NavWorld& w = NavWorld::Instance();
    w.settings_ = s;
    w.dirty_ = true;
}

bool NavMesh::SamplePosition(Vec3 position, Vec3& onMesh, float maxDistance) {
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    if (!q || !(maxDistance > 0)) return false;
    float ext[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    q->findNearestPoly(&position.x, ext, &NavWorld::Instance().filter_, &ref, nearest);
    if (!ref) return false;
    Vec3 p(nearest[0], nearest[1], nearest[2]);
    if (glm::length(p - position) > maxDistance) return false;
    onMesh = p;
    return true;
}

bool NavMesh::CalculatePath(Vec3 from, Vec3 to, std::vector<Vec3>& corners) {
    corners.clear();
    NavWorld& w = NavWorld::Instance();
    dtNavMeshQuery* q = w.Query();
    if (!q) return false;
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    q->findNearestPoly(&from.x, nav_detail::kExtents, &w.filter_, &a, pa);
    q->findNearestPoly(&to.x, nav_detail::kExtents, &w.filter_, &b, pb);
    if (!a || !b) return false;
    dtPolyRef path[nav_detail::kMaxPath];
    int n = 0;
    q->findPath(a, b, pa, pb, &w.filter_, path, &n, nav_detail::kMaxPath);
    if (n == 0) return false;
    if (path[n - 1] != b) q->closestPointOnPoly(path[n - 1], pb, pb, nullptr);
    float straight[nav_detail::kMaxPath * 3];
    int ns = 0;
    q->findStraightPath(pa, pb, path, n, straight, nullptr, nullptr, &ns, nav_detail::kMaxPath);
    for (int i = 0; i < ns; ++i) corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    return ns > 0;
}

// --- NavMeshAgent ----------------------------------------------------------------------------

NavMeshAgent::NavMeshAgent() : state_(std::make_unique<AgentState>()) {}
NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::OnEnable() {
    NavWorld::Instance().Register();
    state_->placed = false;  // placed on the mesh when it first moves or plans
}

void NavMeshAgent::OnDisable() { velocity_ = Vec3(0); }

namespace {
// Puts the agent's corridor where the object stands; false if that is off the mesh.
bool Place(AgentState& s, NavMeshAgent& a, dtNavMeshQuery* q) {
    NavWorld& w = NavWorld::Instance();
    Vec3 pos = a.transform().position() - Vec3(0, a.baseOffset, 0);
    dtPolyRef ref = 0;
    float nearest[3];
    q->findNearestPoly(&pos.x, nav_detail::kExtents, &w.filter_, &ref, nearest);
    if (!ref) return false;
    s.corridor.reset(ref, nearest);
    s.version = w.version_;
    s.placed = true;
    return true;
}

bool Ready(AgentState& s, NavMeshAgent& a, dtNavMeshQuery*& q) {
    q = NavWorld::Instance().Query();
    if (!q) return false;
    if (s.placed && s.version == NavWorld::Instance().version_) return true;
    bool had = s.hasPath;
    if (!Place(s, a, q)) return false;
    if (had) a.SetDestination(s.target);  // the mesh was rebuilt under it
    return true;
}
}  // namespace

bool NavMeshAgent::SetDestination(Vec3 target) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
        Log::Warning("SetDestination of '{}' to a point that is not finite; ignored", name());
        return false;
    }
    NavWorld& w = NavWorld::Instance();
    AgentState& s = *state_;
    dtNavMeshQuery* q = w.Query();
    if (!q) return false;
    if (!s.placed || s.version != w.version_) {
        if (!Place(s, *this, q)) {
            Log::Warning("agent '{}' is not on the navigation mesh; it cannot go anywhere", name());
            return false;
        }
    }
    dtPolyRef end = 0;
    float endPos[3];
    const float wide[3] = {nav_detail::kExtents[0] * 4, nav_detail::kExtents[1] * 2, nav_detail::kExtents[2] * 4};
    q->findNearestPoly(&target.x, wide, &w.filter_, &end, endPos);
    if (!end) return false;
    dtPolyRef path[nav_detail::kMaxPath];
    int n = 0;
    q->findPath(s.corridor.getFirstPoly(), end, s.corridor.getPos(), endPos, &w.filter_, path, &n, nav_detail::kMaxPath);
    if (n == 0) return false;
    // Out of reach: go as near as the mesh allows.
    if (path[n - 1] != end) q->closestPointOnPoly(path[n - 1], endPos, endPos, nullptr);
    s.corridor.setCorridor(endPos, path, n);
    s.target = Vec3(endPos[0], endPos[1], endPos[2]);
    s.hasPath = true;
    return true;
}

Vec3 NavMeshAgent::destination() const { return state_->hasPath ? state_->target : transform().position(); }

void NavMeshAgent::ResetPath() {
    state_->hasPath = false;
    velocity_ = Vec3(0);
}

void NavMeshAgent::isStopped(bool stopped) {
    stopped_ = stopped;
    if (stopped) velocity_ = Vec3(0);
}

bool NavMeshAgent::Warp(Vec3 position) {
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    transform().position(position);
    state_->hasPath = false;
    velocity_ = Vec3(0);
    if (!q || !Place(*state_, *this, q)) {
        Log::Warning("Warp of agent '{}' to a point off the navigation mesh", name());
        state_->placed = false;
        return false;
    }
    const float* p = state_->corridor.getPos();
    transform().position(Vec3(p[0], p[1] + baseOffset, p[2]));
    state_->written = transform().position();
    return true;
}

bool NavMeshAgent::hasPath() const { return state_->hasPath; }
bool NavMeshAgent::isOnNavMesh() const { return state_->placed; }

float NavMeshAgent::remainingDistance() const {
    AgentState& s = *state_;
    if (!s.hasPath || !s.placed) return Physics::kInfinity;
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    if (!q) return Physics::kInfinity;
    float corners[16 * 3];
    unsigned char flags[16];
    dtPolyRef polys[16];
    int n = s.corridor.findCorners(corners, flags, polys, 16, q, &NavWorld::Instance().filter_);
    const float* p = s.corridor.getPos();
    Vec3 at(p[0], p[1], p[2]);
    float d = 0;
    for (int i = 0; i < n; ++i) {
        Vec3 c(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
        d += glm::length(c - at);
        at = c;
    }
    if (n == 0 || !(flags[n - 1] & DT_STRAIGHTPATH_END)) d += glm::length(s.target - at);
    return d;
}

Vec3 NavMeshAgent::steeringTarget() const {
    AgentState& s = *state_;
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    if (!s.hasPath || !s.placed || !q) return transform().position();
    float corners[3 * 2];
    unsigned char flags[2];
    dtPolyRef polys[2];
    int n = s.corridor.findCorners(corners, flags, polys, 2, q, &NavWorld::Instance().filter_);
    return n ? Vec3(corners[0], corners[1], corners[2]) : s.target;
}

void NavMeshAgent::Update() {
    AgentState& s = *state_;
    float dt = Time::deltaTime();
    if (stopped_ || !s.hasPath || dt <= 0) {
        velocity_ = Vec3(0);
        return;
    }
    dtNavMeshQuery* q = nullptr;
    if (!Ready(s, *this, q)) return;
    NavWorld& w = NavWorld::Instance();
    // Moved by someone else since the last frame: carry the corridor along.
    Vec3 now = transform().position();
    if (glm::length(now - s.written) > 1e-4f) {
        Vec3 feet = now - Vec3(0, baseOffset, 0);
        s.corridor.movePosition(&feet.x, q, &w.filter_);
    }

    float corners[4 * 3];
    unsigned char flags[4];
    dtPolyRef polys[4];
    int n = s.corridor.findCorners(corners, flags, polys, 4, q, &w.filter_);
    const float* p = s.corridor.getPos();
    Vec3 pos(p[0], p[1], p[2]);
    if (n == 0) {
        velocity_ = Vec3(0);
        return;
    }
    // Straight-line distance to the end of the corners found, which is the path's end when close.
    float remaining = 0;
    Vec3 at = pos;
    for (int i = 0; i < n; ++i) {
        Vec3 c(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
        remaining += glm::length(Vec3(c.x - at.x, 0, c.z - at.z));
        at = c;
    }
    bool nearEnd = (flags[n - 1] & DT_STRAIGHTPATH_END) != 0;
    if (nearEnd && remaining <= std::max(stoppingDistance, 1e-3f)) {
        velocity_ = Vec3(0);
        return;
    }
    Vec3 next(corners[0], corners[1], corners[2]);
    Vec3 dir(next.x - pos.x, 0, next.z - pos.z);
    float toNext = glm::length(dir);
    dir = toNext > 1e-6f ? dir / toNext : Vec3(0);
    float want = speed;
    if (nearEnd && autoBraking)
        want = std::min(want, std::sqrt(2 * std::max(acceleration, 0.01f) * std::max(0.0f, remaining - stoppingDistance)));
    velocity_ = Vector3::MoveTowards(velocity_, dir * want, std::max(acceleration, 0.0f) * dt);
    Vec3 step = velocity_ * dt;
    float len = glm::length(step);
    // Never past the end.
    float limit = nearEnd ? std::max(0.0f, remaining - stoppingDistance) : len;
    if (len > limit && len > 0) step *= limit / len;
    Vec3 dest = pos + step;
    s.corridor.movePosition(&dest.x, q, &w.filter_);
    p = s.corridor.getPos();
    Vec3 moved(p[0], p[1], p[2]);
    transform().position(moved + Vec3(0, baseOffset, 0));
    s.written = transform().position();
    if (updateRotation && glm::length(Vec3(velocity_.x, 0, velocity_.z)) > 1e-3f) {
        Quat face = Quaternion::LookRotation(Vec3(velocity_.x, 0, velocity_.z));
        transform().rotation(Quaternion::RotateTowards(transform().rotation(), face, angularSpeed * dt));
    }
}

}  // namespace engine

using engine::NavMeshAgent;

BRUMBLET_COMPONENT(NavMeshAgent) {
    type.Field("speed", &NavMeshAgent::speed)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("baseOffset", &NavMeshAgent::baseOffset)
        .Field("autoBraking", &NavMeshAgent::autoBraking)
        .Field("updateRotation", &NavMeshAgent::updateRotation);
}
