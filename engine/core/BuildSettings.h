// Build settings: what the publisher sets per build, read from one JSON file.
//
// The engine knows only the mechanism: the file is an object of sections, each declared by the
// module that uses it (its key, its checks, the struct it fills), and the game lists the sections
// its file holds. Every problem is one line "FILE: /json/pointer: what is wrong".
#pragma once

#include <nlohmann/json.hpp>

#include <any>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

using SettingsJson = nlohmann::json;
using SettingsPointer = nlohmann::json::json_pointer;

// The pointer as a message shows it: the root is "/".
std::string ShowPointer(const SettingsPointer& p);

// Walks a settings document for a section, reporting each problem as one line.
class SettingsChecker {
public:
    SettingsChecker(std::string_view file, std::vector<std::string>& errors) : file_(file), errors_(errors) {}

    bool ok() const { return ok_; }
    void Fail(const SettingsPointer& p, std::string_view what);

    // Reports keys that are not in the list; a typo must not pass as a default.
    void OnlyKeys(const SettingsJson& obj, const SettingsPointer& at, std::initializer_list<std::string_view> known);
    void OnlyKeys(const SettingsJson& obj, const SettingsPointer& at, const std::vector<std::string_view>& known);

    // The member key of obj (at at), or null; a required one that is absent is "is missing".
    const SettingsJson* Field(const SettingsJson& obj, const SettingsPointer& at, const char* key, bool required);
    const SettingsJson* Object(const SettingsJson& obj, const SettingsPointer& at, const char* key);
    std::optional<std::string> String(const SettingsJson& obj, const SettingsPointer& at, const char* key,
                                      bool required = true);
    std::optional<double> Number(const SettingsJson& obj, const SettingsPointer& at, const char* key);
    // A whole number; unsigned values past the signed range read as its top.
    std::optional<long long> Whole(const SettingsJson& v, const SettingsPointer& at);

private:
    std::string file_;
    std::vector<std::string>& errors_;
    bool ok_ = true;
};

// The values of every section, each in its module's own struct.
class BuildSettings {
public:
    // The section's values; its defaults when none were read.
    template <class T>
    const T& Get() const {
        auto it = values_.find(typeid(T));
        if (it == values_.end()) {
            static const T defaults{};
            return defaults;
        }
        return *std::any_cast<T>(&it->second);
    }
    // The section's values to fill or change, starting from its defaults.
    template <class T>
    T& Edit() {
        std::any& v = values_[typeid(T)];
        if (!v.has_value()) v = T{};
        return *std::any_cast<T>(&v);
    }

private:
    std::map<std::type_index, std::any> values_;
};

// One top-level block of the file: its key and the checks that fill its struct.
struct SettingsSection {
    std::string key;
    void (*check)(SettingsChecker& checker, const SettingsJson& block, const SettingsPointer& at,
                  BuildSettings& out) = nullptr;
};
using SettingsSections = std::vector<SettingsSection>;

// Makes the section of a struct T that has `static constexpr const char* kKey` and
// `static void Check(SettingsChecker&, const SettingsJson&, const SettingsPointer&, T&)`.
template <class T>
SettingsSection SectionOf() {
    return {T::kKey, [](SettingsChecker& c, const SettingsJson& block, const SettingsPointer& at, BuildSettings& out) {
                T::Check(c, block, at, out.Edit<T>());
            }};
}

// Text rules several sections share.
namespace settings_rules {
// Letters, digits, "-" and "_" only.
bool IsIdText(std::string_view s);
// Spaces and control bytes never belong in an address we hand on.
bool HasBadByte(std::string_view s);
// An http or https address with a host and without spaces.
bool IsWebAddress(std::string_view s);
}  // namespace settings_rules

// Reads and checks a settings file holding exactly these sections, each required, checked in
// their order; on any problem returns nothing and appends one line per problem to errors.
std::optional<BuildSettings> LoadBuildSettings(const std::string& path, const SettingsSections& sections,
                                               std::vector<std::string>& errors);

// The same for text already in memory; fileName is only used in the messages.
std::optional<BuildSettings> ParseBuildSettings(std::string_view text, std::string_view fileName,
                                                const SettingsSections& sections, std::vector<std::string>& errors);

// The settings the game runs with, loaded once at start-up.
const BuildSettings& CurrentBuildSettings();
void SetCurrentBuildSettings(BuildSettings settings);

}  // namespace engine
