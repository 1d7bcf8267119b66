/*
 * Builds a report function that logs each settings problem as one line, omitting the fallback when
 * it is empty.
 */
#include "engine/core/SceneSettings.h"

namespace engine {

SceneSettingsReport LogSceneSettingsProblems(LogLevel level) {
    return [level](const std::string& pointer, const std::string& what, const std::string& atLoad) {
        Log::Write(level, "scene settings: " + pointer + ": " + what + (atLoad.empty() ? "" : "; " + atLoad));
    };
}

}  // namespace engine
