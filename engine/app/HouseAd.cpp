/*
 * Paints the banners and then the full-screen ad from the state Ads reports, and closes the ad
 * through Ads::Close(). EndFrame lays everything out afresh from the current screen size, so a
 * resize needs no handling. Drawing counts pixels from the top left but input counts from the
 * bottom left, so heights are flipped where the two meet. Drawing, hit test and CloseButtonCentre
 * share CloseRect, which keeps them in agreement.
 */
#include "engine/app/HouseAd.h"

#include "engine/ads/Ads.h"
#include "engine/core/BuildSettings.h"
#include "engine/input/Input.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Render.h"

#include <fmt/format.h>

#include <cmath>

namespace engine {
namespace {

// At 1280x720 the banner is 728 wide, so centre is 276, right is 552 and bottom is 630. A screen
// narrower than 728 gets a full-width banner, and the three columns coincide at 0.
Draw2D::PixelRect BannerRect(Ads::BannerPosition p, float w, float h) {
    const float bw = std::min(w, 728.0f), bh = 90;
    const float left = 0, centre = (w - bw) / 2, right = w - bw;
    const float top = 0, middle = (h - bh) / 2, bottom = h - bh;
    using P = Ads::BannerPosition;
    switch (p) {
        case P::TopLeft: return {left, top, bw, bh};
        case P::TopCenter: return {centre, top, bw, bh};
        case P::TopRight: return {right, top, bw, bh};
        case P::Centered: return {centre, middle, bw, bh};
        case P::CenterLeft: return {left, middle, bw, bh};
        case P::CenterRight: return {right, middle, bw, bh};
        case P::BottomLeft: return {left, bottom, bw, bh};
        case P::BottomCenter: return {centre, bottom, bw, bh};
        case P::BottomRight: return {right, bottom, bw, bh};
    }
    return {centre, bottom, bw, bh};
}

void DrawBanners(float w, float h, const std::string& text) {
    for (const Ads::BannerState& b : Ads::Banners()) {
        if (!b.loaded || !b.visible) continue;
        Draw2D::PixelRect r = BannerRect(b.position, w, h);
        Draw2D::Rect(r, Color(0.95f, 0.75f, 0.1f, 1));
        Draw2D::TextStyle t;
        t.size = 30;
        t.color = Color(0.15f, 0.1f, 0.05f, 1);
        t.align = Draw2D::HAlign::Center;
        t.valign = Draw2D::VAlign::Middle;
        Draw2D::Text(r, text, t);
    }
}

// The close button, in pixels from the top left.
Draw2D::PixelRect CloseRect(float w, float h) {
    // A 720 pixel high screen gives a 72 pixel button; at 1280 wide its left edge is at 1188.
    const float size = std::round(h / 10);
    return {w - size - 20, 20, size, size};
}

}  // namespace

Vec2 HouseAdModule::CloseButtonCentre() {
    const float w = float(Screen::width()), h = float(Screen::height());
    const Draw2D::PixelRect close = CloseRect(w, h);
    // At 1280x720 this is (1224, 664): 1188 + 36 across and 720 - (20 + 36) up.
    return {close.x + close.width / 2, h - (close.y + close.height / 2)};
}

void HouseAdModule::EndFrame() {
    float w = float(Screen::width()), h = float(Screen::height());
    // Banners go first so that the full-screen ad paints over them.
    DrawBanners(w, h, texts_.banner);
    auto ad = Ads::OnScreen();
    if (!ad) return;
    // The advertisement covers the whole screen and takes the pointer while it is up.
    Draw2D::Rect({0, 0, w, h}, Color(0.08f, 0.1f, 0.2f, 0.97f));
    Draw2D::TextStyle title;
    title.size = std::round(h / 9);
    title.color = Color(1, 0.85f, 0.2f, 1);
    title.align = Draw2D::HAlign::Center;
    title.valign = Draw2D::VAlign::Middle;
    Draw2D::Text({0, h * 0.2f, w, h * 0.3f}, texts_.title, title);
    Draw2D::TextStyle line = title;
    line.size = std::round(h / 22);
    line.color = Color::white;
    const bool rewarded = ad->kind == Ads::AdKind::Rewarded;
    Draw2D::Text({0, h * 0.5f, w, h * 0.15f}, rewarded ? texts_.rewardedLine : texts_.line, line);
    const Draw2D::PixelRect close = CloseRect(w, h);
    // Rounding up keeps the count at 1 or more until the time is used up. The return also skips
    // the input check below, so neither the pointer nor Escape closes the ad early.
    if (!ad->closeButtonVisible) {
        Draw2D::Text(close, fmt::format("{}", int(std::ceil(ad->secondsUntilClose))), line);
        return;
    }
    Draw2D::Rect(close, Color(0.9f, 0.9f, 0.9f, 1));
    Draw2D::TextStyle x = line;
    x.color = Color(0.1f, 0.1f, 0.1f, 1);
    x.size = std::round(close.height * 0.6f);
    Draw2D::Text(close, "X", x);
    Vec3 m = Input::mousePosition();
    bool over =
        m.x >= close.x && m.x <= close.x + close.width && (h - m.y) >= close.y && (h - m.y) <= close.y + close.height;
    // The pointer's place is tested on release, wherever the press began.
    if ((Input::GetMouseButtonUp(0) && over) || Input::GetKeyDown(KeyCode::Escape)) Ads::Close();
}

bool HouseAdModule::HoldsGame() const { return Ads::OnScreen().has_value(); }

HouseAdModule& HouseAdModule::Instance() {
    static HouseAdModule m;
    return m;
}

}  // namespace engine
