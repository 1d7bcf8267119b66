/*
 * Turns the mouse pointer into a joystick that appears where the press lands. UpdateC places it on
 * the press, drags the stick inside a circle while the button is held and zeroes the output on
 * release; Control calls it once per frame at most. The static joy refers to the instance whose
 * Start ran last, and JoyXY, On and Off work through it.
 */
#include "game/player/JoystickTest.h"

#include "engine/input/Input.h"
#include "engine/render/Render.h"

using namespace engine;

Ref<JoystickTest> JoystickTest::joy;

void JoystickTest::Start() {
    joy = this;
    enabled(true);
    int h = Screen::height();
    // At a screen height of 800 the area is 200 wide, the stick 100, and the radius 100, half the
    // area.
    rectArea = Rect(0, 0, float(h / 4), float(h / 4));
    rectStick = Rect(0, 0, float(h / 8), float(h / 8));
    radius = float(h / 8);
}

void JoystickTest::UpdateC() {
    Vec3 m = Input::mousePosition();
    float mx = m.x, my = m.y;
    float h = float(Screen::height());
    if (Input::GetMouseButtonDown(0)) {
        rectArea.x = mx - radius;
        // The pointer's y counts from the bottom and the rectangles' from the top, hence h - my. A
        // press at (300, 200) on that screen puts the area at (200, 500) and the stick at (250,
        // 550), both centred on the pointer.
        rectArea.y = (h - my) - radius;
        rectStick.x = rectArea.x + radius * 0.5f;
        rectStick.y = rectArea.y + radius * 0.5f;
        tempStickPos = Vec2(rectStick.x, rectStick.y);
        centr = Vec2(mx, my);
        show = true;
    }
    if (Input::GetMouseButton(0)) {
        // The output reads the stick before this frame's move, so it lags by one frame.
        if (radius != 0) {
            speed.x = Mathf::Clamp((rectStick.x - tempStickPos.x) / radius, -1.0f, 1.0f);
            // The operands are swapped compared with x, so that pushing up is positive.
            speed.y = Mathf::Clamp((tempStickPos.y - rectStick.y) / radius, -1.0f, 1.0f);
        }
        float d = Vector3::Distance(Vec3(centr, 0), Vec3(mx, my, 0));
        if (d <= radius) {
            rectStick.x = tempStickPos.x + (mx - centr.x);
            rectStick.y = tempStickPos.y + (centr.y - my);
        } else {
            // Outside the circle the stick stays on its edge, towards the pointer. The vector
            // cannot be zero here, since the distance is greater than the radius.
            Vec2 v = glm::normalize(centr - Vec2(mx, my)) * radius;
            rectStick.x = tempStickPos.x - v.x;
            rectStick.y = tempStickPos.y + v.y;
        }
    }
    if (Input::GetMouseButtonUp(0)) {
        speed = Vec2(0, 0);
        show = false;
    }
}

Vec2 JoystickTest::JoyXY() {
    // While switched off the joystick reports rest, whatever speed still holds.
    if (joy && joy->joyActive) return joy->speed;
    return Vec2(0, 0);
}

void JoystickTest::On() {
    if (joy) joy->joyActive = true;
}

JoystickTest* JoystickTest::Off() {
    if (joy) joy->joyActive = false;
    return joy.get();
}

void JoystickTest::OnGUI() {
    if (!show || !joyActive) return;
    GUI::DrawTexture(rectArea, areaJ);
    GUI::DrawTexture(rectStick, stickJ);
}

ENGINE_COMPONENT(JoystickTest) {
    type.Field("areaJ", &JoystickTest::areaJ)
        .Field("stickJ", &JoystickTest::stickJ)
        .Field("show", &JoystickTest::show)
        .Field("radius", &JoystickTest::radius)
        .Field("rectArea", &JoystickTest::rectArea)
        .Field("rectStick", &JoystickTest::rectStick)
        .Field("centr", &JoystickTest::centr)
        .Field("tempStickPos", &JoystickTest::tempStickPos)
        .Field("speed", &JoystickTest::speed)
        .Field("joyActive", &JoystickTest::joyActive)
        .ClassField("joy", &JoystickTest::joy);
}
