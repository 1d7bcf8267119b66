#pragma once

#include "engine/core/Engine.h"

#include <vector>

// How both pedestrian kinds read their path at start.
namespace pedestrian_path {

// Reads the points below `path` (every transform at any depth, depth first, without `path`
// itself) into `points`; without a path the scene's own points are kept. Then picks the start:
// the last point within 5 units (on the ground plane) of `start`, else the scene's `indexStart`,
// which falls back to 0 with one warning when it is not a point of the path.
void Read(const engine::GameObject& owner, const engine::Transform* path, engine::Vec3 start,
          std::vector<engine::Vec3>& points, int& indexStart);

}  // namespace pedestrian_path
