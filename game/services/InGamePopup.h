#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

#include <string>

// A floating 3D text that rises, faces the camera, fades and goes back to the pool.
class InGamePopup : public engine::Behaviour {
public:
    engine::Ref<engine::TextMesh> text;
    float TTL = 1;
    float speed = 1;
    float fade_time = 1;

    void Show(engine::Vec3 position, engine::Color col, const std::string& val, float ttl);

private:
    engine::Routine cr_Flash();
    engine::Color color;
    float special_ttl = 0;
};
