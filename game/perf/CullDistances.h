#pragma once

#include "engine/core/Engine.h"

#include <vector>

// Gives the camera on its object per-layer cull distances, when first active and every frame:
// entry i for render layer i, 0 leaving that layer at the camera's far distance.
class CullDistances : public engine::Behaviour {
public:
    std::vector<float> distances;

    void Start() override;
    void Update() override;

private:
    bool reported_ = false;

    void Apply();
};
