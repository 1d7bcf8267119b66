#include "engine/core/BuildSettings.h"

#include "engine/core/JsonFile.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

namespace engine {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;

constexpr std::size_t kSdkKeyLength = 86;
constexpr std::size_t kMaxAdUnitIdLength = 64;
constexpr double kMaxLatencySeconds = 60.0;
constexpr double kMaxDisplaySeconds = 300.0;
constexpr int kMaxRewardAmount = 1'000'000;

// The root has the empty pointer; "/" reads better in a message.
std::string Show(const Pointer& p) {
    std::string s = p.to_string();
    return s.empty() ? "/" : s;
}

bool IsIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsIdText(std::string_view s) { return std::all_of(s.begin(), s.end(), IsIdChar); }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Android package rules: dot-separated parts, each a letter then letters, digits or "_".
bool IsPackageName(std::string_view s) {
    int parts = 0;
    std::size_t start = 0;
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
    return parts >= 2;
}

bool IsSchemeName(std::string_view s) {
    if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z')) return false;
    for (char c : s)
        if (!(c >= 'a' && c <= 'z') && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return s != "http" && s != "https";
}

// Spaces and control bytes never belong in an address we hand on.
bool HasBadByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsWebAddress(std::string_view s) {
    std::size_t rest;
    if (StartsWith(s, "http://"))
        rest = 7;
    else if (StartsWith(s, "https://"))
        rest = 8;
    else
        return false;
    if (HasBadByte(s)) return false;
    std::size_t hostEnd = s.find_first_of("/?#", rest);
    return (hostEnd == std::string_view::npos ? s.size() : hostEnd) > rest;
}

bool IsStoreLink(std::string_view s, std::string_view scheme) {
    if (IsWebAddress(s)) return true;
    if (scheme.empty() || HasBadByte(s)) return false;
    std::string prefix = std::string(scheme) + "://";
    return StartsWith(s, prefix) && s.size() > prefix.size();
}

// The promo address is formatted with {0} and {1}; any other brace would break that.
bool HasOnlyPromoPlaceholders(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '{') {
            if (i + 2 >= s.size() || (s[i + 1] != '0' && s[i + 1] != '1') || s[i + 2] != '}') return false;
            i += 2;
        } else if (s[i] == '}') {
            return false;
        }
    }
    return true;
}

// Finds keys that appear twice in one object, which a plain parse would silently drop.
class DuplicateKeyFinder {
public:
    std::vector<Pointer> duplicates;
    std::string parseError;
    std::optional<Pointer> tooDeepAt;

    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(json::number_integer_t) { return Value(); }
    bool number_unsigned(json::number_unsigned_t) { return Value(); }
    bool number_float(json::number_float_t, const std::string&) { return Value(); }
    bool string(std::string&) { return Value(); }
    bool binary(json::binary_t&) { return Value(); }
    bool start_object(std::size_t) {
        Value();
        if (TooDeep()) return false;
        frames_.push_back({false, 0, {}, {}});
        return true;
    }
    bool key(std::string& k) {
        Frame& f = frames_.back();
        f.current = k;
        if (!f.keys.insert(k).second) duplicates.push_back(Here());
        return true;
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        Value();
        if (TooDeep()) return false;
        frames_.push_back({true, 0, {}, {}});
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        std::string what = e.what();
        std::size_t cut = what.find("] ");
        parseError = cut == std::string::npos ? what : what.substr(cut + 2);
        return false;
    }

private:
    struct Frame {
        bool array;
        std::size_t next;
        std::set<std::string> keys;
        std::string current;
    };
    std::vector<Frame> frames_;

    // Nothing is read from values nested this deep, and walking them could exhaust the stack.
    bool TooDeep() {
        if (frames_.size() < size_t(kMaxJsonDepth)) return false;
        tooDeepAt = Here();
        return true;
    }
    bool Value() {
        if (!frames_.empty() && frames_.back().array) frames_.back().current = std::to_string(frames_.back().next++);
        return true;
    }
    Pointer Here() const {
        Pointer p;
        for (const Frame& f : frames_) p /= f.current;
        return p;
    }
};

