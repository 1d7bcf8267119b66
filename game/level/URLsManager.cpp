/*
 * Keeps one instance alive across scenes and opens its two links on request. The first to awake
 * claims the static instance and settles its links; later ones remove themselves.
 */
#include "game/level/URLsManager.h"

#include "engine/net/NetSettings.h"
#include "engine/net/Url.h"

using namespace engine;

Ref<URLsManager> URLsManager::instance;

void URLsManager::Awake() {
    if (!instance) {
        // The root is what gets kept, so whatever else hangs under it survives scene changes as
        // well.
        World::DontDestroyOnLoad(&transform().root().gameObject());
        instance = this;
        // Scenes may leave the links to the build's settings.
        if (gameURL.empty()) gameURL = CurrentBuildSettings().Get<StoreSettings>().gameURL;
        if (freeGamesURL.empty()) freeGamesURL = CurrentBuildSettings().Get<StoreSettings>().freeGamesURL;
    } else if (instance.get() != this) {
        // Only this duplicate's own object goes, and the links set on it are never used.
        World::Destroy(&gameObject());
    }
}

void URLsManager::OpenGameURL() {
    Log::Info("GameURL");
    Application::OpenURL(gameURL);
}

void URLsManager::OpenFreeGamesURL() {
    Log::Info("FreeGamesURL");
    Application::OpenURL(freeGamesURL);
}

ENGINE_COMPONENT(URLsManager) {
    type.Field("gameURL", &URLsManager::gameURL)
        .Field("freeGamesURL", &URLsManager::freeGamesURL)
        .Method("OpenGameURL", &URLsManager::OpenGameURL)
        .Method("OpenFreeGamesURL", &URLsManager::OpenFreeGamesURL)
        .ClassField("instance", &URLsManager::instance);
}
