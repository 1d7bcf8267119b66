/*
 * Translates SDL events into the engine's own and queues them until Poll hands the queue to the
 * frame loop. Handle picks the translator for an event, and the translators can also be called
 * directly. Mouse and finger positions become pixels from the bottom left at the moment they are
 * queued, so SetWindowSize has to be called before input that follows a resize. Fingers, pads and
 * the last axis values are remembered between events, because later events are judged against
 * them.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

// The range checks rely on both enumerations listing these keys consecutively: SDL_SCANCODE_C is
// two past SDL_SCANCODE_A and so gives KeyCode::C. SDL places 0 after 9, while KeyCode has Alpha0
// before Alpha1, so zero needs its own case below.
KeyCode KeyFromScancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return KeyCode(int(KeyCode::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return KeyCode(int(KeyCode::Alpha1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return KeyCode(int(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_RETURN: return KeyCode::Return;
        case SDL_SCANCODE_KP_ENTER: return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        default: return KeyCode::None;
    }
}

// Joysticks that SDL has no controller mapping for are passed over. The opened handles belong to
// pads_ and are closed in the destructor or when the pad is unplugged.
SdlInput::SdlInput() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (SDL_GameController* pad = SDL_GameControllerOpen(i)) pads_.push_back(pad);
    for (int i = 0; i < SDL_GetNumTouchDevices(); ++i)
        if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT) touchScreen_ = true;
}

SdlInput::~SdlInput() {
    for (void* p : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(p));
}

void SdlInput::SetWindowSize(int ww, int wh, int pw, int ph) {
    // At least 1 in each direction, so that WindowToPixels cannot divide by zero when a size is
    // reported as 0.
    windowW_ = std::max(1, ww), windowH_ = std::max(1, wh);
    pixelW_ = std::max(1, pw), pixelH_ = std::max(1, ph);
}

Vec2 SdlInput::WindowToPixels(float x, float y) const {
    // With a window of 1280x720 points and 2560x1440 pixels both scales are 2, so the point (100,
    // 50) from the top left becomes (200, 1340) from the bottom left.
    float sx = float(pixelW_) / float(windowW_), sy = float(pixelH_) / float(windowH_);
    return {x * sx, float(pixelH_) - y * sy};
}

void SdlInput::Push(const InputEvent& e) {
    // Many motion events arrive per frame; the last one of a run says everything.
    using K = InputEvent::Kind;
    // Comparing with the newest entry alone keeps the order around other events: move, press, move
    // stays three events, so the press keeps its place. Moves of two fingers that alternate are
    // not merged either, since their ids differ.
    if ((e.kind == K::MouseMove || e.kind == K::TouchMove) && !queue_.empty() && queue_.back().kind == e.kind &&
        queue_.back().id == e.id) {
        queue_.back() = e;
        return;
    }
    queue_.push_back(e);
}

void SdlInput::MouseButton(int sdlButton, bool down, int x, int y) {
    // The game's numbering: 0 left, 1 right, 2 middle.
    int id = sdlButton == SDL_BUTTON_LEFT     ? 0
             : sdlButton == SDL_BUTTON_RIGHT  ? 1
             : sdlButton == SDL_BUTTON_MIDDLE ? 2
                                              : -1;
    // Extra buttons, such as those on the side of a mouse, have no number in the game and are
    // dropped.
    if (id < 0) return;
    InputEvent e;
    e.kind = down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
    e.id = id;
    e.position = WindowToPixels(float(x), float(y));
    Push(e);
}

void SdlInput::MouseMotion(int x, int y) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseMove;
    e.position = WindowToPixels(float(x), float(y));
    Push(e);
}

void SdlInput::Finger(int64_t fingerId, FingerPhase phase, float nx, float ny) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.first == fingerId; });
    if (phase == FingerPhase::Down && it == fingers_.end()) {
        // The lowest free id, as touch screens number fingers.
        int id = 0;
        while (std::any_of(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.second == id; })) ++id;
        fingers_.emplace_back(fingerId, id);
        it = fingers_.end() - 1;
    }
    if (it == fingers_.end()) return;  // a finger we never saw go down
    InputEvent e;
    e.kind = phase == FingerPhase::Down   ? InputEvent::Kind::TouchDown
             : phase == FingerPhase::Move ? InputEvent::Kind::TouchMove
                                          : InputEvent::Kind::TouchUp;
    e.id = it->second;
    // Finger positions are fractions of the screen, so they scale by the pixel size directly. With
    // a height of 720, ny = 0.25 from the top becomes y = 540 from the bottom. Clamping keeps
    // slight overshoots at the edge on the screen.
    e.position = {std::clamp(nx, 0.0f, 1.0f) * float(pixelW_), (1 - std::clamp(ny, 0.0f, 1.0f)) * float(pixelH_)};
    Push(e);
    // Erased after the event is built, because the id is read through this iterator. From here the
    // id is free for another finger.
    if (phase == FingerPhase::Up) fingers_.erase(it);
}

void SdlInput::Key(int scancode, bool down, bool repeat) {
    // A held key sends repeated downs from SDL; the game gets one KeyDown per press.
    if (repeat) return;
    KeyCode k = KeyFromScancode(scancode);
    if (k == KeyCode::None) return;
    InputEvent e;
    e.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    e.key = k;
    Push(e);
}

void SdlInput::PadAxis(int axis, int value) {
    // SDL's six standard axes are the two sticks and the two triggers; the check also keeps the
    // index inside axes_.
    if (axis < 0 || axis >= 6) return;
    // SDL's lowest value, -32768, would come out just below -1 without the clamp.
    float v = std::clamp(float(value) / 32767.0f, -1.0f, 1.0f);
    // Up is positive for the game; SDL's sticks grow downwards.
    if (axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY) v = -v;
    // A resting stick is never quite still.
    if (std::abs(v) < 0.15f) v = 0;
    // Compared with the last value sent, not the last one read, so a slow drift still gets through
    // once it adds up to 0.01. Falling into the dead zone from outside is a change of at least
    // 0.15 and so is always sent.
    if (std::abs(v - axes_[axis]) < 0.01f) return;
    axes_[axis] = v;
    InputEvent e;
    e.kind = InputEvent::Kind::Axis;
    e.id = axis;
    e.value = v;
    queue_.push_back(e);
}

void SdlInput::PadButton(int button, bool down) {
    InputEvent e;
    e.kind = InputEvent::Kind::Button;
    e.id = button;
    e.value = down ? 1.0f : 0.0f;
    queue_.push_back(e);
}

// Events that are recognised but dropped, such as mouse copies of touches, also return true: the
// result says what sort of event it was, not whether something was queued.
bool SdlInput::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // With a touch screen the fingers drive the pointer; SDL's copies are dropped.
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            MouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            MouseMotion(e.motion.x, e.motion.y);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touch pads move the mouse; only a touch screen gives touches.
            if (SDL_GetTouchDeviceType(e.tfinger.touchId) != SDL_TOUCH_DEVICE_DIRECT) return true;
            // Covers a touch screen that was not listed when the constructor looked.
            touchScreen_ = true;
            auto phase = e.type == SDL_FINGERDOWN ? FingerPhase::Down
                         : e.type == SDL_FINGERUP ? FingerPhase::Up
                                                  : FingerPhase::Move;
            Finger(int64_t(e.tfinger.fingerId), phase, e.tfinger.x, e.tfinger.y);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: Key(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0); return true;
        case SDL_CONTROLLERAXISMOTION: PadAxis(e.caxis.axis, e.caxis.value); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: PadButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN); return true;
        case SDL_CONTROLLERDEVICEADDED:
            // In this event `which` is a device index, as SDL_GameControllerOpen expects; in the
            // removal event below it is an instance id. SDL returns the same handle for a pad that
            // is already open, hence the search before adding.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                if (std::find(pads_.begin(), pads_.end(), pad) == pads_.end()) pads_.push_back(pad);
            }
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (size_t i = 0; i < pads_.size(); ++i) {
                auto* pad = static_cast<SDL_GameController*>(pads_[i]);
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which) {
                    SDL_GameControllerClose(pad);
                    // Erasing shifts the later entries down, so the loop ends here rather than
                    // going on with a stale index.
                    pads_.erase(pads_.begin() + long(i));
                    break;
                }
            }
            return true;
        default: return false;
    }
}

void SdlInput::Poll(int frame, std::vector<InputEvent>& out) {
    (void)frame;
    // Appends, so events already in the vector stay ahead of these. Clearing the queue afterwards
    // means an event is delivered in one frame and not repeated in the next.
    out.insert(out.end(), queue_.begin(), queue_.end());
    queue_.clear();
}

}  // namespace engine
