// Build settings: what the publisher sets per build (ads account, store links, promo server, app id).
#pragma once

#include <array>
#include <optional>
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
};

struct BuildSettings {
    std::string appIdentifier;  // package name, e.g. com.example.game
    std::string sdkKey;         // the publisher's ads SDK key, 86 characters
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    std::string bannerAdUnitId;
    std::string bannerPosition = "BottomCenter";
    AdsSimulation adsSimulation;
    std::string storeScheme;      // e.g. "market"
    std::string storeWebBase;     // web page a store link maps to, ends in "/"
    std::string gameURL;          // "GameURL": this game's store page
    std::string freeGamesURL;     // "FreeGamesURL": the publisher's page of games
    std::string bannerServerURL;  // cross-promotion list, with {0} publisher, {1} platform
};

// Reads and checks a settings file; on any problem returns nothing and appends one line per
// problem to errors, each "FILE: /json/pointer: what is wrong".
std::optional<BuildSettings> LoadBuildSettings(const std::string& path, std::vector<std::string>& errors);

// The same for text already in memory; fileName is only used in the messages.
std::optional<BuildSettings> ParseBuildSettings(std::string_view text, std::string_view fileName,
                                                std::vector<std::string>& errors);

// The settings the game runs with, loaded once at start-up.
const BuildSettings& CurrentBuildSettings();
void SetCurrentBuildSettings(BuildSettings settings);

}  // namespace engine
