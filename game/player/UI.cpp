#include "game/player/UI.h"

#include "engine/input/Input.h"
#include "engine/physics/Physics.h"

using namespace engine;

std::optional<std::string> UI::button;
int UI::Click = 0;
int UI::butt = 0;

void UI::ButtonPick(Camera* GUICam, int u0) {
    // Only the call at the start of the frame changes what is published.
    if (u0 != 0) return;
    if (Input::GetMouseButton(0)) {
        if (!GUICam) return;
        Vec3 p = Input::mousePosition();
        Ray ray = GUICam->ScreenPointToRay(Vec3(p.x, p.y, -100));
        RaycastHit hit;
        if (Physics::Raycast(ray.origin, ray.direction, hit) && hit.gameObject) {
            button = hit.gameObject->name();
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
