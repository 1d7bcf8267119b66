/*
 * Turns raw input events into the per-frame state that game code asks for: touches, mouse, keys,
 * gamepad and focus. Once a frame InputModule::PollInput collects events from the current source
 * and hands them to Input::BeginFrame, which updates one shared State; the query methods only read
 * it, so answers hold still until the next BeginFrame. Fingers and the left mouse button stand in
 * for each other, depending on whether the source has a touch screen. ScriptedInput is a source
 * that checks a JSON list of events up front and then plays it back by frame number.
 */
#include "engine/input/Input.h"

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <array>
#include <fstream>
#include <map>

namespace engine {
namespace {

constexpr const char* kKeyNames[] = {"None",        "A",
                                     "B",           "C",
                                     "D",           "E",
                                     "F",           "G",
                                     "H",           "I",
                                     "J",           "K",
                                     "L",           "M",
                                     "N",           "O",
                                     "P",           "Q",
                                     "R",           "S",
                                     "T",           "U",
                                     "V",           "W",
                                     "X",           "Y",
                                     "Z",           "Alpha0",
                                     "Alpha1",      "Alpha2",
                                     "Alpha3",      "Alpha4",
                                     "Alpha5",      "Alpha6",
                                     "Alpha7",      "Alpha8",
                                     "Alpha9",      "Space",
                                     "Return",      "Escape",
                                     "Backspace",   "Tab",
                                     "LeftShift",   "RightShift",
                                     "LeftControl", "RightControl",
                                     "LeftAlt",     "RightAlt",
                                     "UpArrow",     "DownArrow",
                                     "LeftArrow",   "RightArrow",
                                     "F1",          "F2",
                                     "F3",          "F4",
                                     "F5",          "F6",
                                     "F7",          "F8",
                                     "F9",          "F10",
                                     "F11",         "F12"};
// Catches a missing or extra name only. The names must also follow the order of KeyCode, because
// both lookups use the index as the key value.
static_assert(std::size(kKeyNames) == size_t(KeyCode::Count));

constexpr int kMouseButtons = 3;
// Touch screens report ten fingers at most; more would only slow every frame down.
constexpr size_t kMaxTouches = 10;
// No screen is this large; a script position beyond it is a mistake.
constexpr double kMaxPixels = 100000;
constexpr int kGamepadAxes = 6;
constexpr int kGamepadButtons = 16;

// A finger from its down event until the frame after it ended. The flags gather what happened
// during one frame, and BeginFrame turns them into the phase the game sees.
struct ActiveTouch {
    Touch touch;
    bool moved = false;
    bool ended = false;
    bool endPending = false;  // lifted in the frame it began: ends next frame
};

// key, mouse and pad hold what is down now and last across frames; the Down and Up arrays mark
// changes within a single frame. active is the working list of fingers, touches the copy of it
// that is handed out.
struct State {
    std::unique_ptr<InputSource> source;
    std::vector<ActiveTouch> active;
    std::vector<Touch> touches;
    std::array<bool, size_t(KeyCode::Count)> key{}, keyDown{}, keyUp{};
    std::array<bool, kMouseButtons> mouse{}, mouseDown{}, mouseUp{};
    std::array<float, kGamepadAxes> axes{};
    std::array<bool, kGamepadButtons> pad{}, padDown{}, padUp{};
    Vec2 mouse_pos{0, 0};
    bool touchScreen = false;
    bool focused = true;
    bool focusLost = false;
};
State& S() {
    static State s;
    return s;
}

// Ended touches are skipped, so a finger lifted and put down again under the same id in one frame
// becomes a new touch beside the old one.
ActiveTouch* FindTouch(int id) {
    for (auto& t : S().active)
        if (t.touch.fingerId == id && !t.ended) return &t;
    return nullptr;
}

void TouchDown(int id, Vec2 p) {
    if (ActiveTouch* t = FindTouch(id)) {
        // A second down without an up: treat as a move of the same finger.
        t->touch.deltaPosition = p - t->touch.position;
        t->touch.position = p;
        t->moved = true;
        return;
    }
    // A finger over the limit is dropped whole: its later moves and lift find no entry and are
    // ignored. Touches that ended this frame still count towards the limit.
    if (S().active.size() >= kMaxTouches) return;
    ActiveTouch t;
    t.touch.fingerId = id;
    t.touch.position = p;
    t.touch.phase = TouchPhase::Began;
    S().active.push_back(t);
}

void TouchMove(int id, Vec2 p) {
    if (ActiveTouch* t = FindTouch(id)) {
        // Adds up, so several moves in one frame give the full travel: from (10,10) to (13,10) to
        // (18,12) makes (8,2). The position must be updated after the delta, which needs the old
        // one.
        t->touch.deltaPosition += p - t->touch.position;
        t->touch.position = p;
        t->moved = true;
    }
}

void TouchUp(int id, Vec2 p, bool hasPosition) {
    if (ActiveTouch* t = FindTouch(id)) {
        if (hasPosition) {
            t->touch.deltaPosition += p - t->touch.position;
            t->touch.position = p;
        }
        // Lifted in the frame it began: the game still sees it begin, and it ends next frame.
        if (t->touch.phase == TouchPhase::Began)
            t->endPending = true;
        else
            t->ended = true;
    }
}

}  // namespace

KeyCode KeyFromName(std::string_view name) {
    // Starts at 1 to skip "None", so that word ends up like an unknown name.
    for (size_t i = 1; i < std::size(kKeyNames); ++i)
        if (name == kKeyNames[i]) return KeyCode(i);
    // Short forms for scripts: "c" is A + 2, which is C, and "7" below is Alpha0 + 7. This needs
    // letters and digits to be consecutive in KeyCode.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return KeyCode(int(KeyCode::A) + (name[0] - 'a'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return KeyCode(int(KeyCode::Alpha0) + (name[0] - '0'));
    return KeyCode::None;
}

const char* KeyName(KeyCode key) {
    size_t i = size_t(key);
    return i < std::size(kKeyNames) ? kKeyNames[i] : "None";
}

// To be called once per frame, even with no events, as it also ends the one-frame Down and Up
// marks. The order matters: old touches are aged first, then events are applied, then phases are
// settled from the flags, and last the list is published.
void Input::BeginFrame(const std::vector<InputEvent>& events, bool touchScreen) {
    auto& s = S();
    s.touchScreen = touchScreen;
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.mouseDown.fill(false);
    s.mouseUp.fill(false);
    s.padDown.fill(false);
    s.padUp.fill(false);
    s.focusLost = false;

    // Last frame's touches move on: ended ones go, the others rest until moved again.
    std::erase_if(s.active, [](const ActiveTouch& t) { return t.ended; });
    for (auto& t : s.active) {
        t.touch.deltaPosition = Vec2(0);
        t.moved = false;
        // Second half of a tap that began and lifted in one frame: it showed Began last time,
        // shows Ended now, and is erased at the next call. With ended set, a new down with this id
        // in the events below starts its own touch.
        if (t.endPending) {
            t.ended = true;
            t.touch.phase = TouchPhase::Ended;
        } else {
            t.touch.phase = TouchPhase::Stationary;
        }
    }

    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::TouchDown: TouchDown(e.id, e.position); break;
            case InputEvent::Kind::TouchMove: TouchMove(e.id, e.position); break;
            case InputEvent::Kind::TouchUp: TouchUp(e.id, e.position, e.hasPosition); break;
            case InputEvent::Kind::MouseDown:
                s.mouse_pos = e.position;
                // A repeated down for a held button gives no second Down mark. Press and release
                // in the same frame leave both marks set and the button up.
                if (e.id >= 0 && e.id < kMouseButtons && !s.mouse[size_t(e.id)]) {
                    s.mouse[size_t(e.id)] = true;
                    s.mouseDown[size_t(e.id)] = true;
                }
                // Without a touch screen the left button acts as finger 0, so code that reads
                // touches works with a mouse as well.
                if (e.id == 0 && !touchScreen) TouchDown(0, e.position);
                break;
            case InputEvent::Kind::MouseMove:
                s.mouse_pos = e.position;
                // Pointer moves count as finger moves only while the left button is held; there is
                // no hovering finger.
                if (s.mouse[0] && !touchScreen) TouchMove(0, e.position);
                break;
            case InputEvent::Kind::MouseUp:
                if (e.hasPosition) s.mouse_pos = e.position;
                if (e.id >= 0 && e.id < kMouseButtons && s.mouse[size_t(e.id)]) {
                    s.mouse[size_t(e.id)] = false;
                    s.mouseUp[size_t(e.id)] = true;
                }
                if (e.id == 0 && !touchScreen) TouchUp(0, e.position, e.hasPosition);
                break;
            case InputEvent::Kind::KeyDown:
                // None is refused, so its slot stays false. Repeats of a held key set no new mark.
                if (e.key != KeyCode::None && !s.key[size_t(e.key)]) {
                    s.key[size_t(e.key)] = true;
                    s.keyDown[size_t(e.key)] = true;
                }
                break;
            case InputEvent::Kind::KeyUp:
                if (e.key != KeyCode::None && s.key[size_t(e.key)]) {
                    s.key[size_t(e.key)] = false;
                    s.keyUp[size_t(e.key)] = true;
                }
                break;
            case InputEvent::Kind::Axis:
                if (e.id >= 0 && e.id < kGamepadAxes) s.axes[size_t(e.id)] = std::clamp(e.value, -1.0f, 1.0f);
                break;
            case InputEvent::Kind::Button:
                if (e.id >= 0 && e.id < kGamepadButtons) {
                    // Analog values are cut at one half: 0.7 is down, while exactly 0.5 is up.
                    bool down = e.value > 0.5f;
                    if (down && !s.pad[size_t(e.id)]) s.padDown[size_t(e.id)] = true;
                    if (!down && s.pad[size_t(e.id)]) s.padUp[size_t(e.id)] = true;
                    s.pad[size_t(e.id)] = down;
                }
                break;
            case InputEvent::Kind::Focus: {
                bool focused = e.value > 0.5f;
                // Only the change from focused to unfocused counts; a repeated loss sets nothing.
                // Released keys and pad buttons get their Up marks as if they had been let go.
                if (s.focused && !focused) {
                    s.focusLost = true;
                    // What was held when the player looked away is let go, or it would stay held.
                    for (size_t k = 0; k < s.key.size(); ++k)
                        if (s.key[k]) s.key[k] = false, s.keyUp[k] = true;
                    for (size_t b = 0; b < s.pad.size(); ++b)
                        if (s.pad[b]) s.pad[b] = false, s.padUp[b] = true;
                    // Axes stay at rest until the next axis event arrives.
                    s.axes.fill(0);
                }
                s.focused = focused;
                break;
            }
        }
    }

    // Settled after all events, since several may hit one finger. Ended wins over the rest, and
    // Began is kept even if the finger moved in its first frame. A finger moved 5 pixels right and
    // back again has a zero delta and stays Stationary.
    for (auto& t : s.active) {
        if (t.ended) {
            t.touch.phase = TouchPhase::Ended;
        } else if (t.touch.phase != TouchPhase::Began && t.moved && t.touch.deltaPosition != Vec2(0)) {
            t.touch.phase = TouchPhase::Moved;
        }
    }
    s.touches.clear();
    for (auto& t : s.active) s.touches.push_back(t.touch);

    // With a touch screen the first finger drives the primary pointer.
    if (touchScreen && !s.touches.empty()) {
        // New touches are appended and erasing keeps the order, so the front one is the finger
        // that has been listed longest.
        const Touch& first = s.touches.front();
        s.mouse_pos = first.position;
        if (first.phase == TouchPhase::Began) {
            s.mouse[0] = true;
            s.mouseDown[0] = true;
        } else if (first.phase == TouchPhase::Ended || first.phase == TouchPhase::Canceled) {
            s.mouse[0] = false;
            s.mouseUp[0] = true;
        }
    }
}

