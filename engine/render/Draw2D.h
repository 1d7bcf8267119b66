// Flat drawing over the 3D view, for the interface kit and the overlay: coloured and textured
// rectangles, filled images, and text in a font at a pixel size.
//
// Rectangles are screen pixels with the origin at the top left (FromBottomLeft converts).
// What is drawn between the render step and the end of the frame appears over every camera's
// view, in call order. Headless runs draw nothing but still measure text and load textures.
#pragma once

#include "engine/core/Math.h"
#include "engine/net/Picture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// A texture known to the renderer; id 0 is none (drawn as plain white).
struct Texture {
    uint32_t id = 0;
    int width = 0, height = 0;
    explicit operator bool() const { return id != 0; }
};

namespace Textures {
// data/textures/NAME.png, loaded on first use and kept; a missing or bad file gives an empty
// texture (drawn white) after one warning.
Texture Find(std::string_view name);
// A texture from RGBA bytes, top row first (width * height * 4 bytes).
Texture FromPixels(int width, int height, const uint8_t* rgba);
// The texture of a picture made at run time; kept while the picture lives.
Texture FromPicture(const std::shared_ptr<const Picture>& picture);
void Release(Texture& texture);
}  // namespace Textures

namespace Draw2D {

struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
};
// A rectangle given from the bottom left of the screen, as seen from the top left.
PixelRect FromBottomLeft(PixelRect r);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    std::string_view font = "DejaVuSans";  // data/fonts/NAME.ttf or a system DejaVu font
    float size = 16;                       // pixels per em
    Color color = Color::white;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = false;  // break lines between words at the rectangle's width
    float lineSpacing = 1;
};

enum class FillMethod { Horizontal, Vertical, Radial360 };
struct Fill {
    FillMethod method = FillMethod::Horizontal;
    float amount = 1;       // 0 to 1
    int origin = 0;         // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top;
                            // radial: 0 bottom, 1 right, 2 top, 3 left
    bool clockwise = true;  // radial only
};

// A plain rectangle.
void Rect(PixelRect r, Color color);
// A texture stretched over the rectangle, tinted; uv is the part of the texture (0 to 1, top left).
void Image(PixelRect r, Texture texture, Color tint = Color::white, PixelRect uv = {0, 0, 1, 1});
// Part of a texture shown, as a progress bar or a radial timer shows it.
void FilledImage(PixelRect r, Texture texture, Color tint, const Fill& fill);
// UTF-8 text laid out in the rectangle; "\n" breaks lines.
void Text(PixelRect r, std::string_view utf8, const TextStyle& style);
// The size the text takes: the widest line and the height of all lines (wrapped at maxWidth
// when the style wraps and maxWidth > 0).
Vec2 MeasureText(std::string_view utf8, const TextStyle& style, float maxWidth = 0);
// Restricts drawing to a rectangle (intersected with the current one) until the matching pop.
void PushClip(PixelRect r);
void PopClip();

}  // namespace Draw2D
}  // namespace engine
