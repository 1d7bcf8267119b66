// The ads mediation SDK: a local provider of house ads, no network.
//
// It behaves like a real mediation SDK: operations take an ad unit id, outcomes come back as
// callbacks that carry the ad unit id, and callbacks are delivered only from Poll() on the main
// loop, in the order a real SDK gives them. Fill, latency and failures come from the ads
// simulation settings and a seeded generator, so a run is the same for the same seed.
//
// One ad is shown at a time. Interstitial: displayed, then hidden when closed. Rewarded: its
// close button appears after a countdown; closing it gives displayed, reward received, hidden.
// A shown ad closes by itself after its display time unless auto-close is off (windowed play).
#pragma once

#include "engine/ads/AdsSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::Ads {

enum class AdKind { Interstitial, Rewarded, Banner };

// In the order of kBannerPositionNames.
enum class BannerPosition {
    TopLeft,
    TopCenter,
    TopRight,
    Centered,
    CenterLeft,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

// Codes passed to the load-failed and failed-to-display callbacks.
namespace ErrorCode {
inline constexpr int NoFill = 204;  // no ad to give right now
inline constexpr int NetworkError = -1000;
inline constexpr int NetworkTimeout = -1001;
inline constexpr int FullscreenAdAlreadyShowing = -23;  // another ad is on screen
inline constexpr int FullscreenAdNotReady = -24;        // shown without a loaded ad
inline constexpr int SdkNotInitialized = -5601;         // loaded before InitializeSdk()
inline constexpr int FrequencyCapped = -5602;           // too soon after the last interstitial
inline constexpr int HeldByApp = -5603;                 // the app has not let interstitials start
}  // namespace ErrorCode

struct SdkConfiguration {
    bool isSuccessfullyInitialized = true;
};

struct Reward {
    std::string label;
    int amount = 0;
};

// The callbacks of one kind of ad; any member may be empty.
struct Listener {
    std::function<void(const std::string& adUnitId)> loaded;
    std::function<void(const std::string& adUnitId, int errorCode)> loadFailed;
    std::function<void(const std::string& adUnitId, int errorCode)> displayFailed;
    std::function<void(const std::string& adUnitId)> displayed;
    std::function<void(const std::string& adUnitId)> hidden;
    std::function<void(const std::string& adUnitId, const Reward& reward)> rewardReceived;
};

using SubscriptionId = std::uint64_t;

// What a windowed runner draws over the game: the full-screen house ad and its close button.
struct OnScreenAd {
    AdKind kind = AdKind::Interstitial;
    std::string adUnitId;
    double secondsShown = 0.0;
    double secondsUntilClose = 0.0;  // 0 once the close button may be pressed
    bool closeButtonVisible = false;
};

struct BannerState {
    std::string adUnitId;
    BannerPosition position = BannerPosition::BottomCenter;
    bool loaded = false;
    bool visible = false;  // asked to be shown; drawn when also loaded
};

// --- set-up ---
// Fill rate, latency, display times and reward, and the seed of the provider's generator.
void Configure(const AdsSimulation& simulation, std::uint64_t seed);
// Forgets everything: key, subscriptions, ads, queued callbacks, settings and seed.
void Reset();

// --- callbacks ---
// Adds callbacks for one kind of ad; they are called in subscription order.
SubscriptionId Subscribe(AdKind kind, Listener listener);
// Adds a handler for the end of initialisation.
SubscriptionId SubscribeInitialized(std::function<void(const SdkConfiguration&)> handler);
// Removes a subscription of either sort; safe inside a callback.
void Unsubscribe(SubscriptionId id);

// --- initialisation ---
// Sets the publisher's SDK key (86 characters of letters, digits, "-" and "_").
void SetSdkKey(std::string_view key);
// Starts the SDK; the initialised callback follows. A bad key logs one line and leaves ads off.
void InitializeSdk();
// True once the initialised callback has been delivered.
bool IsInitialized();

// --- interstitial ---
// Requests an ad; loaded or load-failed follows. Ignored while one is loading or loaded.
void LoadInterstitial(std::string_view adUnitId);
// True while a loaded ad waits to be shown.
bool IsInterstitialReady(std::string_view adUnitId);
// Shows the loaded ad and uses it up; failed-to-display when none is loaded, one is on screen,
// the frequency cap has not run out or the app holds interstitials back (the ad stays loaded).
void ShowInterstitial(std::string_view adUnitId);
// Whether interstitials may be shown at all (a first-run tutorial holds them back); on at start.
void SetInterstitialsAllowed(bool allowed);
bool InterstitialsAllowed();

// --- rewarded ---
void LoadRewardedAd(std::string_view adUnitId);
bool IsRewardedAdReady(std::string_view adUnitId);
void ShowRewardedAd(std::string_view adUnitId);

// --- banner ---
// Creates a hidden banner at a position and starts loading it; again for the same id moves it.
void CreateBanner(std::string_view adUnitId, BannerPosition position);
// Makes the banner visible (drawn once loaded).
void ShowBanner(std::string_view adUnitId);
// Makes the banner invisible; it stays loaded.
void HideBanner(std::string_view adUnitId);
// Removes the banner; a load still under way is dropped.
void DestroyBanner(std::string_view adUnitId);
// The banners that exist, in creation order.
std::vector<BannerState> Banners();
// "BottomCenter" and the like; nothing for an unknown name.
std::optional<BannerPosition> ParseBannerPosition(std::string_view name);
std::string_view BannerPositionName(BannerPosition position);

// --- main loop ---
// Advances the provider to realNow (unscaled seconds) and delivers the callbacks that are due.
void Poll(double realNow);

// --- the ad on screen ---
// The full-screen ad showing now, if any.
std::optional<OnScreenAd> OnScreen();
// Presses the close button; false when no ad is up or its button is not visible yet.
bool Close();
// Whether a shown ad closes by itself after its display time (on by default; off in a window).
void SetAutoClose(bool on);

}  // namespace engine::Ads