int Input::touchCount() { return int(S().touches.size()); }
Touch Input::GetTouch(int index) {
    auto& t = S().touches;
    // A bad index is logged and answered with a default Touch, so callers need no check of their
    // own.
    if (index < 0 || index >= int(t.size())) {
        Log::Warning("touch {} asked for; there are {}", index, t.size());
        return {};
    }
    return t[size_t(index)];
}
// Refers to the live list, which BeginFrame refills; copy it to keep touches beyond the frame.
const std::vector<Touch>& Input::touches() { return S().touches; }
bool Input::touchSupported() { return S().touchScreen; }

bool Input::GetMouseButton(int b) { return b >= 0 && b < kMouseButtons && S().mouse[size_t(b)]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kMouseButtons && S().mouseDown[size_t(b)]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kMouseButtons && S().mouseUp[size_t(b)]; }
Vec3 Input::mousePosition() { return Vec3(S().mouse_pos, 0); }

// The key is used as an index without a range test, so it must be below KeyCode::Count. None is
// allowed and reads as false.
bool Input::GetKey(KeyCode k) { return S().key[size_t(k)]; }
bool Input::GetKeyDown(KeyCode k) { return S().keyDown[size_t(k)]; }
bool Input::GetKeyUp(KeyCode k) { return S().keyUp[size_t(k)]; }

