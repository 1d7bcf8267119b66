/*
 * Turns the transforms below a path object into a list of points and settles the index a
 * pedestrian starts from, working only on the caller's vector and index.
 */
#include "game/npc/PedestrianPath.h"

#include "game/perf/Vector2Opti.h"

using namespace engine;

namespace pedestrian_path {
namespace {

constexpr float kStartPointRadius = 5;

void CollectBelow(const Transform& root, std::vector<Vec3>& out) {
    for (Transform* child : root.children()) {
        out.push_back(child->position());
        CollectBelow(*child, out);
    }
}

}  // namespace

void Read(const GameObject& owner, const Transform* path, Vec3 start, std::vector<Vec3>& points, int& indexStart) {
    if (path) {
        points.clear();
        CollectBelow(*path, points);
    }
    const int count = int(points.size());
    for (int i = 0; i < count; ++i)
        if (Vector2Opti::Distance(points[size_t(i)], start) < kStartPointRadius) indexStart = i;
    // An empty list has no valid index, so indexStart then stays as it was and callers must check
    // it.
    if (count > 0 && (indexStart < 0 || indexStart >= count)) {
        Log::Warning("pedestrian '{}': indexStart {} is not a point of its path of {}; it starts at point 0",
                     owner.name(), indexStart, count);
        indexStart = 0;
    }
}

}  // namespace pedestrian_path
