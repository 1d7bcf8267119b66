/*
 * Counts tagged objects, draws a small panel of buttons and turns clicks on the ground into new
 * objects. Start adds the tag counts to x and y, Update raises y by one for each spawn, and OnGUI
 * prints both numbers when stats is on. The scene is not counted again after Start, so y does not
 * fall when a character is removed.
 */
#include "game/debug/CameraGUI.h"

#include "engine/core/Resources.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"

using namespace engine;

void CameraGUI::Start() {
    // Counted before the first frame, once the whole scene exists (creation runs object by object).
    x += int(World::FindGameObjectsWithTag("Node").size());
    y += int(World::FindGameObjectsWithTag("Player").size());
}

void CameraGUI::Update() {
    if (!Input::GetButtonUp("Fire1")) return;
    // The ray needs a camera on this same object. A miss, or a hit on something not tagged Ground,
    // ends the click without a spawn.
    Camera* camera = GetComponent<Camera>();
    if (!camera) return;
    const Vec3 p = Input::mousePosition();
    const Ray ray = camera->ScreenPointToRay(Vec3(p.x, p.y, 0));
    RaycastHit hit;
    if (!Physics::Raycast(ray.origin, ray.direction, hit) || !hit.gameObject) return;
    if (!hit.gameObject->CompareTag("Ground")) return;
    GameObject* original = Resources::Load(AI);
    if (!original) return;
    // At the ground object's own origin, not at the point clicked.
    const Transform& t = hit.gameObject->transform();
    World::Instantiate(*original, t.position(), t.rotation());
    y += 1;
}

void CameraGUI::OnGUI() {
    // Integer division: a width of 1280 gives a left margin of 10, and so does 1300.
    const float left = float(Screen::width() / 128);
    if (GUI::Button(Rect(left, 5, 125, 20), "Next Scene")) World::LoadScene(nextScene);
    if (!stats) return;
    GUI::Button(Rect(left, 35, 200, 20), "# if nodes = " + std::to_string(x));
    GUI::Button(Rect(left, 65, 200, 20), "# if AI = " + std::to_string(y));
    GUI::Button(Rect(left, 95, 200, 20), "Left click to spawn more AI");
}

ENGINE_COMPONENT(CameraGUI) {
    type.Field("nextScene", &CameraGUI::nextScene)
        .Field("x", &CameraGUI::x)
        .Field("y", &CameraGUI::y)
        .Field("stats", &CameraGUI::stats)
        .Field("AI", &CameraGUI::AI);
}
