// Address checks shared by fetching and opening; not part of the module's interface.
#pragma once

#include <string>
#include <string_view>

namespace engine::net_detail {

// The scheme in lower case ("https" for "HTTPS://x"); empty when the text has no valid scheme.
std::string SchemeOf(std::string_view url);
// True for "http://host..." or "https://host..." without control characters (nor spaces,
// unless allowed); otherwise false with the reason in why.
bool IsWebAddress(std::string_view url, bool allowSpaces, std::string* why);
// The text with control characters written as \xNN, safe for one log line.
std::string EscapeControls(std::string_view text);

}  // namespace engine::net_detail
