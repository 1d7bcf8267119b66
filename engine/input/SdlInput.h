// The window's input: mouse, touch, keyboard and game controllers from SDL events, turned into
// the facade's events (pixels, origin at the bottom left). The window runner feeds it.
#pragma once

#include "engine/input/Input.h"

#include <cstdint>
#include <utility>
#include <vector>

union SDL_Event;

namespace engine {

class SdlInput final : public InputSource {
public:
    // Opens the game controllers already plugged in (SDL's controller part must be started).
    SdlInput();
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Takes one SDL event; true when it was input.
    bool Handle(const SDL_Event& e);
    // The window's size in points and its drawable size in pixels (they differ on high-DPI).
    void SetWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

    void Poll(int frame, std::vector<InputEvent>& out) override;
    // True when a touch screen (not a touch pad) is present.
    bool touchScreen() const override { return touchScreen_; }

    // What Handle does with each kind of event, in SDL's units: window points from the top left
    // for the mouse, 0..1 of the screen from the top left for fingers, SDL scan codes for keys.
    void MouseButton(int sdlButton, bool down, int x, int y);
    void MouseMotion(int x, int y);
    enum class FingerPhase { Down, Move, Up };
    void Finger(int64_t fingerId, FingerPhase phase, float nx, float ny);
    void Key(int scancode, bool down, bool repeat);
    void PadAxis(int axis, int value);  // SDL's -32768..32767
    void PadButton(int button, bool down);
    // The window's keyboard focus, and whether it is minimised.
    void WindowFocus(bool focused);
    void WindowMinimised(bool minimised);
    int padCount() const { return int(pads_.size()); }
    void touchScreen(bool value) { touchScreen_ = value; }

private:
    Vec2 WindowToPixels(float x, float y) const;
    void Push(const InputEvent& e);
    void PushFocus(bool before);

    std::vector<InputEvent> queue_;
    std::vector<std::pair<int64_t, int>> fingers_;  // SDL finger -> touch id
    std::vector<void*> pads_;
    float axes_[6] = {};
    int windowW_ = 1280, windowH_ = 720, pixelW_ = 1280, pixelH_ = 720;
    bool touchScreen_ = false;
    bool focused_ = true, minimised_ = false;
};

// The key at an SDL scan code; KeyCode::None for keys the game does not use.
KeyCode KeyFromScancode(int scancode);

}  // namespace engine
