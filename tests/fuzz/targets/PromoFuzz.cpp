// The promotion list as the banner's server sends it (one game a line, fields split by ; or ,),
// taken in by the banner of the menu: its stored fields, the state hash and the state dump, the
// link it would open and what it logs. The first byte chooses the game shown.
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/net/Url.h"
#include "game/promo/CrossPromoBanner.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/GameBuildSettings.h"

namespace {
void Check(bool sound) {
    if (!sound) __builtin_trap();
}

// The shipped build settings, so that store links resolve as in the game.
void ConfigureOnce() {
    static const bool configured = [] {
        std::vector<std::string> errors;
        auto s = testing_support::LoadGameBuildSettings((engine::Data::Dir() / "settings.json").string(), errors);
        Check(s.has_value());
        engine::Application::Configure(*s);
        return true;
    }();
    (void)configured;
}
}  // namespace

BRUMBLET_FUZZ_TARGET(promo) {
    using namespace engine;
    if (size == 0) return;
    ConfigureOnce();
    const std::string_view text = fuzz::Text(data + 1, size - 1);
    {
        LogCapture log;
        GameObject* go = World::CreateObject("CrossPromo");
        auto* banner = go->AddComponent<CrossPromoBanner>();
        banner->Init(std::string(text));
        if (!banner->tempBase.empty()) {
            const CrossGame& chosen = banner->tempBase[data[0] % banner->tempBase.size()];
            banner->bannerAppURL = chosen.GetUrl();
            // What a press would hand to the opener: nothing, or an address of a sane length.
            const std::string target = Application::ResolveURL(banner->bannerAppURL);
            Check(target.size() <= kMaxAddressBytes + 64);
        }
        // Every stored field is text JSON can write, and a copy of the banner holds the same.
        World::StateHash();
        const std::string dump = World::DumpState().dump();
        Check(IsValidUtf8(dump));
        GameObject* copy = World::Instantiate(*go);
        Check(copy->GetComponent<CrossPromoBanner>()->tempBase == banner->tempBase);
        for (const LogLine& line : log.lines())
            Check(line.text.size() <= kMaxLogLineBytes + 64 && IsValidUtf8(line.text));
        CrossPromoBanner::RequestAddress(text.substr(0, 256), "company", "android");
    }
    World::Reset();
}
