// Handing a checked address to the device; one file per platform gives it. Not part of the
// module's interface.
#pragma once

#include <string>
#include <string_view>

namespace engine::net_detail {

// Opens target, the resolved form of url (which is what log lines name); false with one log line
// when the device refused.
bool OpenAddress(const std::string& target, std::string_view url);

}  // namespace engine::net_detail
