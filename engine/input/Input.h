// Input as the game reads it: touches, the primary pointer, keys, named buttons and axes.
// Positions are in pixels with the origin at the bottom left of the screen.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/World.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0, 0};
    Vec2 deltaPosition{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};
// "W", "Space", "UpArrow"... and back; KeyCode::None for an unknown name.
KeyCode KeyFromName(std::string_view name);
const char* KeyName(KeyCode key);

// One raw input event, as a source delivers it.
struct InputEvent {
    enum class Kind {
        TouchDown,
        TouchMove,
        TouchUp,
        MouseDown,
        MouseMove,
        MouseUp,
        KeyDown,
        KeyUp,
        Axis,
        Button,
        Focus
    };
    Kind kind = Kind::KeyDown;
    int id = 0;           // touch id, mouse button, gamepad axis or button
    Vec2 position{0, 0};  // pixels, bottom left origin
    KeyCode key = KeyCode::None;
    float value = 0;          // axis value, button state (1 down, 0 up), or focus (1 the window has it, 0 not)
    bool hasPosition = true;  // false: a lift where the finger or pointer last was
};

// Where events come from: the window, a script, a recording.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Events for the frame about to run (frame numbers start at 1).
    virtual void Poll(int frame, std::vector<InputEvent>& out) = 0;
    virtual bool touchScreen() const { return false; }
};

// A JSON list of timed events, by frame number:
//   [{"frame": 3, "type": "down", "id": 0, "x": 640, "y": 360}, {"frame": 9, "type": "key_down", "key": "W"}]
class ScriptedInput final : public InputSource {
public:
    // Reads a script; problems go to `errors` as `FILE: /pointer: what is wrong`.
    static std::unique_ptr<ScriptedInput> Load(const std::filesystem::path& file, std::vector<std::string>& errors);
    static std::unique_ptr<ScriptedInput> FromJson(const Json& j, const std::string& file,
                                                   std::vector<std::string>& errors);
    void Poll(int frame, std::vector<InputEvent>& out) override;
    // A script with fingers in it plays a touch screen, so its first finger also presses buttons.
    bool touchScreen() const override { return fingers_; }

private:
    std::vector<std::pair<int, InputEvent>> events_;  // sorted by frame
    bool fingers_ = false;
    size_t next_ = 0;
};

// Gamepad buttons by their number in input events and scripts (the standard controller layout).
namespace GamepadButton {
inline constexpr int A = 0, B = 1, X = 2, Y = 3, Back = 4, Guide = 5, Start = 6;
}

class Input {
public:
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool touchSupported();

    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vec3 mousePosition();

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // "Fire1": the primary pointer's button or the left control key or gamepad button 0.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    // "Horizontal" and "Vertical" from the arrow keys, A/D and W/S, or the gamepad's left stick.
    static float GetAxis(std::string_view name);
    static float GetGamepadAxis(int axis);
    static bool GetGamepadButton(int button);
    // True in the frame a gamepad button went down (buttons numbered as GamepadButton below).
    static bool GetGamepadButtonDown(int button);

    // Whether the window has the player's attention: focused and not minimised. While it has not,
    // sound is muted; the game decides what else stops.
    static bool hasFocus();
    // True in the frame the window lost it.
    static bool focusLost();

    // The source the frame loop reads (null: no input at all).
    static void SetSource(std::unique_ptr<InputSource> source);
    static InputSource* source();
    // Applies one frame's events; the input module calls it from the frame loop.
    static void BeginFrame(const std::vector<InputEvent>& events, bool touchScreen);
    static void Reset();
};

// The engine module that polls the source each frame.
class InputModule final : public EngineModule {
public:
    InputModule() : EngineModule(ModuleOrder::Input) {}
    void PollInput() override;
    void Reset() override;
    static InputModule& Instance();
};

}  // namespace engine
