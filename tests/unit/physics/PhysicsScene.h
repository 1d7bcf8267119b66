// Small scenes for the physics tests: objects with one collider each, and a behaviour that
// writes down every physics message its object receives.
#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "tests/support/Runtime.h"

#include <string>
#include <vector>

namespace physics_test {

// Every message of every Recorder since the last Take(): "label.Enter(other)".
std::vector<std::string>& Messages();
// The messages so far joined by spaces, then forgotten.
std::string Take();

class Recorder : public engine::Behaviour {
public:
    void OnTriggerEnter(engine::Collider& other) override { Note("Enter", other); }
    void OnTriggerStay(engine::Collider& other) override { Note("Stay", other); }
    void OnTriggerExit(engine::Collider& other) override { Note("Exit", other); }
    void OnCollisionEnter(const engine::Collision& c) override { Touch("Hit", c); }
    void OnCollisionStay(const engine::Collision& c) override { Touch("Touch", c); }
    void OnCollisionExit(const engine::Collision& c) override { Touch("Part", c); }
    std::vector<engine::Collision> collisions;  // every contact message, as received

private:
    void Note(const char* what, engine::Collider& other);
    void Touch(const char* what, const engine::Collision& c);
};

engine::GameObject* Box(const std::string& name, engine::Vec3 at, engine::Vec3 size, bool trigger = false);
engine::GameObject* Sphere(const std::string& name, engine::Vec3 at, float radius, bool trigger = false);
engine::Rigidbody* Body(engine::GameObject* go, bool kinematic, bool gravity = true);
engine::GameObject* Ground(float size = 40);  // top face at y = 0, on layer 0
void Record(engine::GameObject* go);
// A character mover (radius 0.5, height 2) standing with its feet at `feet`.
engine::CharacterController* Walker(engine::Vec3 feet = engine::Vec3(0));

class PhysicsTest : public testing_support::RuntimeTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void Step(int frames = 1) { RunFrames(frames, 0.02); }
};

}  // namespace physics_test
