#pragma once

#include "engine/core/Engine.h"
#include "engine/net/Http.h"
#include "engine/ui/UI.h"
#include "game/promo/CrossGame.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A banner for another game of the publisher: a list fetched from the publisher's server, one
// entry picked at random, its picture shown, its store page opened on a press. The web layer
// caps sizes and times; whatever goes wrong, the banner simply stays hidden.
class CrossPromoBanner : public engine::Behaviour {
public:
    bool showOnStart = true;
    bool onceShow = false;
    float delay = 0;
    bool removeThisApp = true;
    std::string bannerServerURL;  // left empty in the scene, the build setting is used
    std::string bannerAppURL;
    engine::Ref<engine::Image> uiBannerImg;
    std::vector<CrossGame> tempBase;

    // The list as the server sends it: lines split at CR or LF, fields at ";" or ",". Lines
    // without a bundle (fewer than two fields) are skipped.
    static std::vector<CrossGame> Parse(std::string_view txtFile);
    // {0} and {1} of the address replaced by the publisher part and the platform.
    static std::string RequestAddress(std::string_view pattern, std::string_view company, std::string_view platform);

    void Show();
    void BtnBanner();
    void Init(const std::string& txtFile);
    void RemoveThis();
    static std::string GetCompanyName();

    void Start() override;
    void OnDestroy() override;
    engine::Routine ShowBanner();

private:
    engine::Canvas* CanvasBanner();
    // Results of a request in flight; the callback never touches the component itself.
    struct Pending {
        bool done = false;
        engine::Http::Response response;
    };
    engine::Http::RequestId request_ = 0;
};
