// What the page and its tests may ask the running game in a browser.
#ifdef __EMSCRIPTEN__

#include "engine/core/World.h"

#include <emscripten.h>

#include <string>

// The world's state as JSON, as `--dump-state` writes it; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* engine_state_json() {
    static std::string text;
    text = engine::World::DumpState().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.c_str();
}

#endif
