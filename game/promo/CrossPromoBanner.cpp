#include "game/promo/CrossPromoBanner.h"

#include "engine/core/Text.h"
#include "engine/net/Url.h"
#include "game/promo/CrossPromoData.h"
#include "game/promo/CrossPromoSettings.h"

#include <algorithm>
#include <cctype>

using namespace engine;

bool CrossPromoData::isCrossShowed = false;

void CrossGame::Fields(StructBuilder<CrossGame>& b) {
    b.Field("img", &CrossGame::img).Field("bundle", &CrossGame::bundle).Field("iosId", &CrossGame::iosId);
}

namespace {
// The banner is 392x88 on the menu: four times that each way covers any screen's density, and
// caps what one picture may unpack to at 8 MiB.
constexpr PictureBounds kPictureBounds{2048, 1024};

// Keeps empty parts, so "a;;b" gives "a", "" and "b", and field positions hold. The loop runs one
// past the end to emit the last part. The views point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again and cannot loop forever.
void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}
}  // namespace

std::vector<CrossGame> CrossPromoBanner::Parse(std::string_view txtFile) {
    std::vector<CrossGame> games;
    int tooLong = 0;
    for (std::string_view line : Split(txtFile, "\r\n")) {
        if (line.empty()) continue;
        auto fields = Split(line, ";,");
        // Without a store id there is no page to open: such a game is not offered.
        if (fields.size() < 2 || fields[1].empty()) continue;
        // No picture or store page has such an address; it could only reach the log and the opener.
        if (fields[0].size() > kMaxAddressBytes ||
            CrossGame{"", std::string(fields[1]), ""}.GetUrl().size() > kMaxAddressBytes) {
            ++tooLong;
            continue;
        }
        // The server's bytes become text here, so that no field holds what JSON cannot write.
        CrossGame g;
        g.img = ValidUtf8(fields[0]);
        g.bundle = ValidUtf8(fields[1]);
        if (fields.size() > 2) g.iosId = ValidUtf8(fields[2]);
        games.push_back(std::move(g));
    }
    if (tooLong > 0)
        Log::Warning("promo list: {} game(s) left out: a picture or store address longer than {} bytes", tooLong,
                     kMaxAddressBytes);
    return games;
}

std::string CrossPromoBanner::RequestAddress(std::string_view pattern, std::string_view company,
                                             std::string_view platform) {
    // Replaced by hand rather than through a format call: a stray brace in the address must not
    // be able to stop the menu.
    std::string url(pattern);
    ReplaceAll(url, "{0}", company);
    ReplaceAll(url, "{1}", platform);
    return url;
}

// The second dotted part: "com.acme.game" gives "acme", and an identifier without a dot gives an
// empty string.
std::string CrossPromoBanner::GetCompanyName() {
    auto parts = Split(Application::identifier(), ".");
    return parts.size() > 1 ? std::string(parts[1]) : std::string();
}

void CrossPromoBanner::Init(const std::string& txtFile) {
    tempBase = Parse(txtFile);
    RemoveThis();
}

void CrossPromoBanner::RemoveThis() {
    if (!removeThisApp) return;
    const std::string self = Lower(Application::identifier());
    auto it = std::find_if(tempBase.begin(), tempBase.end(), [&](const CrossGame& g) { return g.bundle == self; });
    if (it != tempBase.end()) tempBase.erase(it);
}

Canvas* CrossPromoBanner::CanvasBanner() { return GetComponentInParent<Canvas>(); }

void CrossPromoBanner::Start() {
    // The first onceShow banner sets the shared flag and is allowed; later onceShow banners are
    // refused. Banners without onceShow neither set the flag nor are stopped by it.
    bool allowed = true;
    if (CrossPromoData::isCrossShowed)
        allowed = !onceShow;
    else if (onceShow)
        CrossPromoData::isCrossShowed = true;
    if (showOnStart && allowed)
        Show();
    else
        delay = -1;
}

void CrossPromoBanner::OnDestroy() {
    if (request_) Http::Cancel(request_);
    request_ = 0;
}

void CrossPromoBanner::Show() { StartCoroutine(ShowBanner()); }

Routine CrossPromoBanner::ShowBanner() {
    co_await WaitSeconds(delay > 0 ? delay : 0.15f);

    const std::string pattern =
        bannerServerURL.empty() ? CurrentBuildSettings().Get<CrossPromoSettings>().bannerServerURL : bannerServerURL;
    if (pattern.empty()) co_return;
    auto list = std::make_shared<Pending>();
    request_ = Http::Get(RequestAddress(pattern, GetCompanyName(), "android"), Http::Kind::Text,
                         [list](const Http::Response& r) {
                             list->done = true;
                             list->response = r;
                         });
    while (!list->done) co_await NextFrame();
    request_ = 0;
    if (list->response.text.empty()) co_return;
    Init(list->response.text);
    if (tempBase.empty()) co_return;

    const CrossGame chosen = tempBase[size_t(Random::Range(0, int(tempBase.size())))];
    auto picture = std::make_shared<Pending>();
    request_ = Http::Get(
        chosen.img, Http::Kind::Image,
        [picture](const Http::Response& r) {
            picture->done = true;
            picture->response = r;
        },
        kPictureBounds);
    while (!picture->done) co_await NextFrame();
    request_ = 0;
    // A picture that did not arrive or would not decode shows nothing rather than an empty frame.
    if (picture->response.image.empty()) co_return;
    if (uiBannerImg) uiBannerImg->picture = std::make_shared<const Picture>(std::move(picture->response.image));
    if (Canvas* c = CanvasBanner()) c->enabled(true);
    bannerAppURL = chosen.GetUrl();
}

void CrossPromoBanner::BtnBanner() {
    // The link holds a bundle from the server: it is logged escaped and cut.
    Log::Info("OPEN {}", Printable(bannerAppURL));
    Application::OpenURL(bannerAppURL);
    if (Canvas* c = CanvasBanner()) c->enabled(false);
}

ENGINE_COMPONENT(CrossPromoBanner) {
    type.Field("showOnStart", &CrossPromoBanner::showOnStart)
        .Field("onceShow", &CrossPromoBanner::onceShow)
        .Field("delay", &CrossPromoBanner::delay)
        .Field("removeThisApp", &CrossPromoBanner::removeThisApp)
        .Field("bannerServerURL", &CrossPromoBanner::bannerServerURL)
        .Field("bannerAppURL", &CrossPromoBanner::bannerAppURL)
        .Field("uiBannerImg", &CrossPromoBanner::uiBannerImg)
        .Field("tempBase", &CrossPromoBanner::tempBase)
        .Method("Show", &CrossPromoBanner::Show)
        .Method("BtnBanner", &CrossPromoBanner::BtnBanner)
        .Method("RemoveThis", &CrossPromoBanner::RemoveThis)
        .Routine("ShowBanner", &CrossPromoBanner::ShowBanner)
        .ClassField("isCrossShowed", &CrossPromoData::isCrossShowed);
}
