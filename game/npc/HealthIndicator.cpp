#include "game/npc/HealthIndicator.h"

#include <cmath>

using namespace engine;

struct HealthIndicatorFields {
    static void Describe(TypeBuilder<HealthIndicator>& type) {
        type.Field("sr_fill", &HealthIndicator::sr_fill)
            .Field("sr_back", &HealthIndicator::sr_back)
            .Field("anim_time", &HealthIndicator::anim_time)
            .Method("Init", &HealthIndicator::Init)
            .Method("Show", &HealthIndicator::Show)
            .Method("Hide", &HealthIndicator::Hide)
            .Routine("cr_Show", &HealthIndicator::cr_Show)
            .Routine("cr_Hide", &HealthIndicator::cr_Hide);
    }
};

ENGINE_COMPONENT(HealthIndicator) { HealthIndicatorFields::Describe(type); }

void HealthIndicator::Init() {
    // A second run would take the current width as the full one: a fill of 2 set to 0.5 is 1 wide,
    // and 1 would become the new base.
    if (inited) return;
    if (!sr_fill) {
        // Nothing to scale; a later Init may find the fill.
        Log::Warning("health bar '{}' has no sr_fill; its value is not shown", gameObject().name());
        return;
    }
    fill_trans = &sr_fill->transform();
    base_x_scale = x_scale = fill_trans->localScale().x;
    inited = true;
}

// The guard avoids dividing by a base width of zero.
float HealthIndicator::value() const { return base_x_scale != 0 ? x_scale / base_x_scale : 0.0f; }

// The value is a fraction of the full width and is not clamped: with a base of 2, 0.25 gives 0.5.
void HealthIndicator::value(float v) {
    x_scale = base_x_scale * v;
    tmp_vect.x = x_scale;
    if (fill_trans) fill_trans->localScale(tmp_vect);
}

void HealthIndicator::Show() { StartCoroutine(cr_Show()); }

void HealthIndicator::Hide() { StartCoroutine(cr_Hide()); }

void HealthIndicator::Update() {
    Camera* cam = Camera::main();
    if (!cam) return;
    Transform& t = transform();
    const Vec3 d = cam->transform().position() - t.position();
    // Straight above or below the bar the yaw is undefined: keep the one it has.
    if (d.x * d.x + d.z * d.z < 1e-12f) {
        t.eulerAngles(Vec3(0, t.eulerAngles().y, 0));
        return;
    }
    t.LookAt(cam->transform().position());
    // LookAt also tilts the bar towards a higher or lower camera; keeping only the yaw holds it
    // upright.
    t.eulerAngles(Vec3(0, t.eulerAngles().y, 0));
}

void HealthIndicator::LateUpdate() {
    Camera* cam = Camera::main();
    Transform& t = transform();
    Transform* body = t.parent();
    if (!cam || !body) return;
    if (!restLocal_) restLocal_ = t.localPosition();
    t.localPosition(*restLocal_);
    constexpr float kTop = 0.9f;  // viewport height the bar's centre may reach
    auto inView = [&](Vec3 p) {
        const Vec3 v = cam->WorldToViewportPoint(p);
        return v.z > 0 && v.y <= kTop;
    };
    const Vec3 rest = t.position(), feet = body->position();
    if (inView(rest) || !inView(feet)) return;  // nothing to do, or nothing of him below the top
    // Down the line from the head to the feet to where the bar just fits.
    float lo = 0, hi = 1;  // share of the way up: lo fits, hi does not
    for (int i = 0; i < 12; ++i) {
        const float mid = (lo + hi) / 2;
        (inView(feet + (rest - feet) * mid) ? lo : hi) = mid;
    }
    t.position(feet + (rest - feet) * lo);
}

void HealthIndicator::SetAlpha(float alpha) {
    Color c = Color::white;
    c.a = alpha;
    if (sr_fill) sr_fill->color = c;
    if (sr_back) sr_back->color = c;
}

Routine HealthIndicator::cr_Show() {
    // No fade time: shown at once rather than never.
    if (!(anim_time > 0)) {
        SetAlpha(1);
        co_return;
    }
    float elapsed = 0;
    while (elapsed < anim_time) {
        co_await NextFrame();
        elapsed += Time::deltaTime();
        // The last step lands at or past anim_time, so the fade ends with an alpha of at least 1.
        SetAlpha(elapsed / anim_time);
    }
}

Routine HealthIndicator::cr_Hide() {
    if (!(anim_time > 0)) {
        SetAlpha(0);
        co_return;
    }
    float remaining = anim_time;
    while (remaining > 0) {
        co_await NextFrame();
        remaining -= Time::deltaTime();
        // The last step brings remaining to zero or below, so the bar does not stop half faded.
        SetAlpha(remaining / anim_time);
    }
}
