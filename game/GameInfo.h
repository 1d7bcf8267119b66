// What the game is, as the runtime needs to know it before any scene exists.
#pragma once

#include "engine/app/App.h"

namespace game {
// The title, the save folder, the first scene, the command line's own options, the house
// advertisement: handed to the runtime by the executable.
engine::GameDescription Describe();
}  // namespace game
