// The "ads" block of the build settings: the publisher's account, its ad units, where the banner
// sits, and how the local provider behaves.
#pragma once

#include "engine/core/BuildSettings.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The banner positions the ads SDK knows, in the order of its enum.
inline constexpr std::array<std::string_view, 9> kBannerPositionNames = {"TopLeft",    "TopCenter",    "TopRight",
                                                                         "Centered",   "CenterLeft",   "CenterRight",
                                                                         "BottomLeft", "BottomCenter", "BottomRight"};

// How the local ads provider behaves: how often it fills, how slow it is, what it pays.
struct AdsSimulation {
    double fillRate = 1.0;               // chance that a load gets an ad, 0 to 1
    double loadLatencyMinSeconds = 0.5;  // a load answers after a time drawn in [min, max]
    double loadLatencyMaxSeconds = 1.5;
    double displaySeconds = 5.0;            // how long a shown ad stays up when nobody closes it
    double rewardedCountdownSeconds = 5.0;  // a rewarded ad's close button appears after this
    std::string rewardLabel = "coins";
    int rewardAmount = 1;
    std::vector<int> failureCodes;  // codes a failed load reports; empty means "no fill"
    // Frequency cap, as mediation dashboards set it: no interstitial within this many seconds
    // of the end of the last one; 0 turns the cap off.
    double interstitialIntervalSeconds = 90.0;
};

struct AdsSettings {
    std::string sdkKey;  // the publisher's ads SDK key, 86 characters
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    std::string bannerAdUnitId;
    std::string bannerPosition = "BottomCenter";
    AdsSimulation simulation;

    static constexpr const char* kKey = "ads";
    static void Check(SettingsChecker& c, const SettingsJson& ads, const SettingsPointer& at, AdsSettings& out);
    static SettingsSection Section() { return SectionOf<AdsSettings>(); }
};

}  // namespace engine
