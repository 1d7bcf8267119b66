// Scene and template files, through the same path as `brumblet --validate`.
#include "engine/core/Engine.h"
#include "engine/core/SceneLoader.h"
#include "tests/fuzz/FuzzTarget.h"

BRUMBLET_FUZZ_TARGET(scene) {
    {
        engine::SceneLoader loader;
        loader.ValidateText(fuzz::Text(data, size), "fuzz.json");
    }
    engine::World::Reset();
}
