// A bare Bullet world with no engine layer on top, built from the same plain description as a
// scene of components; the physics benchmark measures what our layer costs against it.
#pragma once

#include "engine/core/Math.h"

#include <memory>
#include <vector>

namespace engine::physics_baseline {

struct Layout {
    Vec3 groundSize{400, 1, 400};  // top face at y = 0
    std::vector<Vec3> statics;     // box centres
    Vec3 staticSize{2, 3, 2};
    std::vector<Vec3> dynamics;  // box centres
    Vec3 dynamicSize{0.8f, 0.8f, 0.8f};
    std::vector<Vec3> triggers;  // sphere centres
    float triggerRadius = 2.5f;
};

class BareWorld {
public:
    explicit BareWorld(const Layout& layout);
    ~BareWorld();
    // One step, then a walk over the contacts that finds the trigger overlaps.
    void Step(float dt);
    int triggerOverlaps() const { return overlaps_; }
    bool Raycast(Vec3 from, Vec3 to, Vec3& point) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int overlaps_ = 0;
};

}  // namespace engine::physics_baseline