// Walks the document, reporting each problem as one line and keeping what is sound.
class Checker {
public:
    Checker(std::string_view file, std::vector<std::string>& errors) : file_(file), errors_(errors) {}

    bool ok() const { return ok_; }

    void Fail(const Pointer& p, std::string_view what) {
        errors_.push_back(file_ + ": " + Show(p) + ": " + std::string(what));
        ok_ = false;
    }

    // Reports keys that are not in the list; a typo must not pass as a default.
    void OnlyKeys(const json& obj, const Pointer& at, std::initializer_list<std::string_view> known) {
        for (const auto& [k, v] : obj.items())
            if (std::find(known.begin(), known.end(), k) == known.end()) Fail(at / k, "is not a known setting");
    }

    const json* Field(const json& obj, const Pointer& at, const char* key, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Fail(at / key, "is missing");
            return nullptr;
        }
        return &*it;
    }

    const json* Object(const json& obj, const Pointer& at, const char* key) {
        const json* v = Field(obj, at, key, true);
        if (!v) return nullptr;
        if (!v->is_object()) {
            Fail(at / key, "must be an object");
            return nullptr;
        }
        return v;
    }

    std::optional<std::string> String(const json& obj, const Pointer& at, const char* key, bool required = true) {
        const json* v = Field(obj, at, key, required);
        if (!v) return std::nullopt;
        if (!v->is_string()) {
            Fail(at / key, "must be a string");
            return std::nullopt;
        }
        return v->get<std::string>();
    }

    std::optional<double> Number(const json& obj, const Pointer& at, const char* key) {
        const json* v = Field(obj, at, key, true);
        if (!v) return std::nullopt;
        if (!v->is_number()) {
            Fail(at / key, "must be a number");
            return std::nullopt;
        }
        return v->get<double>();
    }

    std::optional<long long> Whole(const json& v, const Pointer& at) {
        if (v.is_number_integer()) {
            if (v.is_number_unsigned() && v.get<unsigned long long>() > 0x7fffffffffffffffULL)
                return 0x7fffffffffffffffLL;
            return v.get<long long>();
        }
        Fail(at, "must be a whole number");
        return std::nullopt;
    }

private:
    std::string file_;
    std::vector<std::string>& errors_;
    bool ok_ = true;
};

void CheckSimulation(Checker& c, const json& sim, const Pointer& at, AdsSimulation& out) {
    c.OnlyKeys(sim, at,
               {"fillRate", "loadLatencyMinSeconds", "loadLatencyMaxSeconds", "displaySeconds",
                "rewardedCountdownSeconds", "rewardLabel", "rewardAmount", "failureCodes"});

    if (auto v = c.Number(sim, at, "fillRate")) {
        if (*v < 0.0 || *v > 1.0)
            c.Fail(at / "fillRate", "must be a number from 0 to 1");
        else
            out.fillRate = *v;
    }
    auto latencyText = fmt::format("must be a number of seconds from 0 to {}", kMaxLatencySeconds);
    // Plain values with flags, not optionals: GCC takes an empty optional's payload for a read.
    double lo = 0, hi = 0;
    bool haveLo = false, haveHi = false;
    if (auto v = c.Number(sim, at, "loadLatencyMinSeconds")) {
        if (*v < 0.0 || *v > kMaxLatencySeconds)
            c.Fail(at / "loadLatencyMinSeconds", latencyText);
        else
            lo = *v, haveLo = true;
    }
    if (auto v = c.Number(sim, at, "loadLatencyMaxSeconds")) {
        if (*v < 0.0 || *v > kMaxLatencySeconds)
            c.Fail(at / "loadLatencyMaxSeconds", latencyText);
        else
            hi = *v, haveHi = true;
    }
    if (haveLo && haveHi && hi < lo)
        c.Fail(at / "loadLatencyMaxSeconds", "must not be less than loadLatencyMinSeconds");
    if (haveLo) out.loadLatencyMinSeconds = lo;
    if (haveHi) out.loadLatencyMaxSeconds = hi;

    auto display = c.Number(sim, at, "displaySeconds");
    if (display && (*display <= 0.0 || *display > kMaxDisplaySeconds)) {
        c.Fail(at / "displaySeconds",
               fmt::format("must be a number of seconds above 0 and at most {}", kMaxDisplaySeconds));
        display.reset();
    }
    if (display) out.displaySeconds = *display;
    // The close button must appear before the ad closes by itself.
    if (auto v = c.Number(sim, at, "rewardedCountdownSeconds")) {
        if (*v < 0.0 || (display && *v > *display))
            c.Fail(at / "rewardedCountdownSeconds", "must be a number of seconds from 0 to displaySeconds");
        else
            out.rewardedCountdownSeconds = *v;
    }

    if (auto v = c.String(sim, at, "rewardLabel")) {
        if (v->empty())
            c.Fail(at / "rewardLabel", "must not be empty");
        else
            out.rewardLabel = *v;
    }
    if (const json* v = c.Field(sim, at, "rewardAmount", true)) {
        if (auto n = c.Whole(*v, at / "rewardAmount")) {
            if (*n < 1 || *n > kMaxRewardAmount)
                c.Fail(at / "rewardAmount", fmt::format("must be a whole number from 1 to {}", kMaxRewardAmount));
            else
                out.rewardAmount = static_cast<int>(*n);
        }
    }

    if (const json* v = c.Field(sim, at, "failureCodes", false)) {
        Pointer codesAt = at / "failureCodes";
        if (!v->is_array()) {
            c.Fail(codesAt, "must be a list of whole numbers");
        } else {
            for (std::size_t i = 0; i < v->size(); ++i) {
                auto n = c.Whole((*v)[i], codesAt / i);
                if (!n) continue;
                if (*n == 0 || *n < -0x7fffffffLL || *n > 0x7fffffffLL)
                    c.Fail(codesAt / i, "must be a non-zero whole number that fits in 32 bits");
                else
                    out.failureCodes.push_back(static_cast<int>(*n));
            }
        }
    }
}

