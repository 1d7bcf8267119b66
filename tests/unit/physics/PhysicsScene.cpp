/*
 * Builds small scenes from single-collider objects and keeps the physics messages they receive as
 * text in one shared list. A Recorder appends a line per message, Take() joins and empties the
 * list, and PhysicsTest empties it at both ends of a test so nothing carries over into the next.
 * Collision messages also go into the recorder's own vector, which Take() leaves alone.
 */
#include "tests/unit/physics/PhysicsScene.h"

using namespace engine;

namespace physics_test {

std::vector<std::string>& Messages() {
    static std::vector<std::string> m;
    return m;
}

std::string Take() {
    std::string out;
    for (auto& m : Messages()) out += (out.empty() ? "" : " ") + m;
    Messages().clear();
    return out;
}

void Recorder::Note(const char* what, Collider& other) {
    Messages().push_back(name() + "." + what + "(" + other.name() + ")");
}

void Recorder::Touch(const char* what, const Collision& c) {
    Messages().push_back(name() + "." + what + "(" + c.gameObject->name() + ")");
    collisions.push_back(c);
}

GameObject* Box(const std::string& name, Vec3 at, Vec3 size, bool trigger) {
    GameObject* go = GameObject::Create(name);
    go->transform().position(at);
    auto* c = go->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return go;
}

GameObject* Sphere(const std::string& name, Vec3 at, float radius, bool trigger) {
    GameObject* go = GameObject::Create(name);
    go->transform().position(at);
    auto* c = go->AddComponent<SphereCollider>();
    c->radius = radius;
    c->isTrigger = trigger;
    return go;
}

Rigidbody* Body(GameObject* go, bool kinematic, bool gravity) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    rb->useGravity = gravity;
    return rb;
}

// Centred half its thickness down, the slab spans y = -1 to 0.
GameObject* Ground(float size) { return Box("ground", Vec3(0, -0.5f, 0), Vec3(size, 1, size)); }

void Record(GameObject* go) { go->AddComponent<Recorder>(); }

void PhysicsTest::SetUp() {
    RuntimeTest::SetUp();
    Messages().clear();
}

void PhysicsTest::TearDown() {
    Messages().clear();
    RuntimeTest::TearDown();
}

CharacterController* Walker(Vec3 feet) {
    GameObject* go = GameObject::Create("walker");
    go->transform().position(feet);
    auto* cc = go->AddComponent<CharacterController>();
    // The centre is an offset from the object's position, so at height 2 the capsule's bottom
    // comes out at the feet.
    cc->center = Vec3(0, 1, 0);
    return cc;
}

}  // namespace physics_test
