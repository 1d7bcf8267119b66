// Procedural animation rigs.
#include "engine/anim/Anim.h"
#include "engine/core/JsonFile.h"
#include "tests/fuzz/FuzzTarget.h"

// Passes input that parses as JSON on to the rig parser; other input ends the run there.
BRUMBLET_FUZZ_TARGET(rig) {
    std::vector<std::string> errors;
    auto json = engine::ParseJson(fuzz::Text(data, size), "rig.json", errors);
    if (!json) return;
    engine::Rigs::Parse("fuzz", *json, errors, "rig.json");
}
