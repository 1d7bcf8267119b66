// A scene file's "settings" object holds one block per engine module ("render", "physics",
// "navigation"), each read by its module. A reader sends every problem to a report, so that a
// load logs it and `--validate` prints it as one of the file's lines.
#pragma once

#include "engine/core/Log.h"

#include <functional>
#include <string>

namespace engine {

// pointer: from the settings object, e.g. "/physics/gravity"; what: what is wrong; atLoad: what
// a load does instead (may be empty).
using SceneSettingsReport =
    std::function<void(const std::string& pointer, const std::string& what, const std::string& atLoad)>;

// Logs each problem as "scene settings: /pointer: what; atLoad".
SceneSettingsReport LogSceneSettingsProblems(LogLevel level);

}  // namespace engine
