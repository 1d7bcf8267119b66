#pragma once

#include "engine/core/Engine.h"

#include <string>

// On a knocked-down copy: on its 101st physics step it puts the touched object back where it
// first stood, from the template of its name, and removes itself with its splash.
class Respavn : public engine::Behaviour {
public:
    static constexpr int kSteps = 100;

    int t = 0;
    engine::Vec3 reP{0, 0, 0};
    engine::Vec3 reR{0, 0, 0};
    std::string objname;

    void Start() override;
    void FixedUpdate() override;

private:
    bool done_ = false;
};
