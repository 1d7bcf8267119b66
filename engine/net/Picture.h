// A decoded picture: 8-bit RGBA rows, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    bool empty() const { return rgba.empty(); }
};

// Decodes a PNG or JPEG held in memory; anything else gives an empty image and, when why is
// given, a short reason.
Picture DecodeImage(std::string_view bytes, std::string* why = nullptr);

}  // namespace engine