// Names other than the two here give false without a warning.
bool Input::GetButton(std::string_view name) {
    if (name == "Fire1") return GetMouseButton(0) || GetKey(KeyCode::LeftControl) || GetGamepadButton(0);
    if (name == "Jump") return GetKey(KeyCode::Space) || GetGamepadButton(1);
    return false;
}
bool Input::GetButtonDown(std::string_view name) {
    auto& s = S();
    // Any one source is enough, so pressing LeftControl while the mouse button is already held
    // reports Fire1 as going down again.
    if (name == "Fire1") return GetMouseButtonDown(0) || GetKeyDown(KeyCode::LeftControl) || s.padDown[0];
    if (name == "Jump") return GetKeyDown(KeyCode::Space) || s.padDown[1];
    return false;
}
bool Input::GetButtonUp(std::string_view name) {
    auto& s = S();
    if (name == "Fire1") return GetMouseButtonUp(0) || GetKeyUp(KeyCode::LeftControl) || s.padUp[0];
    if (name == "Jump") return GetKeyUp(KeyCode::Space) || s.padUp[1];
    return false;
}

float Input::GetAxis(std::string_view name) {
    // Each direction counts 1 however many of its keys are held, and opposite directions cancel. D
    // alone gives 1 and the stick is ignored; D with A gives 0, and then the gamepad axis decides.
    auto key = [](KeyCode a, KeyCode b) { return (GetKey(a) || GetKey(b)) ? 1.0f : 0.0f; };
    if (name == "Horizontal") {
        float k = key(KeyCode::D, KeyCode::RightArrow) - key(KeyCode::A, KeyCode::LeftArrow);
        return k != 0 ? k : GetGamepadAxis(0);
    }
    if (name == "Vertical") {
        float k = key(KeyCode::W, KeyCode::UpArrow) - key(KeyCode::S, KeyCode::DownArrow);
        return k != 0 ? k : GetGamepadAxis(1);
    }
    return 0;
}
float Input::GetGamepadAxis(int a) { return a >= 0 && a < kGamepadAxes ? S().axes[size_t(a)] : 0.0f; }
bool Input::GetGamepadButton(int b) { return b >= 0 && b < kGamepadButtons && S().pad[size_t(b)]; }
bool Input::GetGamepadButtonDown(int b) { return b >= 0 && b < kGamepadButtons && S().padDown[size_t(b)]; }
bool Input::hasFocus() { return S().focused; }
bool Input::focusLost() { return S().focusLost; }

