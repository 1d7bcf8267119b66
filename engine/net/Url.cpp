/*
 * Decides which addresses the app may open and in what form the device gets them. Configure fills
 * one static state from the build settings; ResolveURL then accepts a web address unchanged or
 * moves a store link onto the store's web page, and OpenURL hands the result to the platform's
 * OpenAddress. Until Configure has run, the store scheme is empty and only http and https
 * addresses resolve.
 */
#include "engine/net/Url.h"

#include "engine/net/NetSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/net/detail/Address.h"
#include "engine/net/detail/Opener.h"

namespace engine {
namespace {

constexpr std::size_t kMaxLoggedUrl = 200;

struct State {
    std::string identifier;
    std::string storeScheme;
    std::string storeWebBase;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

std::string UrlForLog(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    // Keep "scheme://" and drop "user:password@" from the authority.
    std::size_t sep = rest.find("://");
    if (sep != std::string_view::npos && rest.substr(0, sep).find_first_of("/?#") == std::string_view::npos) {
        out.append(rest.substr(0, sep + 3));
        rest.remove_prefix(sep + 3);
        std::size_t authorityEnd = rest.find_first_of("/?#");
        std::size_t at = rest.substr(0, authorityEnd).rfind('@');
        if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    // Queries and fragments carry tokens and personal data.
    rest = rest.substr(0, rest.find_first_of("?#"));
    out.append(rest);
    out = net_detail::EscapeControls(out);
    // Cut after escaping, because one control byte grows to four characters; the result is at most
    // 203 long.
    if (out.size() > kMaxLoggedUrl) out = out.substr(0, kMaxLoggedUrl) + "...";
    return out;
}

namespace Application {

void Configure(const BuildSettings& settings) {
    State& s = S();
    s.identifier = settings.Get<AppSettings>().identifier;
    s.storeScheme = settings.Get<StoreSettings>().scheme;
    s.storeWebBase = settings.Get<StoreSettings>().webBase;
    // Without the final "/" a link's first characters could change the host of the page.
    if (!s.storeScheme.empty() &&
        (!net_detail::IsWebAddress(s.storeWebBase, false, nullptr) || s.storeWebBase.back() != '/')) {
        Log::Warning(
            "open: store links stay closed: their web page \"{}\" is not an http or https address ending in \"/\"",
            UrlForLog(s.storeWebBase));
        // With both empty, ResolveURL skips its store branch; the identifier stays set.
        s.storeScheme.clear();
        s.storeWebBase.clear();
    }
}

const std::string& identifier() { return S().identifier; }

std::string ResolveURL(std::string_view url, std::string* why) {
    const State& s = S();
    // A longer one is no page a browser or store opens, and could not reach the opener whole.
    if (url.size() > kMaxAddressBytes) {
        if (why)
            *why = fmt::format("it is {} bytes long; an address may have at most {}", url.size(), kMaxAddressBytes);
        return {};
    }
    std::string scheme = net_detail::SchemeOf(url);
    if (!scheme.empty() && scheme == s.storeScheme && !s.storeWebBase.empty()) {
        // market://details?id=X opens as <web base>details?id=X.
        std::string_view rest = url.substr(scheme.size() + 1);
        if (rest.substr(0, 2) != "//") {
            if (why) *why = fmt::format("store link must start with \"{}://\"", scheme);
            return {};
        }
        if (rest.size() == 2) {
            if (why) *why = fmt::format("store link has nothing after \"{}://\"", scheme);
            return {};
        }
        // The caller's part is unchecked until here, so the joined address goes through the full
        // web check, control characters included.
        std::string web = s.storeWebBase + std::string(rest.substr(2));
        if (!net_detail::IsWebAddress(web, true, why)) return {};
        return web;
    }
    if (!net_detail::IsWebAddress(url, true, why)) return {};
    return std::string(url);
}

bool OpenURL(std::string_view url) {
    std::string why;
    std::string target = ResolveURL(url, &why);
    if (target.empty()) {
        Log::Warning("open: refused \"{}\": {}", UrlForLog(url), why);
        return false;
    }
    return net_detail::OpenAddress(target, url);
}

}  // namespace Application
}  // namespace engine
