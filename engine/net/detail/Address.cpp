/*
 * Judges addresses by their text alone, with no lookup and no state. IsWebAddress scans the bytes,
 * takes the scheme from SchemeOf and then requires a host; EscapeControls makes text printable for
 * the log.
 */
#include "engine/net/detail/Address.h"

#include <fmt/format.h>

namespace engine::net_detail {
namespace {
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Any text before the first colon can count as a scheme: "localhost:80" gives "localhost", which
// IsWebAddress then refuses by name.
std::string SchemeOf(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(url[0])) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        if (!IsAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return scheme;
}

bool IsWebAddress(std::string_view url, bool allowSpaces, std::string* why) {
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (url.empty()) return fail("empty address");
    for (char c : url) {
        // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control
        // character.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return fail("address holds a control character");
        if (u == ' ' && !allowSpaces) return fail("address holds a space");
    }
    std::string scheme = SchemeOf(url);
    if (scheme.empty()) return fail("address has no scheme");
    if (scheme != "http" && scheme != "https") return fail(fmt::format("scheme \"{}\" is not allowed", scheme));
    std::string_view rest = url.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") return fail("address has no host");
    rest.remove_prefix(2);
    std::size_t hostEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, hostEnd);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty() || authority[0] == ':') return fail("address has no host");

    return true;
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            out += fmt::format("\\x{:02x}", u);
        else
            out += c;
    }
    return out;
}

}  // namespace engine::net_detail
