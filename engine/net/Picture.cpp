#include "engine/net/Picture.h"

#include <climits>

// Downloads are untrusted: only the two formats banners use, and a bound on the size they
// may unpack to. Static, so no other module's copy of stb_image clashes with this one.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>

namespace engine {
namespace {
// A 4 MiB download must not turn into gigabytes of pixels.
constexpr long long kMaxPixels = 4096LL * 4096LL;
}  // namespace

Picture DecodeImage(std::string_view bytes, std::string* why) {
    auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return Picture{};
    };
    if (bytes.empty()) return fail("empty body");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("too large to decode");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());

    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &w, &h, &channels)) return fail("not a PNG or JPEG picture");
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return fail("picture dimensions out of range");

    stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
    if (!pixels) return fail("picture data is damaged");
    Picture img;
    img.width = w;
    img.height = h;
    img.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return img;
}

}  // namespace engine
