// Navigation: a walkable mesh built from the scene's static colliders, and agents that follow
// paths on it.
//
// The mesh is built when first needed after a scene loads (or on NavMesh::Build), from the
// enabled, solid colliders that have no rigid body: those on walkable layers are ground, the
// others are obstacles whose footprint is cut out. Build settings come from the scene settings'
// "navigation" block: {"agentRadius", "agentHeight", "agentMaxClimb", "agentMaxSlope" (degrees),
// "cellSize", "cellHeight", "tileSize" (cells), "walkableLayers" (a mask or a list of names)}.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Data.h"
#include "engine/core/Math.h"
#include "engine/core/SceneSettings.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace engine {

namespace nav_detail {
struct AgentState;
}

struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45;  // degrees
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    int tileSize = 64;  // cells along a tile's side
    int walkableLayers = LayerMask::kDefaultRaycastLayers;
};

class NavMesh {
public:
    // Builds the mesh now from the scene as it is; false (with a log line) if nothing walkable.
    static bool Build();
    static bool IsBuilt();
    // Makes the next query build the mesh again, after the scene's static geometry changed.
    static void MarkDirty();
    static double lastBuildSeconds();
    // Where built meshes are kept between runs, one file a scene, checked against what they were
    // built from; empty (the default) keeps none.
    static void SetCacheDir(const std::filesystem::path& dir);
    static const std::filesystem::path& cacheDir();
    // Whether the last build took its tiles from the cache.
    static bool lastBuildFromCache();
    static const NavMeshBuildSettings& settings();
    static void settings(const NavMeshBuildSettings& s);  // takes effect at the next build
    // Reports each problem of a scene's "navigation" block as a load would, changing nothing.
    static void CheckSceneSettings(const Json& block, const SceneSettingsReport& report);

    // The nearest point on the mesh within `maxDistance` of the position.
    static bool SamplePosition(Vec3 position, Vec3& onMesh, float maxDistance);
    // The corners of the path between two points (to the nearest reachable point when the end
    // cannot be reached); false if either point is off the mesh.
    static bool CalculatePath(Vec3 from, Vec3 to, std::vector<Vec3>& corners);
};

// Walks its object along paths on the navigation mesh, at its speed, turning towards where it
// goes. A disabled or stopped agent stays where it is.
class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;
    float angularSpeed = 120;  // degrees per second
    float acceleration = 8;
    float stoppingDistance = 0;
    float baseOffset = 0;  // height of the object's origin above the mesh
    bool autoBraking = true;
    bool updateRotation = true;

    // Plans a path to the point (to the nearest reachable point if it cannot be reached);
    // false if the agent or the point is off the mesh.
    bool SetDestination(Vec3 target);
    Vec3 destination() const;
    void ResetPath();
    bool isStopped() const { return stopped_; }
    void isStopped(bool stopped);
    void Stop() { isStopped(true); }
    void Resume() { isStopped(false); }
    // Moves the agent to the point on the mesh nearest to the position, dropping its path.
    bool Warp(Vec3 position);
    bool hasPath() const;
    bool pathPending() const { return false; }  // paths are planned at once
    bool isOnNavMesh() const;
    // Along the path, from where it is to its end; infinite when there is no path.
    float remainingDistance() const;
    Vec3 velocity() const { return velocity_; }
    Vec3 steeringTarget() const;

    NavMeshAgent();
    ~NavMeshAgent() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    std::unique_ptr<nav_detail::AgentState> state_;
    Vec3 velocity_{0, 0, 0};
    bool stopped_ = false;
};

}  // namespace engine
