#include "game/GameInfo.h"

// Component types of the game register themselves from their own files; this one keeps the
// library non-empty and names the game.
namespace game {
const char* Title() { return kTitle; }
}  // namespace game
