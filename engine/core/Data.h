// Where the game's data files are, and the layer names they use.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

namespace Data {
// The data folder (default: the data/ the build was made from; `--data` changes it).
const std::filesystem::path& Dir();
void SetDir(std::filesystem::path dir);
std::filesystem::path ScenePath(std::string_view name);
std::filesystem::path TemplatePath(std::string_view name);
// A name usable as a file name under the data folder: letters, digits, ' ', '_', '-', '.', no "..".
bool IsSafeName(std::string_view name);
}  // namespace Data

// Layer numbers 0 to 31 with names; 2 is "Ignore Raycast", which ray casts skip by default.
struct LayerMask {
    int value = ~0;
    static constexpr int kIgnoreRaycast = 2;
    static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycast);
    static int NameToLayer(std::string_view name);  // -1 for an unknown name
    static std::string LayerToName(int layer);      // empty for an unnamed layer
    static int GetMask(std::initializer_list<std::string_view> names);
    // Names of layers 0 to 31 from data/layers.json, if it is there; the built-in ones stay.
    static bool LoadNames(const std::filesystem::path& file);
    static void SetName(int layer, std::string name);
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value & (1 << layer)); }
};

}  // namespace engine

#include "engine/core/Registry.h"

namespace engine {
// A layer mask in data: a number, or a list of layer names.
template <>
struct Codec<LayerMask> {
    static void Read(const Json& j, LayerMask& v, LoadContext& c, const std::string& p);
    static Json Write(const LayerMask& v) { return v.value; }
};
}  // namespace engine
