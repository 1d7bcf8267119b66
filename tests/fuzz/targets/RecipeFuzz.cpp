// Sound synthesis recipes.
#include "engine/audio/Audio.h"
#include "engine/core/JsonFile.h"
#include "tests/fuzz/FuzzTarget.h"

// Only input that parses as JSON reaches the synthesiser; error messages are collected because
// both calls take the list, then dropped.
BRUMBLET_FUZZ_TARGET(recipe) {
    std::vector<std::string> errors;
    auto json = engine::ParseJson(fuzz::Text(data, size), "recipe.json", errors);
    if (!json) return;
    engine::AudioClips::Synthesise("fuzz", *json, errors, "recipe.json");
}
