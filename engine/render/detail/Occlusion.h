// Private to engine/render: a coarse depth map of a view's big opaque boxes (house walls,
// sheds, fences), to leave out instances that lie wholly behind them. A software renderer sets
// up every triangle it is given, seen or not, on the thread that runs the game.
//
// The map never hides what would show: a block of the map holds a depth only where one box
// covers the whole block, and that depth is no nearer than the box's drawn surface anywhere in
// it. An instance is hidden only if its bounding box lies behind the map in every block it
// touches, so each of its fragments would fail the depth test the GPU makes: the picture is the
// same to the pixel.
#pragma once

#include "engine/core/Math.h"

#include <vector>

namespace engine::render {

class OcclusionMap {
public:
    static constexpr int kBlock = 8;  // pixels a side

    // A view of width x height pixels; no block covered yet.
    void Begin(const Mat4& viewProj, int width, int height);
    // A box mesh under `model` (its ±0.5 cube), drawn opaque with depth writes and back faces
    // culled. Boxes it cannot vouch for (crossing the near or far plane, mirrored, edge-on
    // faces, small on screen) are left out. Returns whether it went into the map.
    bool AddBox(const Mat4& model);
    // Whether the local box lo..hi under `model` lies behind the map wherever it could draw.
    bool Hidden(const Mat4& model, Vec3 lo, Vec3 hi) const;

private:
    Mat4 viewProj_{1.0f};
    float width_ = 0, height_ = 0;
    int columns_ = 0, rows_ = 0;
    bool anything_ = false;
    std::vector<float> depth_;  // window depth per block; above 1 where nothing covers it
};

}  // namespace engine::render
