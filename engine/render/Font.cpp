/*
 * Turns UTF-8 text into positioned glyph quads, backed by one shared single-channel atlas.
 * LayoutText finds the font, decodes the text, measures each character, breaks lines and then
 * places glyphs, rasterising those not yet in the atlas when asked to. Fonts, glyphs, the atlas
 * and scratch buffers live in one function-local state without locking, so calls must not overlap.
 * The renderer fetches changed atlas rows with TakeAtlasChanges; the generation number rises
 * whenever the atlas is cleared, which makes texture coordinates handed out earlier stale.
 */
#include "engine/render/detail/Font.h"

#include "engine/core/Data.h"
#include "engine/core/Log.h"
#include "engine/core/OutsideFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

// Static, so no other module's copy of stb_truetype clashes with this one.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace engine::render {
namespace {

// Ends in a slash because the font name is appended directly.
constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kDefaultFont = "DejaVuSans";

// info points into data, so the bytes must stay in place for as long as the font is used.
struct FontFile {
    std::string name;
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
};

// Advance and index are set when the entry is created; the box and the atlas coordinates mean
// something only once rasterised is set.
struct GlyphInfo {
    float advance = 0;
    int index = 0;
    bool rasterised = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // box from the pen on the baseline, y down
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct FontState {
    std::vector<std::unique_ptr<FontFile>> files;
    std::vector<std::pair<std::string, int>> names;  // asked-for name -> file index (-1: none)
    std::unordered_map<uint64_t, GlyphInfo> glyphs;
    std::vector<uint8_t> atlas = std::vector<uint8_t>(size_t(kAtlasSize) * kAtlasSize, 0);
    // Glyphs are packed left to right on shelves. shelfH is the tallest glyph on the current shelf
    // and decides where the next one starts.
    int shelfX = 1, shelfY = 1, shelfH = 0;
    // Changed rows, from inclusive and to exclusive. Starting at the full size and 0 means "none"
    // and lets min and max widen the range without a special case.
    int dirtyFrom = kAtlasSize, dirtyTo = 0;
    uint32_t generation = 1;
    bool warnedFull = false;
    std::vector<uint32_t> codepoints;
    std::vector<float> advances;
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
};
FontState& F() {
    static FontState s;
    return s;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::string bytes, why;
    if (ReadOutsideFile(path, bytes, why) != FileRead::Ok) return false;
    out.assign(bytes.begin(), bytes.end());
    return !out.empty();
}

// Returns the index of a loaded font, loading it if needed, or -1. The data folder is tried before
// the system one. Indices stay valid because files are only ever appended.
int LoadFile(const std::string& name) {
    auto& s = F();
    for (size_t i = 0; i < s.files.size(); ++i)
        if (s.files[i]->name == name) return int(i);
    if (!Data::IsSafeName(name)) return -1;
    auto f = std::make_unique<FontFile>();
    f->name = name;
    bool read = ReadFile((Data::Dir() / "fonts" / (name + ".ttf")).string(), f->data) ||
                ReadFile(kSystemFontDir + name + ".ttf", f->data);
    if (!read) return -1;
    if (!stbtt_InitFont(&f->info, f->data.data(), stbtt_GetFontOffsetForIndex(f->data.data(), 0))) return -1;
    stbtt_GetFontVMetrics(&f->info, &f->ascent, &f->descent, &f->lineGap);
    s.files.push_back(std::move(f));
    return int(s.files.size() - 1);
}

// A font by name; unknown names fall back to DejaVu Sans after one warning.
int FindFont(std::string_view name) {
    auto& s = F();
    for (auto& [n, i] : s.names)
        if (n == name) return i;
    int index = LoadFile(std::string(name));
    if (index < 0) {
        int fallback = LoadFile(kDefaultFont);
        if (name != kDefaultFont) Log::Warning("font '{}' not found; using {}", name, kDefaultFont);
        if (fallback < 0) Log::Error("font {} is missing; text is not drawn", kDefaultFont);
        index = fallback;
    }
    // The result is kept under the name asked for, even when it is the fallback or -1, so the disk
    // is searched and the warning given once per name until ResetFonts.
    s.names.emplace_back(std::string(name), index);
    return index;
}

void ClearAtlas() {
    auto& s = F();
    std::fill(s.atlas.begin(), s.atlas.end(), uint8_t(0));
    // Entries keep their advance and index; only the bitmaps are forgotten, and Glyph draws them
    // again when next asked to.
    for (auto& [k, g] : s.glyphs) g.rasterised = false;
    s.shelfX = s.shelfY = 1;
    s.shelfH = 0;
    s.dirtyFrom = 0;
    s.dirtyTo = kAtlasSize;
    ++s.generation;
}

// Draws one glyph into the next free place on the shelves and records its box and atlas
// coordinates. Glyphs without pixels, such as blanks, take no room.
void Rasterise(FontFile& f, GlyphInfo& g, float scale) {
    auto& s = F();
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&f.info, g.index, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    g.rasterised = true;
    g.x0 = float(x0), g.y0 = float(y0), g.x1 = float(x1), g.y1 = float(y1);
    if (w <= 0 || h <= 0) {
        g.u0 = g.v0 = g.u1 = g.v1 = 0;
        return;
    }
    if (w + 2 > kAtlasSize || h + 2 > kAtlasSize) {
        // An empty box makes LayoutText skip the quad, while the glyph's advance still moves the
        // pen.
        g.x1 = g.x0, g.y1 = g.y0;  // too large to keep; drawn as nothing
        return;
    }
    // Opens a new shelf below the tallest glyph of this one, with an empty pixel between. A first
    // shelf at 1 with height 12 puts the next at 14.
    if (s.shelfX + w + 1 > kAtlasSize) {
        s.shelfX = 1;
        s.shelfY += s.shelfH + 1;
        s.shelfH = 0;
    }
    if (s.shelfY + h + 1 > kAtlasSize) {
        // Full: start again; glyphs in use are drawn again from scratch on their next use.
        if (!s.warnedFull) Log::Warning("glyph atlas full; cleared");
        s.warnedFull = true;
        ClearAtlas();
        // ClearAtlas unmarked every entry, this one included, so the mark is set again for the
        // bitmap drawn below. The glyph now fits at (1, 1), as the size check above made sure.
        g.rasterised = true;
    }
    stbtt_MakeGlyphBitmap(&f.info, &s.atlas[size_t(s.shelfY) * kAtlasSize + size_t(s.shelfX)], w, h, kAtlasSize, scale,
                          scale, g.index);
    const float inv = 1.0f / kAtlasSize;
    g.u0 = float(s.shelfX) * inv, g.v0 = float(s.shelfY) * inv;
    g.u1 = float(s.shelfX + w) * inv, g.v1 = float(s.shelfY + h) * inv;
    s.dirtyFrom = std::min(s.dirtyFrom, s.shelfY);
    s.dirtyTo = std::max(s.dirtyTo, s.shelfY + h);
    s.shelfX += w + 1;
    s.shelfH = std::max(s.shelfH, h);
}

// Finds or creates the entry for a character in one font and size. Measuring passes raster as
// false and leaves the atlas alone. The returned reference survives later insertions, as
// unordered_map doesn't move its elements.
GlyphInfo& Glyph(int font, FontFile& f, int px, float scale, uint32_t cp, bool raster) {
    auto& s = F();
    // The fields can't overlap: code points need 21 bits and px is at most 512. Font 0 at 16
    // pixels with 'A' (65) gives 16 * 2^24 + 65.
    uint64_t key = (uint64_t(font) << 48) | (uint64_t(px) << 24) | cp;
    auto [it, fresh] = s.glyphs.try_emplace(key);
    GlyphInfo& g = it->second;
    if (fresh) {
        g.index = stbtt_FindGlyphIndex(&f.info, int(cp));
        // Index 0 means that the font lacks the character, so a question mark is shown instead.
        if (g.index == 0 && cp != ' ') g.index = stbtt_FindGlyphIndex(&f.info, '?');
        int adv, lsb;
        stbtt_GetGlyphHMetrics(&f.info, g.index, &adv, &lsb);
        g.advance = float(adv) * scale;
    }
    if (raster && !g.rasterised) Rasterise(f, g, scale);
    return g;
}

bool IsSpace(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x00A0; }

}  // namespace

// Appends to out without clearing it. A malformed sequence gives one U+FFFD and skips a single
// byte, so decoding picks up again at the next good lead byte.
void DecodeUtf8(std::string_view t, std::vector<uint32_t>& out) {
    size_t i = 0;
    while (i < t.size()) {
        auto c = uint8_t(t[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Keeps the payload bits of the lead byte; each following byte adds six. E2 82 AC gives 2,
        // then 130, then 8364, which is U+20AC.
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        bool ok = len > 0 && i + size_t(len) <= t.size();
        for (int k = 1; ok && k < len; ++k) {
            auto cc = uint8_t(t[i + size_t(k)]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Overlong forms and surrogates are as malformed as bad bytes.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(len);
    }
}

void LayoutText(std::string_view utf8, const Draw2D::TextStyle& style, float boxWidth, bool rasterise,
                TextLayout& out) {
    auto& s = F();
    out.glyphs.clear();
    out.size = {0, 0};
    int font = FindFont(style.font);
    // Written as a negation so that a NaN size is turned away too. The result is then empty with
    // size 0.
    if (font < 0 || !(style.size > 0)) return;
    FontFile& f = *s.files[size_t(font)];
    const int px = std::clamp(int(std::lround(style.size)), 1, 512);
    const float scale = stbtt_ScaleForMappingEmToPixels(&f.info, float(px));
    // descent is negative in font units, so subtracting it adds the part below the baseline.
    const float lineHeight = float(f.ascent - f.descent + f.lineGap) * scale * style.lineSpacing;

    auto& cps = s.codepoints;
    cps.clear();
    DecodeUtf8(utf8, cps);
    auto& adv = s.advances;
    adv.assign(cps.size(), 0);
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == '\n' || cps[i] == '\r') continue;
        adv[i] = Glyph(font, f, px, scale, cps[i], false).advance;
        // Kerning with the previous character is stored in the later one's advance, so summing adv
        // gives the true width.
        if (i > 0 && cps[i - 1] != '\n')
            adv[i] += float(stbtt_GetCodepointKernAdvance(&f.info, int(cps[i - 1]), int(cps[i]))) * scale;
    }

    // Lines: at breaks, and between words when wrapping; a word wider than the box is split.
    auto& lines = s.lines;
    lines.clear();
    const bool wrap = style.wrap && boxWidth > 0;
    auto widthOf = [&](size_t b, size_t e) {
        while (e > b && IsSpace(cps[e - 1])) --e;  // trailing spaces take no room
        float w = 0;
        for (size_t i = b; i < e; ++i) w += adv[i];
        return w;
    };
    size_t start = 0;
    float width = 0;
    size_t lastSpace = SIZE_MAX;
    // Runs one step past the end so that the last line is closed like the others. Empty text
    // therefore counts as one line high, and a trailing break adds an empty line.
    for (size_t i = 0; i <= cps.size(); ++i) {
        if (i == cps.size() || cps[i] == '\n') {
            size_t end = i;
            if (end > start && cps[end - 1] == '\r') --end;
            lines.push_back({start, end, widthOf(start, end)});
            start = i + 1, width = 0, lastSpace = SIZE_MAX;
            continue;
        }
        // Spaces never force a break, and i > start leaves at least one character on each line, so
        // a very narrow box still makes progress.
        if (wrap && !IsSpace(cps[i]) && width + adv[i] > boxWidth && i > start) {
            // Breaks at the last space, which is dropped, or else inside the word. With "aa bb" at
            // 10 pixels a character and a box of 40, the second b would reach 50: the first line
            // is "aa", and the next restarts at the first b with width 10.
            size_t breakAt = lastSpace != SIZE_MAX ? lastSpace : i;
            lines.push_back({start, breakAt, widthOf(start, breakAt)});
            start = lastSpace != SIZE_MAX ? lastSpace + 1 : i;
            width = 0;
            for (size_t k = start; k < i; ++k) width += adv[k];
            lastSpace = SIZE_MAX;
        }
        if (IsSpace(cps[i])) lastSpace = i;
        width += adv[i];
    }

    for (auto& l : lines) out.size.x = std::max(out.size.x, l.width);
    out.size.y = float(lines.size()) * lineHeight;
    // Without a box, lines are aligned within the widest one.
    const float box = boxWidth > 0 ? boxWidth : out.size.x;
    const float ascent = float(f.ascent) * scale;
    for (size_t n = 0; n < lines.size(); ++n) {
        const auto& l = lines[n];
        float x = style.align == Draw2D::HAlign::Left     ? 0
                  : style.align == Draw2D::HAlign::Center ? std::floor((box - l.width) / 2)
                                                          : box - l.width;
        float baseline = std::round(float(n) * lineHeight + ascent);
        for (size_t i = l.begin; i < l.end; ++i) {
            if (cps[i] == '\r') continue;
            // adv holds kerning plus the plain advance, so the difference is the kerning alone. It
            // moves the pen before the glyph is drawn, and the plain advance follows after.
            x += adv[i] - Glyph(font, f, px, scale, cps[i], false).advance;  // kerning first
            if (rasterise && !IsSpace(cps[i])) {
                GlyphInfo& g = Glyph(font, f, px, scale, cps[i], true);
                if (g.x1 > g.x0) {
                    // Only the drawn position is rounded; the pen keeps its fraction, so rounding
                    // errors don't add up along the line.
                    float gx = std::round(x);
                    out.glyphs.push_back(
                        {gx + g.x0, baseline + g.y0, gx + g.x1, baseline + g.y1, g.u0, g.v0, g.u1, g.v1});
                }
            }
            x += Glyph(font, f, px, scale, cps[i], false).advance;
        }
    }
}

// Hands over the changed rows, rowTo exclusive, and forgets them, so the caller must upload them
// before the next call. pixels points at the whole atlas, which stays owned here, not at rowFrom.
bool TakeAtlasChanges(const uint8_t*& pixels, int& rowFrom, int& rowTo) {
    auto& s = F();
    if (s.dirtyFrom >= s.dirtyTo) return false;
    pixels = s.atlas.data();
    rowFrom = s.dirtyFrom;
    rowTo = s.dirtyTo;
    s.dirtyFrom = kAtlasSize;
    s.dirtyTo = 0;
    return true;
}

uint32_t AtlasGeneration() { return F().generation; }

void ResetFonts() {
    auto& s = F();
    s.names.clear();  // data folder may have changed; files stay loaded
    // With no glyphs cached the atlas holds nothing to drop, which saves a full upload and a new
    // generation.
    if (!s.glyphs.empty()) {
        s.glyphs.clear();
        ClearAtlas();
    }
}

}  // namespace engine::render
