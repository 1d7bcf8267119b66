// What the runtime needs to know of the game before any scene exists.
#pragma once

namespace game {
inline constexpr const char* kTitle = "Brumblet Simulator";
inline constexpr const char* kFirstScene = "menu";
}  // namespace game
