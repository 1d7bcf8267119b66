/*
 * Forwards another source's events to the caller and keeps copies tagged with their frame number,
 * which become a JSON script. Poll adds to the recording and marks it unsaved, Save writes the
 * whole list again, and the destructor saves whatever is still unsaved.
 */
#include "engine/input/Recorder.h"

#include "engine/core/Log.h"

#include <fstream>
#include <iterator>

namespace engine {

Json InputEventToJson(int frame, const InputEvent& e) {
    using K = InputEvent::Kind;
    static constexpr const char* kTypes[] = {"down",     "move",   "up",   "mouse_down", "mouse_move", "mouse_up",
                                             "key_down", "key_up", "axis", "button",     "focus"};
    // The names are looked up by the numeric value of the kind, so they must follow the enum's
    // order. This check catches a missing name but not two that are swapped.
    static_assert(std::size(kTypes) == size_t(K::Focus) + 1, "a name for every kind of event");
    Json j = {{"frame", frame}, {"type", kTypes[int(e.kind)]}};
    switch (e.kind) {
        case K::KeyDown:
        case K::KeyUp: j["key"] = KeyName(e.key); break;
        case K::Axis:
        case K::Button:
            j["id"] = e.id;
            j["value"] = e.value;
            break;
        case K::Focus: j["value"] = e.value; break;
        default:
            j["id"] = e.id;
            j["x"] = e.position.x;
            j["y"] = e.position.y;
            break;
    }
    return j;
}

Recorder::Recorder(std::unique_ptr<InputSource> inner, std::filesystem::path file)
    : inner_(std::move(inner)), file_(std::move(file)) {}

Recorder::~Recorder() {
    // The flag starts out false, so a run without events still writes an empty list.
    if (!saved_) Save();
}

void Recorder::Poll(int frame, std::vector<InputEvent>& out) {
    size_t before = out.size();
    if (inner_) inner_->Poll(frame, out);
    // The caller's vector may already hold events; copying starts where the inner source began to
    // append.
    for (size_t i = before; i < out.size(); ++i) {
        // Keys the script format cannot name are left out rather than written unreadable.
        bool isKey = out[i].kind == InputEvent::Kind::KeyDown || out[i].kind == InputEvent::Kind::KeyUp;
        if (isKey && out[i].key == KeyCode::None) continue;
        events_.emplace_back(frame, out[i]);
        saved_ = false;
    }
}

Json Recorder::ToJson() const {
    Json list = Json::array();
    for (auto& [frame, e] : events_) list.push_back(InputEventToJson(frame, e));
    return list;
}

bool Recorder::Save() {
    // Set before the outcome is known: after a failed write the destructor does not try again
    // unless Poll has recorded more.
    saved_ = true;
    std::ofstream out(file_);
    Json list = ToJson();
    // One event a line: readable, and easy to cut by hand.
    out << "[\n";
    for (size_t i = 0; i < list.size(); ++i) out << "  " << list[i].dump() << (i + 1 < list.size() ? ",\n" : "\n");
    out << "]\n";
    // Flushing first brings buffered write errors into the stream state tested below.
    out.flush();
    if (!out) {
        Log::Error("input recording could not be written to '{}'", file_.string());
        return false;
    }
    return true;
}

}  // namespace engine
