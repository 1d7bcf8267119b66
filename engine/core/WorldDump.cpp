// The state dump and its hash, for comparing runs.
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/core/WorldState.h"

#include <algorithm>
#include <functional>

namespace engine {

using namespace detail;
using detail::Core;

// --- state dump -------------------------------------------------------------------------------

Json World::DumpState() {
    Json objects = Json::array();
    for (GameObject* go : SceneObjects()) {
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
        objects.push_back({{"path", PathOf(*go)},
                           {"tag", go->tag()},
                           {"layer", go->layer()},
                           {"active", go->activeSelf()},
                           {"position", Codec<Vec3>::Write(t.localPosition())},
                           {"rotation", Codec<Quat>::Write(t.localRotation())},
                           {"scale", Codec<Vec3>::Write(t.localScale())},
                           {"components", std::move(comps)}});
    }
    Json classState = Json::object();
    for (auto& f : Registry::ClassFields()) classState[f.owner][f.name] = f.write();
    auto& t = W().time;
    return {{"scene", W().sceneName},
            {"frame", t.frameCount},
            {"time", t.time},
            {"objects", std::move(objects)},
            {"classState", std::move(classState)}};
}

uint64_t World::StateHash() {
    Json state = DumpState();
    state.erase("time");  // covered by the frame count; kept out so the hash only tracks the scene
    std::string s = state.dump();
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace engine