void CheckAds(Checker& c, const json& ads, const Pointer& at, BuildSettings& out) {
    c.OnlyKeys(
        ads, at,
        {"sdkKey", "interstitialAdUnitId", "rewardedAdUnitId", "bannerAdUnitId", "bannerPosition", "simulation"});

    if (auto v = c.String(ads, at, "sdkKey")) {
        if (v->size() != kSdkKeyLength || !IsIdText(*v))
            c.Fail(at / "sdkKey",
                   fmt::format("must be {} characters of letters, digits, \"-\" and \"_\"", kSdkKeyLength));
        else
            out.sdkKey = *v;
    }

    // Callbacks are told apart by ad unit id, so the three must differ.
    struct Unit {
        const char* key;
        std::string* field;
    };
    const Unit units[] = {{"interstitialAdUnitId", &out.interstitialAdUnitId},
                          {"rewardedAdUnitId", &out.rewardedAdUnitId},
                          {"bannerAdUnitId", &out.bannerAdUnitId}};
    for (std::size_t i = 0; i < std::size(units); ++i) {
        auto v = c.String(ads, at, units[i].key);
        if (!v) continue;
        if (v->empty() || v->size() > kMaxAdUnitIdLength || !IsIdText(*v)) {
            c.Fail(at / units[i].key,
                   fmt::format("must be 1 to {} characters of letters, digits, \"-\" and \"_\"", kMaxAdUnitIdLength));
            continue;
        }
        *units[i].field = *v;
        for (std::size_t j = 0; j < i; ++j)
            if (*units[j].field == *v)
                c.Fail(at / units[i].key, fmt::format("must differ from {}", Show(at / units[j].key)));
    }

    if (auto v = c.String(ads, at, "bannerPosition", false)) {
        if (std::find(kBannerPositionNames.begin(), kBannerPositionNames.end(), *v) == kBannerPositionNames.end())
            c.Fail(at / "bannerPosition", fmt::format("must be one of {}", fmt::join(kBannerPositionNames, ", ")));
        else
            out.bannerPosition = *v;
    }

    if (const json* sim = c.Object(ads, at, "simulation"))
        CheckSimulation(c, *sim, at / "simulation", out.adsSimulation);
}

