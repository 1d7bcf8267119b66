#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

#include <string>

// The floating virtual joystick: a ring and a stick drawn where the pointer goes down.
class JoystickTest : public engine::Behaviour {
public:
    std::string areaJ;
    std::string stickJ;
    bool show = false;
    float radius = 0;
    engine::Rect rectArea;
    engine::Rect rectStick;
    engine::Vec2 centr{0, 0};
    engine::Vec2 tempStickPos{0, 0};
    engine::Vec2 speed{0, 0};
    static engine::Ref<JoystickTest> joy;
    bool joyActive = true;

    void UpdateC();
    static engine::Vec2 JoyXY();
    static void On();
    static JoystickTest* Off();

    void Start() override;
    void OnGUI() override;
};
