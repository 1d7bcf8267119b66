#include "game/player/UI.h"

#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/ui/UI.h"

using namespace engine;

std::optional<std::string> UI::button;
int UI::Click = 0;
int UI::butt = 0;

namespace {
// Shown by the camera: in its clip range, on a layer it draws, and not hidden (a touch area
// that draws nothing counts as shown).
bool ShownBy(const Camera& cam, GameObject& go) {
    const Transform& eye = cam.transform();
    const float depth = glm::dot(go.transform().position() - eye.position(), eye.forward());
    if (depth < cam.nearClipPlane || depth > cam.farClipPlane) return false;
    if (!cam.cullingMask.Contains(go.layer())) return false;
    const auto renderers = go.GetComponentsInChildren<Renderer>();
    if (renderers.empty()) return true;
    for (Renderer* r : renderers)
        if (r->enabled()) return true;
    return false;
}
}  // namespace

GameObject* UI::ControlAt(Camera* GUICam, Vec2 p, RaycastHit* hitOut) {
    if (!GUICam) return nullptr;
    if (EventSystem::RaycastTopmost(p)) return nullptr;
    Ray ray = GUICam->ScreenPointToRay(Vec3(p.x, p.y, -100));
    RaycastHit hit;
    if (!Physics::Raycast(ray.origin, ray.direction, hit) || !hit.gameObject) return nullptr;
    if (!ShownBy(*GUICam, *hit.gameObject)) return nullptr;
    if (hitOut) *hitOut = hit;
    return hit.gameObject;
}

void UI::ButtonPick(Camera* GUICam, int u0) {
    // Only the call at the start of the frame changes what is published.
    if (u0 != 0) return;
    // A press released within the same frame is a press too; its release is seen next frame.
    if (Input::GetMouseButton(0) || Input::GetMouseButtonDown(0)) {
        if (!GUICam) return;
        Vec3 p = Input::mousePosition();
        if (GameObject* control = ControlAt(GUICam, Vec2(p.x, p.y))) {
            button = control->name();
            if (Click == 0) Click = 1;
        }
        return;
    }
    if (Click == 1) {
        // The click frame; the name stays so the consumer knows what was clicked.
        butt = 1;
        Click = 0;
    } else {
        button.reset();
        butt = 0;
    }
}

ENGINE_COMPONENT(UI) {
    type.ClassField("button", &UI::button).ClassField("Click", &UI::Click).ClassField("butt", &UI::butt);
}