void CheckStore(Checker& c, const json& store, const Pointer& at, BuildSettings& out) {
    c.OnlyKeys(store, at, {"scheme", "webBase", "GameURL", "FreeGamesURL"});

    if (auto v = c.String(store, at, "scheme")) {
        if (!IsSchemeName(*v))
            c.Fail(at / "scheme",
                   "must be a lower-case scheme name (a letter, then letters, digits, \"+\", \"-\" or \".\") other "
                   "than http and https");
        else
            out.storeScheme = *v;
    }
    // A base without the final "/" would let a link's first characters change the host.
    if (auto v = c.String(store, at, "webBase")) {
        if (!IsWebAddress(*v) || v->back() != '/')
            c.Fail(at / "webBase", "must be an http or https address ending in \"/\"");
        else
            out.storeWebBase = *v;
    }
    // Without a sound scheme the links cannot be judged; the scheme's own line says enough.
    const bool judgeLinks = !out.storeScheme.empty();
    for (auto [key, field] : {std::pair{"GameURL", &out.gameURL}, std::pair{"FreeGamesURL", &out.freeGamesURL}}) {
        auto v = c.String(store, at, key);
        if (!v || !judgeLinks) continue;
        if (!IsStoreLink(*v, out.storeScheme))
            c.Fail(
                at / key,
                fmt::format("must be an address starting with \"{}://\", \"http://\" or \"https://\", without spaces",
                            out.storeScheme));
        else
            *field = *v;
    }
}

void CheckRoot(Checker& c, const json& root, BuildSettings& out) {
    Pointer at;
    if (!root.is_object()) {
        c.Fail(at, "must be an object");
        return;
    }
    c.OnlyKeys(root, at, {"app", "ads", "store", "crossPromo"});

    if (const json* app = c.Object(root, at, "app")) {
        Pointer appAt = at / "app";
        c.OnlyKeys(*app, appAt, {"identifier"});
        if (auto v = c.String(*app, appAt, "identifier")) {
            if (!IsPackageName(*v))
                c.Fail(appAt / "identifier",
                       "must be a package name of two or more dot-separated parts, each a letter followed by letters, "
                       "digits or \"_\"");
            else
                out.appIdentifier = *v;
        }
    }
    if (const json* ads = c.Object(root, at, "ads")) CheckAds(c, *ads, at / "ads", out);
    if (const json* store = c.Object(root, at, "store")) CheckStore(c, *store, at / "store", out);
    if (const json* promo = c.Object(root, at, "crossPromo")) {
        Pointer promoAt = at / "crossPromo";
        c.OnlyKeys(*promo, promoAt, {"bannerServerURL"});
        if (auto v = c.String(*promo, promoAt, "bannerServerURL")) {
            if (!IsWebAddress(*v))
                c.Fail(promoAt / "bannerServerURL", "must be an http or https address without spaces");
            else if (!HasOnlyPromoPlaceholders(*v))
                c.Fail(promoAt / "bannerServerURL", "may hold no braces other than the placeholders {0} and {1}");
            else
                out.bannerServerURL = *v;
        }
    }
}

}  // namespace

std::optional<BuildSettings> ParseBuildSettings(std::string_view text, std::string_view fileName,
                                                std::vector<std::string>& errors) {
    Checker c(fileName, errors);
    DuplicateKeyFinder finder;
    if (!json::sax_parse(text, &finder)) {
        if (finder.tooDeepAt)
            c.Fail(*finder.tooDeepAt, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        else
            c.Fail(Pointer(), "not valid JSON: " + finder.parseError);
        return std::nullopt;
    }
    for (const Pointer& p : finder.duplicates) c.Fail(p, "appears more than once");

    json root = json::parse(text, nullptr, false);
    BuildSettings out;
    CheckRoot(c, root, out);
    if (!c.ok()) return std::nullopt;
    return out;
}

std::optional<BuildSettings> LoadBuildSettings(const std::string& path, std::vector<std::string>& errors) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.push_back(path + ": /: cannot be read (" + std::strerror(errno) + ")");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseBuildSettings(text.str(), path, errors);
}

namespace {
BuildSettings& Current() {
    static BuildSettings s;
    return s;
}
}  // namespace
const BuildSettings& CurrentBuildSettings() { return Current(); }
void SetCurrentBuildSettings(BuildSettings settings) { Current() = std::move(settings); }

}  // namespace engine
