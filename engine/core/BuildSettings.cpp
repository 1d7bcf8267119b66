/*
 * Turns the text of a JSON settings file into a BuildSettings, or into error lines and no
 * settings. LoadBuildSettings reads the file and passes its text to ParseBuildSettings, which goes
 * over it twice: a first pass catches bad syntax, deep nesting and repeated keys, then a normal
 * parse builds the tree that each section's check reads. The checks report through one
 * SettingsChecker, which carries on after a failure, so a single run can list many problems. The
 * settings in force are held apart from this, in one static object that is replaced whole.
 */
#include "engine/core/BuildSettings.h"

#include "engine/core/JsonFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace engine {

using nlohmann::json;
using Pointer = json::json_pointer;

std::string ShowPointer(const Pointer& p) {
    std::string s = p.to_string();
    return s.empty() ? "/" : s;
}

namespace settings_rules {

// An empty text passes, as there is no character to reject; a caller that needs at least one must
// check for it.
bool IsIdText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool HasBadByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control bytes;
        // the cast lets UTF-8 text through.
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool IsWebAddress(std::string_view s) {
    std::size_t rest;
    // The comparison is case-sensitive, so a scheme in capitals is refused.
    if (s.substr(0, 7) == "http://")
        rest = 7;
    else if (s.substr(0, 8) == "https://")
        rest = 8;
    else
        return false;
    if (HasBadByte(s)) return false;
    std::size_t hostEnd = s.find_first_of("/?#", rest);
    return (hostEnd == std::string_view::npos ? s.size() : hostEnd) > rest;
}

}  // namespace settings_rules

void SettingsChecker::Fail(const Pointer& p, std::string_view what) {
    errors_.push_back(file_ + ": " + ShowPointer(p) + ": " + std::string(what));
    // Never set back to true, and separate from errors_, which may already hold lines from
    // elsewhere.
    ok_ = false;
}

void SettingsChecker::OnlyKeys(const json& obj, const Pointer& at, std::initializer_list<std::string_view> known) {
    OnlyKeys(obj, at, std::vector<std::string_view>(known));
}

void SettingsChecker::OnlyKeys(const json& obj, const Pointer& at, const std::vector<std::string_view>& known) {
    for (const auto& [k, v] : obj.items())
        if (std::find(known.begin(), known.end(), k) == known.end()) Fail(at / k, "is not a known setting");
}

// A key whose value is JSON null counts as present and is left to the caller's type check. The
// pointer leads into obj and lives no longer than it does.
const json* SettingsChecker::Field(const json& obj, const Pointer& at, const char* key, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) Fail(at / key, "is missing");
        return nullptr;
    }
    return &*it;
}

const json* SettingsChecker::Object(const json& obj, const Pointer& at, const char* key) {
    const json* v = Field(obj, at, key, true);
    if (!v) return nullptr;
    if (!v->is_object()) {
        Fail(at / key, "must be an object");
        return nullptr;
    }
    return v;
}

