// Walks the brumblet to a point the way a player at the keyboard would: W to walk, A and D to
// turn towards the point, nothing else. The keys go through the scripted input source.
#pragma once

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "tests/support/LevelFixture.h"

#include <cmath>
#include <functional>

namespace scenario {

class Steering {
public:
    Steering(game_test::PointerScript& input, std::function<void(int)> runFrames)
        : input_(input), run_(std::move(runFrames)) {}

    // Walks until the brumblet is within `reach` of the point (planar), `done` says so, or the
    // frames run out. Returns whether it got there (or `done` came true).
    bool WalkTo(engine::GameObject& brumblet, engine::Vec3 target, float reach, int maxFrames,
                const std::function<bool()>& done = nullptr) {
        for (int f = 0; f < maxFrames; ++f) {
            if (done && done()) return Release(), true;
            const engine::Vec3 at = brumblet.transform().position();
            const float dx = target.x - at.x, dz = target.z - at.z;
            if (std::hypot(dx, dz) < reach) return Release(), true;
            const float want = std::atan2(dx, dz) * 180.0f / float(M_PI);
            const float err = engine::Mathf::DeltaAngle(brumblet.transform().eulerAngles().y, want);
            Hold(engine::KeyCode::D, err > 3);
            Hold(engine::KeyCode::A, err < -3);
            Hold(engine::KeyCode::W, std::fabs(err) < 50);
            run_(1);
        }
        Release();
        return done && done();
    }

    void Release() {
        Hold(engine::KeyCode::W, false);
        Hold(engine::KeyCode::A, false);
        Hold(engine::KeyCode::D, false);
        run_(1);
    }

private:
    void Hold(engine::KeyCode key, bool down) {
        bool& held = key == engine::KeyCode::W ? w_ : key == engine::KeyCode::A ? a_ : d_;
        if (held == down) return;
        held = down;
        const int frame = engine::Time::frameCount() + 1;
        input_.events.insert(
            {frame, {down ? engine::InputEvent::Kind::KeyDown : engine::InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
    }

    game_test::PointerScript& input_;
    std::function<void(int)> run_;
    bool w_ = false, a_ = false, d_ = false;
};

}  // namespace scenario
