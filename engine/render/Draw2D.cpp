// Textures by name and from pixels, and 2D drawing into the overlay.
#include "engine/render/RenderModule.h"

#include "engine/core/OutsideFile.h"
#include "engine/render/detail/Builder.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace engine::render {

// --- the overlay ------------------------------------------------------------------------------

bool OverlayDraws() { return S().backend && S().backend->draws(); }

// Opens a batch for vertices about to be appended to the overlay, or carries on with the last one.
// Each draw must call this before it pushes vertices and OverlayEnd after, because the batch start
// is taken from the current vertex count.
void OverlayBegin(uint32_t texture) {
    auto& o = B().overlay;
    OverlayBatch want;
    want.texture = texture;
    want.first = uint32_t(o.verts.size());
    if (!o.clips.empty()) {
        const auto& c = o.clips.back();
        want.clip = true;
        // The clip is widened to whole pixels: the start is rounded down and the far edge up. With
        // x 10.4 and width 5.2 the edges are 10.4 and 15.6, giving start 10 and width 6.
        want.clipRect[0] = int(std::floor(c.x));
        want.clipRect[1] = int(std::floor(c.y));
        want.clipRect[2] = std::max(0, int(std::ceil(c.x + c.width)) - want.clipRect[0]);
        want.clipRect[3] = std::max(0, int(std::ceil(c.y + c.height)) - want.clipRect[1]);
    }
    if (!o.batches.empty()) {
        const OverlayBatch& last = o.batches.back();
        bool sameClip =
            last.clip == want.clip && std::equal(std::begin(last.clipRect), std::end(last.clipRect), want.clipRect);
        // Merging needs the same texture, the same clip and no gap between the batches' vertices.
        // Only the last batch is compared, so call order, and with it what covers what, is kept.
        if (last.texture == texture && sameClip && last.first + last.count == want.first) return;
    }
    o.batches.push_back(want);
}

// Counts from the batch's first vertex to the end of the list, so a merged batch grows as well. A
// batch with first 0 and count 3 that gains a triangle ends with count 6. OverlayBegin guarantees
// that there is a last batch.
void OverlayEnd() {
    auto& o = B().overlay;
    o.batches.back().count = uint32_t(o.verts.size()) - o.batches.back().first;
}

}  // namespace engine::render

// --- textures -----------------------------------------------------------------------------

