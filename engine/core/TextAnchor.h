// Where a text's block sits against its point or box: shared by world text and interface text.
#pragma once

#include <span>

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Names scene data may use.
inline std::span<const char* const> EnumNames(TextAnchor) {
    static constexpr const char* kNames[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                             "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    return kNames;
}

}  // namespace engine
