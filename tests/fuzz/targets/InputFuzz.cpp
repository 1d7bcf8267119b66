// Input scripts: read, then every event applied as the frame loop would.
#include "engine/core/JsonFile.h"
#include "engine/input/Input.h"
#include "tests/fuzz/FuzzTarget.h"

#include <climits>

BRUMBLET_FUZZ_TARGET(input) {
    std::vector<std::string> errors;
    auto json = engine::ParseJson(fuzz::Text(data, size), "script.json", errors);
    if (!json) return;
    auto script = engine::ScriptedInput::FromJson(*json, "script.json", errors);
    if (!script) return;
    std::vector<engine::InputEvent> events;
    script->Poll(INT_MAX, events);
    // A frame's worth of events at a time, with a look at what the game reads.
    for (size_t i = 0; i < events.size(); i += 4) {
        std::vector<engine::InputEvent> frame(events.begin() + long(i),
                                              events.begin() + long(std::min(events.size(), i + 4)));
        engine::Input::BeginFrame(frame, script->touchScreen());
        for (int t = 0; t < engine::Input::touchCount(); ++t) (void)engine::Input::GetTouch(t);
        (void)engine::Input::mousePosition();
        (void)engine::Input::GetAxis("Horizontal");
        (void)engine::Input::GetButtonDown("Fire1");
    }
    engine::Input::Reset();
}
