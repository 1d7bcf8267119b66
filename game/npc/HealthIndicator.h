#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

#include <optional>

// The floating health bar over an aggressive man: turned to the camera, its fill's width follows
// value, and it fades in and out.
class HealthIndicator : public engine::Behaviour {
public:
    engine::Ref<engine::SpriteRenderer> sr_fill;
    engine::Ref<engine::SpriteRenderer> sr_back;
    float anim_time = 0.3f;

    void Init();
    float value() const;
    void value(float v);
    void Show();
    void Hide();

    void Update() override;
    // After the camera has moved: a tall man's bar is brought down into view when his head is
    // above the top of the screen.
    void LateUpdate() override;

private:
    friend struct HealthIndicatorFields;
    engine::Ref<engine::Transform> fill_trans;
    float base_x_scale = 0;
    float x_scale = 0;
    engine::Vec3 tmp_vect{1, 1, 1};
    bool inited = false;
    std::optional<engine::Vec3> restLocal_;  // where the scene puts the bar, over the head

    engine::Routine cr_Show();
    engine::Routine cr_Hide();
    void SetAlpha(float alpha);
};
