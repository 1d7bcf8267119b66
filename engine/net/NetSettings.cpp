/*
 * Checks the app and store blocks of the JSON settings and copies accepted values into typed
 * structs. The local predicates decide whether a text is well formed, and the two Check methods
 * report a refused value through SettingsChecker at its JSON pointer, leaving the matching field
 * as it was. One bad value does not stop the checks of the others. In the store block the scheme
 * has to come first, because the links are judged against it.
 */
#include "engine/net/NetSettings.h"

#include "engine/core/Text.h"

#include <fmt/format.h>

#include <utility>

namespace engine {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;

// Plain ASCII ranges, so the answer does not depend on the locale and a negative char is simply no
// letter.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Android package rules: dot-separated parts, each a letter then letters, digits or "_".
bool IsPackageName(std::string_view s) {
    int parts = 0;
    std::size_t start = 0;
    // The bound includes s.size() so that a final dot is caught: in "a.b." start reaches 4, the
    // size, and the empty part there is refused. Empty text fails the same way on the first pass.
    while (start <= s.size()) {
        std::size_t dot = s.find('.', start);
        std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || !IsLetter(part[0])) return false;
        for (char c : part)
            if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A single part such as "game" is well formed but not enough; "game.app" counts 2 and passes.
    return parts >= 2;
}

// With http or https as the scheme, the prefix test in IsStoreLink would let through web addresses
// that IsWebAddress had refused.
bool IsSchemeName(std::string_view s) {
    if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z')) return false;
    for (char c : s)
        if (!(c >= 'a' && c <= 'z') && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return s != "http" && s != "https";
}

std::string TooLong(std::string_view s) {
    return fmt::format("is {} bytes long; an address may have at most {}", s.size(), kMaxAddressBytes);
}

// substr stops at the end of s, so a text shorter than the prefix compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsStoreLink(std::string_view s, std::string_view scheme) {
    if (settings_rules::IsWebAddress(s)) return true;
    if (scheme.empty() || settings_rules::HasBadByte(s)) return false;
    std::string prefix = std::string(scheme) + "://";
    return StartsWith(s, prefix) && s.size() > prefix.size();
}

}  // namespace

void AppSettings::Check(SettingsChecker& c, const json& app, const Pointer& at, AppSettings& out) {
    c.OnlyKeys(app, at, {"identifier"});
    if (auto v = c.String(app, at, "identifier")) {
        if (!IsPackageName(*v))
            c.Fail(at / "identifier",
                   "must be a package name of two or more dot-separated parts, each a letter followed by letters, "
                   "digits or \"_\"");
        else
            out.identifier = *v;
    }
}

void StoreSettings::Check(SettingsChecker& c, const json& store, const Pointer& at, StoreSettings& out) {
    c.OnlyKeys(store, at, {"scheme", "webBase", "GameURL", "FreeGamesURL"});

    if (auto v = c.String(store, at, "scheme")) {
        if (!IsSchemeName(*v))
            c.Fail(at / "scheme",
                   "must be a lower-case scheme name (a letter, then letters, digits, \"+\", \"-\" or \".\") other "
                   "than http and https");
        else
            out.scheme = *v;
    }
    // A base without the final "/" would let a link's first characters change the host.
    if (auto v = c.String(store, at, "webBase")) {
        // The size goes first so that an overlong address gets its own message. back() needs a
        // non-empty string and is reached only once IsWebAddress has accepted the text.
        if (v->size() > kMaxAddressBytes)
            c.Fail(at / "webBase", TooLong(*v));
        else if (!settings_rules::IsWebAddress(*v) || v->back() != '/')
            c.Fail(at / "webBase", "must be an http or https address ending in \"/\"");
        else
            out.webBase = *v;
    }
    // Without a sound scheme the links cannot be judged; the scheme's own line says enough.
    const bool judgeLinks = !out.scheme.empty();
    // Each key is paired with a pointer to its field, so both links go through the same rules and
    // a refused one does not keep the other from being stored.
    for (auto [key, field] : {std::pair{"GameURL", &out.gameURL}, std::pair{"FreeGamesURL", &out.freeGamesURL}}) {
        auto v = c.String(store, at, key);
        if (!v || !judgeLinks) continue;
        if (v->size() > kMaxAddressBytes)
            c.Fail(at / key, TooLong(*v));
        else if (!IsStoreLink(*v, out.scheme))
            c.Fail(
                at / key,
                fmt::format("must be an address starting with \"{}://\", \"http://\" or \"https://\", without spaces",
                            out.scheme));
        else
            *field = *v;
    }
}

}  // namespace engine
