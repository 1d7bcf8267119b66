// Shared by the rig loader and the controller. Not for game code.
#pragma once

#include <string>

namespace engine::anim_detail {

// Logs the message the first time the key is seen since the last World::Reset.
void WarnOnce(const std::string& key, const std::string& message);

}  // namespace engine::anim_detail
