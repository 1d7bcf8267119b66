/*
 * Builds the paths of data files and keeps the table that ties layer numbers to names. The folder
 * and the table are function-local statics, set up on first use and changed in place by SetDir,
 * SetName and LoadNames. Masks are worked out from the table at the time of the call, so custom
 * names have to be loaded before any data or code that refers to them.
 */
#include "engine/core/Data.h"

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

#include <array>
#include <fstream>

namespace engine {
namespace {
std::filesystem::path& DirRef() {
    static std::filesystem::path dir = ENGINE_DATA_DIR;
    return dir;
}
std::array<std::string, 32>& Names() {
    // Slots not set here, such as 3, stay empty, which means the layer has no name.
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
}  // namespace

const std::filesystem::path& Data::Dir() { return DirRef(); }
void Data::SetDir(std::filesystem::path dir) { DirRef() = std::move(dir); }
std::filesystem::path Data::ScenePath(std::string_view name) {
    // The extension is appended as text, so a dot in the name survives: "level.1" becomes
    // "level.1.json".
    return Dir() / "scenes" / (std::string(name) + ".json");
}
std::filesystem::path Data::TemplatePath(std::string_view name) {
    return Dir() / "resources" / (std::string(name) + ".json");
}

bool Data::IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == ' ' || c == '.';
        if (!ok) return false;
    }
    return name.front() != '.' && name.front() != ' ';
}

int LayerMask::NameToLayer(std::string_view name) {
    // An empty name finds nothing rather than the first unnamed slot, and if two layers share a
    // name the lower number wins.
    for (int i = 0; i < 32; ++i)
        if (!Names()[size_t(i)].empty() && Names()[size_t(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return {};
    return Names()[size_t(layer)];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        // Unknown names add no bit and raise no error. "Water" and "UI" give 1<<4 | 1<<5 = 48.
        if (l >= 0) mask |= 1 << l;
    }
    return mask;
}

void LayerMask::SetName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) Names()[size_t(layer)] = std::move(name);
}

bool LayerMask::LoadNames(const std::filesystem::path& file) {
    std::error_code ec;
    // An absent file is no error: it returns false without logging.
    if (!std::filesystem::exists(file, ec)) return false;
    std::vector<std::string> errors;
    auto parsed = ReadJsonFile(file, errors);
    for (auto& e : errors) Log::Error("{}", e);
    if (!parsed) return false;
    Json& j = *parsed;
    if (!j.is_object() || !j.contains("layers") || !j["layers"].is_object()) {
        Log::Error("{}: /layers: expected an object of layer numbers and names", file.string());
        return false;
    }
    for (auto it = j["layers"].begin(); it != j["layers"].end(); ++it) {
        // Stays -1 when the key is not a number, so the range test below reports that case as
        // well. A bad entry is skipped and the others still apply.
        int n = -1;
        try {
            n = std::stoi(it.key());
        } catch (...) {}
        if (n < 0 || n > 31 || !it.value().is_string()) {
            Log::Error("{}: /layers/{}: expected a layer number 0 to 31 with a name", file.string(), it.key());
            continue;
        }
        SetName(n, it.value().get<std::string>());
    }
    return true;
}

}  // namespace engine

namespace engine {
void Codec<LayerMask>::Read(const Json& j, LayerMask& v, LoadContext& c, const std::string& p) {
    if (j.is_number_integer()) {
        // The number is the mask itself, not a layer: 4 selects layer 2, while layer 4 needs 16.
        v.value = int(j.get<int64_t>());
        return;
    }
    if (!j.is_array()) return c.Error(p, "expected a mask number or a list of layer names, found " + JsonTypeName(j));
    int mask = 0;
    for (size_t i = 0; i < j.size(); ++i) {
        int l = j[i].is_string() ? LayerMask::NameToLayer(j[i].get<std::string>()) : -1;
        if (l < 0) {
            c.Error(p + "/" + std::to_string(i), "unknown layer " + j[i].dump());
            continue;
        }
        mask |= 1 << l;
    }
    // Reached even when some names were unknown, so the mask then holds the names that were found;
    // an empty list gives 0. A value of the wrong type returns earlier and leaves v as it was.
    v.value = mask;
}
}  // namespace engine
