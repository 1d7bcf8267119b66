// The build settings file.
#include "engine/core/BuildSettings.h"
#include "tests/fuzz/FuzzTarget.h"

BRUMBLET_FUZZ_TARGET(settings) {
    std::vector<std::string> errors;
    engine::ParseBuildSettings(fuzz::Text(data, size), "settings.json", errors);
}
