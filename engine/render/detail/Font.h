// Fonts through stb_truetype: glyphs rasterised on demand into one shared atlas, UTF-8
// decoding, and line layout (breaks, wrapping, alignment) shared by the overlay and world text.
#pragma once

#include "engine/render/Draw2D.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::render {

inline constexpr int kAtlasSize = 1024;

// Appends the code points of UTF-8 text; malformed bytes become U+FFFD.
void DecodeUtf8(std::string_view text, std::vector<uint32_t>& out);

// One glyph placed by the layout: a rectangle in pixels (y down from the top of the block) and
// its part of the atlas.
struct PlacedGlyph {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    Vec2 size{0, 0};  // of the whole block
};

// Lays out text in a box of the given width (0: no wrapping), aligned horizontally within the
// box; glyph rectangles start at the block's top left. When `rasterise` is false only sizes
// are worked out.
void LayoutText(std::string_view utf8, const Draw2D::TextStyle& style, float boxWidth, bool rasterise, TextLayout& out);

// The atlas's pixels (one channel) and the rows changed since the last call; the renderer
// uploads them. Returns false when nothing changed.
bool TakeAtlasChanges(const uint8_t*& pixels, int& rowFrom, int& rowTo);
// Bumped whenever the atlas is cleared, so that cached glyph rectangles are redone.
uint32_t AtlasGeneration();
void ResetFonts();

}  // namespace engine::render
