// The layer names file, data/layers.json.
#include "engine/core/Data.h"
#include "tests/fuzz/FuzzTarget.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

// Writes each input to a per-process temporary file, loads it as layer names, then restores the 32
// names captured on the first run, so one input's names do not carry over to the next.
BRUMBLET_FUZZ_TARGET(layers) {
    static const std::filesystem::path file = [] {
        auto p =
            std::filesystem::temp_directory_path() / ("brumblet-fuzz-layers-" + std::to_string(::getpid()) + ".json");
        return p;
    }();
    static const std::array<std::string, 32> original = [] {
        std::array<std::string, 32> names;
        for (int i = 0; i < 32; ++i) names[size_t(i)] = engine::LayerMask::LayerToName(i);
        return names;
    }();
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // LoadNames opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    engine::LayerMask::LoadNames(file);
    for (int i = 0; i < 32; ++i) engine::LayerMask::SetName(i, original[size_t(i)]);
    std::filesystem::remove(file);
}