namespace engine {
using render::S;

namespace {
constexpr int kMaxTextureSide = 8192;

// Uploads the pixels and appends a slot. Callers must have checked the size and the pointer
// beforehand.
Texture AddTexture(std::string name, int w, int h, const uint8_t* rgba) {
    auto& s = S();
    // Textures may be asked for before there is a backend; a null one then stands in, so the slot
    // and its size still exist.
    if (!s.backend) s.backend = std::make_unique<render::NullBackend>();
    render::TextureSlot slot;
    slot.name = std::move(name);
    slot.width = w;
    slot.height = h;
    slot.handle = s.backend->CreateTexture(w, h, rgba);
    slot.live = true;
    s.textures.push_back(std::move(slot));
    // The id is the slot's index plus one, taken after the push, which leaves 0 free for "none".
    // The first texture gets id 1 and is read back as textures[id - 1].
    return {uint32_t(s.textures.size()), w, h};
}
}  // namespace

// Looks the name up in the cache first and reads the disk only on a miss. Failures are cached too,
// as id 0, which is why a bad name warns once and isn't read again.
Texture Textures::Find(std::string_view name) {
    auto& names = render::B().textureNames;
    if (auto it = names.find(name); it != names.end()) {
        const auto& t = S().textures;
        uint32_t id = it->second;
        return id ? Texture{id, t[id - 1].width, t[id - 1].height} : Texture{};
    }
    Texture tex;
    // The name becomes part of a file path below, so it is checked before the path is built.
    if (!Data::IsSafeName(name)) {
        Log::Warning("texture name '{}' is not a valid name; drawn white", name);
    } else {
        auto path = Data::Dir() / "textures" / (std::string(name) + ".png");
        std::string bytes, why;
        const FileRead read = ReadOutsideFile(path, bytes, why);
        Picture p = read == FileRead::Ok ? DecodeImage(bytes, &why) : Picture{};
        if (read == FileRead::Missing)
            Log::Warning("texture '{}' not found at {}; drawn white", name, path.string());
        else if (read == FileRead::Refused)
            Log::Warning("texture {} {}; drawn white", path.string(), why);
        else if (p.empty())
            Log::Warning("texture {}: {}; drawn white", path.string(), why);
        else
            tex = AddTexture(std::string(name), p.width, p.height, p.rgba.data());
    }
    names.emplace(std::string(name), tex.id);
    return tex;
}

Texture Textures::FromPixels(int width, int height, const uint8_t* rgba) {
    // Both sides must be 1 to 8192; the pixel pointer has no length with it, so the caller answers
    // for its width * height * 4 bytes.
    if (!rgba || width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide) {
        Log::Warning("texture of {}x{} pixels refused", width, height);
        return {};
    }
    return AddTexture({}, width, height, rgba);
}

// Finds the texture already made for this picture, or uploads one and remembers it. The list holds
// weak pointers, so remembering a picture doesn't keep it alive.
Texture Textures::FromPicture(const std::shared_ptr<const Picture>& picture) {
    if (!picture || picture->empty()) return {};
    auto& list = S().pictures;
    // Two pointers share an owner when neither orders before the other. Comparing owners rather
    // than addresses keeps a new picture from matching a dead one whose address it reuses.
    for (auto& [weak, id] : list)
        if (!weak.owner_before(picture) && !picture.owner_before(weak) && !weak.expired()) {
            const auto& slot = S().textures[id - 1];
            return {id, slot.width, slot.height};
        }
    // FromPixels can't see how long the buffer is, so the length is checked here; a 2x2 picture
    // needs exactly 16 bytes. The product is taken in size_t so that large sides don't overflow an
    // int.
    if (picture->rgba.size() != size_t(picture->width) * size_t(picture->height) * 4) {
        Log::Warning("picture of {}x{} pixels has {} bytes; not drawn", picture->width, picture->height,
                     picture->rgba.size());
        return {};
    }
    Texture t = FromPixels(picture->width, picture->height, picture->rgba.data());
    if (t) list.emplace_back(picture, t.id);
    return t;
}

// Frees only live textures without a name. Named ones are shared through the cache in Find, which
// would go on handing out the id. The caller's handle is emptied in either case.
void Textures::Release(Texture& texture) {
    auto& t = S().textures;
    if (texture.id >= 1 && texture.id <= t.size() && t[texture.id - 1].live && t[texture.id - 1].name.empty()) {
        auto& slot = t[texture.id - 1];
        if (slot.handle && S().backend) S().backend->DestroyTexture(slot.handle);
        // The slot is blanked but stays in the list, since erasing it would shift the ids of all
        // later textures.
        slot = {};
    }
    texture = {};
}

// --- 2D drawing ---------------------------------------------------------------------------

namespace Draw2D {
using render::B;
using render::QuadVertex;

// The incoming y is the rectangle's lower edge measured upwards, and the result is its top edge
// measured downwards. On a screen 600 high, y 10 with height 50 becomes 540.
PixelRect FromBottomLeft(PixelRect r) { return {r.x, float(Screen::height()) - r.y - r.height, r.width, r.height}; }

void Rect(PixelRect r, Color color) { Image(r, {}, color); }

void Image(PixelRect r, Texture texture, Color tint, PixelRect uv) {
    if (!render::OverlayDraws() || r.width <= 0 || r.height <= 0) return;
    auto& o = B().overlay;
    render::OverlayBegin(render::TextureHandle(texture.id));
    // Corners go bottom left, bottom right, top right, top left. As y grows downwards, the bottom
    // corners have the larger y and the larger v.
    render::PushQuad(o.verts, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0},
                     {r.x, r.y, 0}, {uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y}, render::V4(tint),
                     render::kQuadTexture);
    render::OverlayEnd();
}

// Straight fills shrink the rectangle and the uv together, so the texture is cut off rather than
// squeezed. With width 200, amount 0.25 and origin 1, the part starts 150 pixels in, is 50 wide
// and shows u from 0.75 to 1. These cases return before OverlayBegin because Image opens its own
// batch.
void FilledImage(PixelRect r, Texture texture, Color tint, const Fill& fill) {
    // The finite test comes first because clamp would let a NaN through; such an amount counts as
    // 0 and draws nothing.
    float amount = std::clamp(std::isfinite(fill.amount) ? fill.amount : 0.0f, 0.0f, 1.0f);
    if (amount <= 0 || !render::OverlayDraws()) return;
    if (fill.method == FillMethod::Horizontal) {
        float w = r.width * amount;
        bool fromRight = fill.origin == 1;
        PixelRect part{fromRight ? r.x + r.width - w : r.x, r.y, w, r.height};
        return Image(part, texture, tint, {fromRight ? 1 - amount : 0, 0, amount, 1});
    }
    if (fill.method == FillMethod::Vertical) {
        float h = r.height * amount;
        bool fromTop = fill.origin == 1;
        PixelRect part{r.x, fromTop ? r.y : r.y + r.height - h, r.width, h};
        return Image(part, texture, tint, {0, fromTop ? 0 : 1 - amount, 1, amount});
    }
    // Radial: a fan from the centre, swept from the origin side, with a point at every corner.
    auto& o = B().overlay;
    render::OverlayBegin(render::TextureHandle(texture.id));
    // Start angles in degrees for origins bottom, right, top and left. Angles run
    // counter-clockwise on screen, hence the negative sweep for clockwise.
    const float start[4] = {-90, 0, 90, 180};
    float a0 = start[std::clamp(fill.origin, 0, 3)];
    float sweep = amount * 360 * (fill.clockwise ? -1.0f : 1.0f);
    const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    auto point = [&](float deg) {
        float a = glm::radians(deg);
        float u = std::cos(a), v = std::sin(a);
        // Stretches the direction from the unit circle to the edge of the square from -1 to 1. At
        // 45 degrees both parts are about 0.707 and become 1, which is exactly the corner.
        float k = 1 / std::max(std::abs(u), std::abs(v));
        u *= k, v *= k;
        return QuadVertex{{cx + u * r.width / 2, cy - v * r.height / 2, 0},
                          {(u + 1) / 2, (1 - v) / 2},
                          render::V4(tint),
                          float(render::kQuadTexture)};
    };
    QuadVertex center{{cx, cy, 0}, {0.5f, 0.5f}, render::V4(tint), float(render::kQuadTexture)};
    float a = a0, end = a0 + sweep, dir = sweep < 0 ? -1.0f : 1.0f;
    // Clockwise from the top with amount 0.25 goes from 90 to 0: one triangle to the corner at 45,
    // then one from 45 to 0. The small tolerances stop rounding from yielding a sliver or finding
    // the same corner again.
    while ((end - a) * dir > 1e-4f) {
        // Next corner (odd multiple of 45 degrees) or the end of the sweep.
        float next = dir > 0 ? (std::floor((a - 45) / 90 + 1e-4f) + 1) * 90 + 45
                             : (std::ceil((a - 45) / 90 - 1e-4f) - 1) * 90 + 45;
        if ((next - end) * dir > 0) next = end;
        QuadVertex p = point(a), q = point(next);
        // Keep the winding the same whichever way the sweep goes.
        if (dir < 0)
            o.verts.insert(o.verts.end(), {center, p, q});
        else
            o.verts.insert(o.verts.end(), {center, q, p});
        a = next;
    }
    render::OverlayEnd();
}

void Text(PixelRect r, std::string_view utf8, const TextStyle& style) {
    if (!render::OverlayDraws() || utf8.empty()) return;
    auto& o = B().overlay;
    // The layout also puts the glyphs into the atlas, so their texture coordinates are ready for
    // the quads below. The rectangle's width drives wrapping and alignment; its height only places
    // the block, and taller text runs past it.
    render::LayoutText(utf8, style, r.width, true, o.layout);
    float y = style.valign == VAlign::Top      ? r.y
              : style.valign == VAlign::Middle ? r.y + std::round((r.height - o.layout.size.y) / 2)
                                               : r.y + r.height - o.layout.size.y;
    float x = std::round(r.x);
    render::OverlayBegin(render::kAtlasTexture);
    Vec4 c = render::V4(style.color);
    for (const auto& g : o.layout.glyphs)
        render::PushQuad(o.verts, {x + g.x0, y + g.y1, 0}, {x + g.x1, y + g.y1, 0}, {x + g.x1, y + g.y0, 0},
                         {x + g.x0, y + g.y0, 0}, {g.u0, g.v1}, {g.u1, g.v0}, c, render::kQuadGlyph);
    render::OverlayEnd();
}

// Lays the text out without rasterising, into a layout separate from the overlay's, so it needs no
// backend. A width of 0 turns wrapping off.
Vec2 MeasureText(std::string_view utf8, const TextStyle& style, float maxWidth) {
    auto& layout = B().layout;
    render::LayoutText(utf8, style, style.wrap ? maxWidth : 0, false, layout);
    return layout.size;
}

void PushClip(PixelRect r) {
    auto& clips = B().overlay.clips;
    if (!clips.empty()) {
        const PixelRect& c = clips.back();
        float x0 = std::max(r.x, c.x), y0 = std::max(r.y, c.y);
        float x1 = std::min(r.x + r.width, c.x + c.width), y1 = std::min(r.y + r.height, c.y + c.height);
        // Stores the overlap with the current clip, so the top entry alone is the whole
        // restriction: {80, 80, 50, 50} inside {0, 0, 100, 100} becomes {80, 80, 20, 20}.
        // Rectangles that don't meet give size 0, never a negative one, and are still pushed so
        // that pops stay matched.
        r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clips.push_back(r);
}

void PopClip() {
    auto& clips = B().overlay.clips;
    if (clips.empty()) {
        Log::Warning("Draw2D::PopClip without a PushClip");
        return;
    }
    clips.pop_back();
}

}  // namespace Draw2D
}  // namespace engine
