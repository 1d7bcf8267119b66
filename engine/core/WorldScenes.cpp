// Scene loading, now or at the end of the frame.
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

// --- scenes ---------------------------------------------------------------------------------

void World::LoadScene(std::string_view nameOrPath) {
    auto& w = W();
    // Only notes the request; a second call before it is carried out replaces the first name.
    w.pendingScene = std::string(nameOrPath);
    w.sceneRequested = true;
}

bool World::LoadSceneNow(std::string_view nameOrPath) {
    auto& w = W();
    SceneLoader loader;
    // Loads the new scene before touching the old one, so a failed load leaves the current scene
    // running.
    auto loaded = loader.LoadScene(nameOrPath);
    if (!loaded) {
        for (auto& e : loader.errors()) Log::Error("{}", e);
        Log::Error("scene '{}' was not loaded", nameOrPath);
        return false;
    }
    // The old scene goes, except the objects kept across loads.
    auto roots = w.roots;
    // Walks a copy, as destroying a root can change w.roots.
    for (Transform* r : roots)
        if (!r->gameObject().survivesLoad_) Core::DestroyObjectNow(&r->gameObject());
    w.sceneName = loaded->name;
    w.sceneSettings = loaded->settings;
    // Modules are told after the name and settings are in place but before the new roots are
    // attached, so they can read the settings ahead of the objects. The list is copied in case a
    // module changes it.
    for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->SceneLoaded();
    for (GameObject* root : loaded->roots) Core::AttachToScene(root, nullptr);
    return true;
}

const std::string& World::activeSceneName() { return W().sceneName; }
const Json& World::sceneSettings() { return W().sceneSettings; }

}  // namespace engine
