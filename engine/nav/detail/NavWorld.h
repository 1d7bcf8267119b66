// Private to engine/nav: the navigation world, which builds the mesh from the scene's static
// colliders and answers the agents' queries.
#pragma once

#include "engine/core/World.h"
#include "engine/nav/Nav.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace engine::nav_detail {

inline constexpr unsigned short kWalkFlag = 1;
inline constexpr int kMaxPath = 512;
inline const float kExtents[3] = {2, 4, 2};  // how far from the mesh a point may be to count as on it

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

// A scene's "navigation" block over the settings s; what it leaves out or gets wrong stays as in s.
NavMeshBuildSettings ReadNavSettings(const Json& block, NavMeshBuildSettings s, const SceneSettingsReport& report);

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
        cacheWarned_ = false;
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
    std::filesystem::path cacheDir_;
    bool fromCache_ = false;
    bool cacheWarned_ = false;  // the one line about a cache that cannot be written
    bool dirty_ = true;
    unsigned version_ = 0;  // changes with every build, so agents plan again

private:
    NavWorld() : EngineModule(ModuleOrder::Navigation) {
        filter_.setIncludeFlags(kWalkFlag);
        filter_.setExcludeFlags(0);
    }
    void GatherSolids(std::vector<Vec3>& v, std::vector<int>& t, std::vector<unsigned char>& areas);
    void AddObstacle(const std::vector<Vec3>& v, size_t firstVert);
    bool SetUpMesh(Vec3 bmin, Vec3 bmax, rcConfig& cfg, int& tw, int& th);
    std::vector<std::vector<int>> TrianglesPerTile(const std::vector<Vec3>& v, const std::vector<int>& t,
                                                   const rcConfig& cfg, Vec3 bmin, int tw, int th) const;
    std::vector<TileData> BuildTiles(const std::vector<float>& verts, const std::vector<int>& t,
                                     const std::vector<unsigned char>& areas,
                                     const std::vector<std::vector<int>>& perTile, const rcConfig& cfg, int tw, int th);
    // Adds built tiles in tile order; returns how many went in.
    int AddTiles(std::vector<TileData>& tiles, int tw);
    // The tiles from the cache for these inputs, added to the mesh; -1 when there are none to use.
    int AddCachedTiles(uint64_t inputs);
    void WriteCache(uint64_t inputs, const std::vector<TileData>& tiles, int tw);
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

}  // namespace engine::nav_detail
