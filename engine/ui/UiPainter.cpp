// Draws the interface: every canvas over the 3D view, then the overlay of the GUI pass.
#include "engine/render/Draw2D.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"

namespace engine {
namespace {

// Relies on the anchors being numbered row by row, three to a row: value 5 gives column 5 % 3 = 2
// and row 5 / 3 = 1.
Draw2D::HAlign HorizontalOf(TextAnchor a) { return Draw2D::HAlign(int(a) % 3); }
Draw2D::VAlign VerticalOf(TextAnchor a) { return Draw2D::VAlign(int(a) / 3); }

// Layout counts from the bottom left and drawing from the top left, so canvas rectangles must pass
// through here; overlay ones must not.
Draw2D::PixelRect FromBottom(const Rect& r) { return Draw2D::FromBottomLeft({r.x, r.y, r.width, r.height}); }

// A picture made at run time wins over the named sprite. With neither, the empty texture tests
// false and the caller paints a plain colour.
Texture TextureOf(const std::string& sprite, const std::shared_ptr<const Picture>& picture) {
    if (picture && !picture->empty()) return Textures::FromPicture(picture);
    if (!sprite.empty()) return Textures::Find(sprite);
    return {};
}

void PaintCanvases() {
    for (const UiDrawItem& item : UiKit::BuildDrawList()) {
        Draw2D::PixelRect r = FromBottom(item.rect);
        if (item.kind == UiDrawItem::Kind::Text) {
            Draw2D::TextStyle style;
            style.font = item.font;
            style.size = item.fontSize;
            style.color = item.color;
            style.align = HorizontalOf(item.alignment);
            style.valign = VerticalOf(item.alignment);
            style.wrap = item.wrap;
            style.lineSpacing = item.lineSpacing;
            Draw2D::Text(r, item.text, style);
            continue;
        }
        Texture tex = TextureOf(item.sprite, item.picture);
        if (item.type == ImageType::Filled) {
            Draw2D::Fill fill;
            // Converted by number, so both FillMethod enums must list their methods in the same
            // order.
            fill.method = Draw2D::FillMethod(int(item.fillMethod));
            fill.amount = item.fillAmount;
            fill.origin = item.fillOrigin;
            fill.clockwise = item.fillClockwise;
            // Filled images take this path even without a texture, so a plain coloured bar can be
            // filled too.
            Draw2D::FilledImage(r, tex, item.color, fill);
        } else if (tex) {
            Draw2D::Image(r, tex, item.color);
        } else {
            Draw2D::Rect(r, item.color);
        }
    }
}

void PaintOverlay() {
    for (const GuiDrawItem& item : UiKit::OverlayDrawList()) {
        Draw2D::PixelRect r{item.rect.x, item.rect.y, item.rect.width, item.rect.height};
        Draw2D::TextStyle label;
        label.color = item.color;
        // Overlay text has a fixed size in pixels; no canvas scale applies to it.
        label.size = 18;
        switch (item.kind) {
            case GuiDrawItem::Kind::Texture: Draw2D::Image(r, Textures::Find(item.texture), item.color); break;
            case GuiDrawItem::Kind::Label: Draw2D::Text(r, item.text, label); break;
            case GuiDrawItem::Kind::Box:
            case GuiDrawItem::Kind::Button: {
                // The tint reaches the background only through its alpha: at 0.5 an unpressed one
                // gets 0.8 * 0.5 = 0.4. Boxes are queued with pressed false and so keep the dark
                // shade.
                Color back = item.pressed ? Color(0.25f, 0.25f, 0.3f, 0.9f * item.color.a)
                                          : Color(0.1f, 0.1f, 0.15f, 0.8f * item.color.a);
                Draw2D::Rect(r, back);
                label.align = Draw2D::HAlign::Center;
                label.valign = Draw2D::VAlign::Middle;
                Draw2D::Text(r, item.text, label);
                break;
            }
        }
    }
}

}  // namespace

namespace UiKit {
void PaintCanvases() {
    // Must come before the list is built, because canvas sizes and scales are computed from this
    // value.
    SetScreenSize(Vec2(float(Screen::width()), float(Screen::height())));
    // The qualifier matters: without it the name would resolve to this very function and recurse.
    engine::PaintCanvases();
}
void PaintOverlay() { engine::PaintOverlay(); }
}  // namespace UiKit

}  // namespace engine