// An optional key may be absent without a report, but one that is there with the wrong type still
// fails.
std::optional<std::string> SettingsChecker::String(const json& obj, const Pointer& at, const char* key, bool required) {
    const json* v = Field(obj, at, key, required);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        Fail(at / key, "must be a string");
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<double> SettingsChecker::Number(const json& obj, const Pointer& at, const char* key) {
    const json* v = Field(obj, at, key, true);
    if (!v) return std::nullopt;
    if (!v->is_number()) {
        Fail(at / key, "must be a number");
        return std::nullopt;
    }
    return v->get<double>();
}

std::optional<long long> SettingsChecker::Whole(const json& v, const Pointer& at) {
    if (v.is_number_integer()) {
        // Clamped so that a huge value stays huge for the caller's range check:
        // 18446744073709551615 would otherwise turn into -1.
        if (v.is_number_unsigned() && v.get<unsigned long long>() > 0x7fffffffffffffffULL) return 0x7fffffffffffffffLL;
        return v.get<long long>();
    }
    // The test is on the type, not the value, so 2.0 fails too.
    Fail(at, "must be a whole number");
    return std::nullopt;
}

namespace {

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
        // Comes before the push, so that a container inside an array takes its index in the
        // parent's frame and Here() gives the right path.
        Value();
        if (TooDeep()) return false;
        frames_.push_back({false, 0, {}, {}});
        return true;
    }
    bool key(std::string& k) {
        Frame& f = frames_.back();
        f.current = k;
        // The set belongs to one object, so the same key in a sibling is no duplicate; a key given
        // three times is listed twice.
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
        // The library puts its exception id in square brackets before the text; only what follows
        // is kept.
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
    // The open containers, outermost first; their current entries joined together are the path of
    // the value being read.
    std::vector<Frame> frames_;

    // Nothing is read from values nested this deep, and walking them could exhaust the stack.
    bool TooDeep() {
        // Returning false from the start events ends the parse without a parse_error call, so
        // parseError stays empty; ParseBuildSettings therefore looks at tooDeepAt first.
        if (frames_.size() < size_t(kMaxJsonDepth)) return false;
        tooDeepAt = Here();
        return true;
    }
    bool Value() {
        // Array elements have no key event, so the index is counted here: the second value gets
        // "1" and leaves next at 2.
        if (!frames_.empty() && frames_.back().array) frames_.back().current = std::to_string(frames_.back().next++);
        return true;
    }
    Pointer Here() const {
        Pointer p;
        for (const Frame& f : frames_) p /= f.current;
        return p;
    }
};

}  // namespace

std::optional<BuildSettings> ParseBuildSettings(std::string_view text, std::string_view fileName,
                                                const SettingsSections& sections, std::vector<std::string>& errors) {
    SettingsChecker c(fileName, errors);
    DuplicateKeyFinder finder;
    if (!json::sax_parse(text, &finder)) {
        if (finder.tooDeepAt)
            c.Fail(*finder.tooDeepAt, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        else
            c.Fail(Pointer(), "not valid JSON: " + finder.parseError);
        return std::nullopt;
    }
    // Duplicates do not end the work: the sections are still checked for more problems, but the
    // result is already lost.
    for (const Pointer& p : finder.duplicates) c.Fail(p, "appears more than once");

    json root = json::parse(text, nullptr, false);
    BuildSettings out;
    const Pointer at;
    if (!root.is_object()) {
        c.Fail(at, "must be an object");
        return std::nullopt;
    }
    // Views into the keys held by sections, which outlives this call.
    std::vector<std::string_view> keys;
    for (const SettingsSection& s : sections) keys.push_back(s.key);
    c.OnlyKeys(root, at, keys);
    for (const SettingsSection& s : sections)
        if (const json* block = c.Object(root, at, s.key.c_str())) s.check(c, *block, at / s.key, out);
    // A failed check may have left out half filled, so it is dropped whole.
    if (!c.ok()) return std::nullopt;
    return out;
}

std::optional<BuildSettings> LoadBuildSettings(const std::string& path, const SettingsSections& sections,
                                               std::vector<std::string>& errors) {
    std::string text, why;
    switch (ReadOutsideFile(path, text, why)) {
        case FileRead::Ok: return ParseBuildSettings(text, path, sections, errors);
        case FileRead::Missing:
            // Built by hand in the form Fail uses, with "/" for the root, as there is no checker
            // at this point.
            errors.push_back(path + ": /: cannot be read (" +
                             (why == "does not exist" ? std::string(std::strerror(ENOENT)) : why) + ")");
            break;
        case FileRead::Refused: errors.push_back(path + ": /: " + why); break;
    }
    return std::nullopt;
}

namespace {
BuildSettings& Current() {
    static BuildSettings s;
    return s;
}
}  // namespace
const BuildSettings& CurrentBuildSettings() { return Current(); }
// The object stays in place, but references taken earlier from its Get may point to values this
// destroys.
void SetCurrentBuildSettings(BuildSettings settings) { Current() = std::move(settings); }

}  // namespace engine
