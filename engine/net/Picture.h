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

// The largest picture a use may unpack, in pixels; checked in the header, before decoding.
struct PictureBounds {
    int maxWidth = 8192;
    int maxHeight = 8192;
};

// Decodes a PNG or JPEG held in memory; anything else, or a picture beyond the bounds, gives an
// empty image and, when why is given, a short reason.
Picture DecodeImage(std::string_view bytes, std::string* why = nullptr, PictureBounds bounds = {});

}  // namespace engine
