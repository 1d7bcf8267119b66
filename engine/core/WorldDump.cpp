// The state dump and its hash, for comparing runs.
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/core/WorldState.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace engine {

using namespace detail;
using detail::Core;

// --- state dump -------------------------------------------------------------------------------

namespace {
// One object with every registered field of its components.
Json ObjectState(GameObject* go) {
    const Transform& t = go->transform();
    Json comps = Json::array();
    for (auto& c : go->components()) {
        Json jc = Json::object();
        jc["type"] = c->type().name;
        jc["enabled"] = c->enabled();
        const void* self = c->type().self(c.get());
        for (auto& f : c->type().fields) jc[f.name] = f.write(self);
        comps.push_back(std::move(jc));
    }
    return {{"path", World::PathOf(*go)},
            {"tag", go->tag()},
            {"layer", go->layer()},
            {"active", go->activeSelf()},
            {"position", Codec<Vec3>::Write(t.localPosition())},
            {"rotation", Codec<Quat>::Write(t.localRotation())},
            {"scale", Codec<Vec3>::Write(t.localScale())},
            {"components", std::move(comps)}};
}

Json ClassState() {
    Json classState = Json::object();
    for (auto& f : Registry::ClassFields()) classState[f.owner][f.name] = f.write();
    return classState;
}
}  // namespace

Json World::DumpState() {
    Settle();
    Json objects = Json::array();
    for (GameObject* go : SceneObjects()) objects.push_back(ObjectState(go));
    auto& t = W().time;
    return {{"scene", W().sceneName},
            {"frame", t.frameCount},
            {"time", t.time},
            {"objects", std::move(objects)},
            {"classState", ClassState()}};
}

namespace {
// FNV-1a over the compact text of the dump, fed as it is written: the town's text runs to
// megabytes, and holding it whole set the peak memory of a headless run.
struct HashingOutput final : nlohmann::detail::output_adapter_protocol<char> {
    uint64_t h = 1469598103934665603ull;
    void write_character(char c) override {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    void write_characters(const char* s, std::size_t length) override {
        for (std::size_t i = 0; i < length; ++i) write_character(s[i]);
    }
};
}  // namespace

uint64_t World::StateHash() {
    // The compact text of the dump without its "time" (covered by the frame count, kept out so
    // the hash only tracks the scene), written one object at a time: the keys of an object come
    // in sorted order, "classState", "frame", "objects", "scene".
    Settle();
    auto out = std::make_shared<HashingOutput>();
    // Fields keep text well-formed where it comes in; should a byte slip through, it is hashed as
    // U+FFFD rather than ending the run.
    nlohmann::detail::serializer<Json> writer(out, ' ', nlohmann::detail::error_handler_t::replace);
    auto text = [&](const char* s) { out->write_characters(s, std::strlen(s)); };
    text("{\"classState\":");
    writer.dump(ClassState(), false, false, 0);
    text(",\"frame\":");
    writer.dump(Json(W().time.frameCount), false, false, 0);
    text(",\"objects\":[");
    bool first = true;
    for (GameObject* go : SceneObjects()) {
        if (!first) text(",");
        first = false;
        writer.dump(ObjectState(go), false, false, 0);
    }
    text("],\"scene\":");
    writer.dump(Json(W().sceneName), false, false, 0);
    text("}");
    return out->h;
}

}  // namespace engine
