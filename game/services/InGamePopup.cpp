#include "game/services/InGamePopup.h"

#include "game/services/MonoPull.h"

using namespace engine;

void InGamePopup::Show(Vec3 position, Color col, const std::string& val, float ttl) {
    gameObject().SetActive(true);
    transform().position(position);
    if (text) {
        text->color = col;
        text->text = val;
    }
    color = col;
    // A lifetime of exactly 0 asks for the default TTL.
    special_ttl = ttl == 0 ? TTL : ttl;
    StartCoroutine(cr_Flash());
    if (text) text->sortingOrder = 10;
}

Routine InGamePopup::cr_Flash() {
    float t = 0;
    Color c = color;
    while (t < special_ttl) {
        co_await NextFrame();
        if (Camera* cam = Camera::main()) {
            // Turn about the vertical only, to the camera's heading rather than towards its
            // position: close up, with the popup nearly overhead, the direction to the camera
            // swings round and the text would run right to left.
            Vec3 heading = cam->transform().forward();
            heading.y = 0;
            if (Vector3::SqrMagnitude(heading) < 1e-6f) {  // looking straight up or down
                heading = cam->transform().up() * (cam->transform().forward().y > 0 ? -1.0f : 1.0f);
                heading.y = 0;
            }
            if (Vector3::SqrMagnitude(heading) > 1e-12f)
                transform().rotation(Quaternion::LookRotation(glm::normalize(heading), Vector3::up));
        }
        t += Time::deltaTime();
        transform().Translate(Vec3(0, speed * Time::deltaTime(), 0), Space::Self);
        float alpha = t < special_ttl - fade_time ? 1.0f : fade_time > 0 ? (special_ttl - t) / fade_time : 0.0f;
        if (text) text->color = Color(c.r, c.g, c.b, alpha);
    }
    if (MonoPull::Instance) MonoPull::Instance->Return(&gameObject(), "Popup");
}

ENGINE_COMPONENT(InGamePopup) {
    type.Field("text", &InGamePopup::text)
        .Field("TTL", &InGamePopup::TTL)
        .Field("speed", &InGamePopup::speed)
        .Field("fade_time", &InGamePopup::fade_time);
}