void Input::SetSource(std::unique_ptr<InputSource> source) { S().source = std::move(source); }
InputSource* Input::source() { return S().source.get(); }

void Input::Reset() {
    // The source is taken out first, because assigning a fresh State would destroy it. All else
    // returns to its defaults, with focus counted as present.
    auto src = std::move(S().source);
    S() = State{};
    S().source = std::move(src);
}

void InputModule::PollInput() {
    std::vector<InputEvent> events;
    bool touchScreen = false;
    if (InputSource* src = Input::source()) {
        // The frame about to run is the next one.
        src->Poll(Time::frameCount() + 1, events);
        touchScreen = src->touchScreen();
    }
    // Runs without a source too, with an empty list, so that last frame's marks are still cleared.
    Input::BeginFrame(events, touchScreen);
}

void InputModule::Reset() { Input::Reset(); }

InputModule& InputModule::Instance() {
    static InputModule m;
    return m;
}

// --- scripts --------------------------------------------------------------------------------------

std::unique_ptr<ScriptedInput> ScriptedInput::Load(const std::filesystem::path& file,
                                                   std::vector<std::string>& errors) {
    auto j = ReadJsonFile(file, errors);
    if (!j) return nullptr;
    return FromJson(*j, file.string(), errors);
}

std::unique_ptr<ScriptedInput> ScriptedInput::FromJson(const Json& j, const std::string& file,
                                                       std::vector<std::string>& errors) {
    // The caller's list may already hold errors from elsewhere; only those added from here on make
    // this script fail.
    size_t before = errors.size();
    auto err = [&](const std::string& p, const std::string& m) { errors.push_back(file + ": " + p + ": " + m); };
    const Json* list = &j;
    // Takes either a bare list or an object with the list under "events".
    if (j.is_object() && j.contains("events")) list = &j["events"];
    if (!list->is_array()) {
        err("/", "expected a list of events");
        return nullptr;
    }
    static const std::map<std::string, InputEvent::Kind, std::less<>> kinds = {
        {"down", InputEvent::Kind::TouchDown},
        {"move", InputEvent::Kind::TouchMove},
        {"up", InputEvent::Kind::TouchUp},
        {"mouse_down", InputEvent::Kind::MouseDown},
        {"mouse_move", InputEvent::Kind::MouseMove},
        {"mouse_up", InputEvent::Kind::MouseUp},
        {"key_down", InputEvent::Kind::KeyDown},
        {"key_up", InputEvent::Kind::KeyUp},
        {"axis", InputEvent::Kind::Axis},
        {"button", InputEvent::Kind::Button},
        {"focus", InputEvent::Kind::Focus}};
    auto script = std::make_unique<ScriptedInput>();
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        // Names the entry in messages: "/events/3" for the object form, "/3" for the bare list.
        std::string p = (list == &j ? "" : "/events") + std::string("/") + std::to_string(i);
        if (!e.is_object()) {
            err(p, "expected an object");
            // Goes on to the next entry, so one load reports the problems of the whole script
            // instead of just the first.
            continue;
        }
        // Signed and unsigned values are compared in their own type: an unsigned 2^63 read as
        // int64_t would come out negative and be reported as too small.
        if (!e.contains("frame") || !e["frame"].is_number_integer() ||
            (e["frame"].is_number_unsigned() ? e["frame"].get<uint64_t>() < 1 : e["frame"].get<int64_t>() < 1)) {
            err(p + "/frame", "expected a frame number of at least 1");
            continue;
        }
        // This bound is what lets the frame be read as a plain int further down.
        if (e["frame"].is_number_unsigned() ? e["frame"].get<uint64_t>() > uint64_t(INT_MAX)
                                            : e["frame"].get<int64_t>() > INT_MAX) {
            err(p + "/frame", "frame " + e["frame"].dump() + " is beyond the last frame a run can have (" +
                                  std::to_string(INT_MAX) + ")");
            continue;
        }
        if (!e.contains("type") || !e["type"].is_string() || !kinds.count(e["type"].get<std::string>())) {
            err(p + "/type",
                "expected one of down, move, up, mouse_down, mouse_move, mouse_up, key_down, key_up, axis, button, "
                "focus");
            continue;
        }
        InputEvent ev;
        ev.kind = kinds.find(e["type"].get<std::string>())->second;
        // Walks every key of the entry, so a misspelt one is reported and not silently ignored.
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string& k = it.key();
            if (k == "frame" || k == "type") continue;
            // Both spellings fill ev.id: the finger, mouse button, axis or gamepad button,
            // depending on the kind.
            if (k == "id" || k == "button") {
                if (!it->is_number_integer())
                    err(p + "/" + k, "expected an integer");
                else if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t(INT_MAX)
                                                  : it->get<int64_t>() < INT_MIN || it->get<int64_t>() > INT_MAX)
                    err(p + "/" + k, "integer out of range");
                else
                    ev.id = it->get<int>();
            } else if (k == "x" || k == "y") {
                // The limit is tested as "not within" rather than "beyond", so a NaN would fail it
                // as well.
                if (!it->is_number())
                    err(p + "/" + k, "expected a number of pixels");
                else if (!(std::fabs(it->get<double>()) <= kMaxPixels))
                    err(p + "/" + k, it->dump() + " pixels is off any screen");
                else
                    (k == "x" ? ev.position.x : ev.position.y) = it->get<float>();
            } else if (k == "key") {
                // A key that is not a string ends up as None and is reported like an unknown name,
                // as is "None" itself.
                ev.key = it->is_string() ? KeyFromName(it->get<std::string>()) : KeyCode::None;
                if (ev.key == KeyCode::None) err(p + "/key", "unknown key " + it->dump());
            } else if (k == "value") {
                if (!it->is_number())
                    err(p + "/value", "expected a number");
                else if (!(std::fabs(it->get<double>()) <= 1e6))
                    err(p + "/value", "number out of range");
                else
                    ev.value = it->get<float>();
            } else {
                err(p + "/" + k, "unknown key");
            }
        }
        bool isKey = ev.kind == InputEvent::Kind::KeyDown || ev.kind == InputEvent::Kind::KeyUp;
        if (isKey && !e.contains("key")) err(p + "/key", "missing");
        if (e.contains("x") != e.contains("y")) err(p, "give both x and y, or neither");
        // A lift written without a place happens where the finger or pointer is.
        ev.hasPosition = e.contains("x") || e.contains("y") ||
                         (ev.kind != InputEvent::Kind::TouchUp && ev.kind != InputEvent::Kind::MouseUp);
        // A single finger event marks the whole script; the mouse kinds do not.
        if (ev.kind == InputEvent::Kind::TouchDown || ev.kind == InputEvent::Kind::TouchMove ||
            ev.kind == InputEvent::Kind::TouchUp)
            script->fingers_ = true;
        // An entry with a faulty field is still added, which does no harm because the whole script
        // is thrown away below.
        script->events_.emplace_back(e["frame"].get<int>(), ev);
    }
    if (errors.size() != before) return nullptr;
    // The sort is stable, so events of one frame keep their written order: a down and a move both
    // at frame 5 must not swap. Poll depends on the list being sorted by frame.
    std::stable_sort(script->events_.begin(), script->events_.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    return script;
}

// Hands out everything due up to this frame, so events of skipped frames come late rather than
// getting lost. With events at 2, 5, 5 and 9, a first Poll(5) gives three. next_ only moves
// forward, so each event is delivered once.
void ScriptedInput::Poll(int frame, std::vector<InputEvent>& out) {
    while (next_ < events_.size() && events_[next_].first <= frame) out.push_back(events_[next_++].second);
}

}  // namespace engine
