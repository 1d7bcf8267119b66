// The build settings file.
#include "tests/support/GameBuildSettings.h"
#include "tests/fuzz/FuzzTarget.h"

// Hands the raw text straight to the settings parser and ignores the errors it collects.
BRUMBLET_FUZZ_TARGET(settings) {
    std::vector<std::string> errors;
    testing_support::ParseGameBuildSettings(fuzz::Text(data, size), "settings.json", errors);
}
