#pragma once

#include "engine/ads/Ads.h"
#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

#include <string>

// Scene data names a banner position as the SDK does ("BottomCenter") or by its number.
template <>
struct engine::Codec<engine::Ads::BannerPosition> {
    static void Read(const Json& j, Ads::BannerPosition& v, LoadContext& c, const std::string& p);
    static Json Write(const Ads::BannerPosition& v);
};

// The ads gateway: one manager for the whole run that keeps an interstitial and a rewarded ad
// requested, shows them (or a placeholder overlay in debug mode) and reports how they ended.
class GMAdsManager : public engine::Behaviour {
public:
    bool isDebugAds = false;
    bool isNeedBanner = false;
    // Left empty in the scene, the ids are taken from the build settings at creation.
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    std::string bannerAdUnitId;
    engine::Ads::BannerPosition bannerPosition = engine::Ads::BannerPosition::BottomCenter;
    bool isUsedMediationSDK = false;
    inline static engine::Ref<GMAdsManager> Instance;
    engine::Ref<engine::GameObject> adCanvasGO;
    engine::Ref<engine::Button> fakeAdevertButton;
    engine::Ref<engine::Text> fakeAdevertText;

    // A rewarded ad granted its reward.
    inline static engine::Event<> IncentivizedComplited;
    // A rewarded ad was closed, rewarded or not.
    inline static engine::Event<> IncentivizedIncomplited;
    // An interstitial was closed, or the placeholder overlay was closed.
    inline static engine::Event<> InterstitialCompleted;

    // The SDK's readiness answers, through Instance; false while there is no manager.
    static bool IsAvailableRewarded();
    static bool IsAvailableInterstitial();
    bool IsAvailableRewardedAds() const;
    bool IsAvailableInterstitialAds() const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowInterstitial();
    void ShowRewarded();
    // Schedules CreateBanner 2 s of game time later, when a banner is wanted.
    void ShowBanner();
    void CreateBanner();
    // Removes the banner, and drops a creation still scheduled.
    void HideBanner();
    void LoadInterstitialAdsTest();
    void LoadRewardAdsTest();
    void LoadBannerAdsTest();
    void ShowFakeAd(const std::string& message);
    // Hides the overlay; InterstitialCompleted follows when a placeholder was open.
    void CloseFakeAd();
    void LoadInterstitial();
    void LoadRewardedAd();
    void InitMediationSDK();
    void InitializeInterstitial();
    void InitializeRewarded();

private:
    // The SDK's callbacks; ids, codes and rewards are ignored.
    void OnSdkInitialized(const engine::Ads::SdkConfiguration& configuration);
    void OnInterstitialLoadedEvent(const std::string& adUnitId);
    void OnInterstitialFailedEvent(const std::string& adUnitId, int errorCode);
    void InterstitialFailedToDisplayEvent(const std::string& adUnitId, int errorCode);
    void OnInterstitialDismissedEvent(const std::string& adUnitId);
    void OnRewardedAdLoadedEvent(const std::string& adUnitId);
    void OnRewardedAdFailedEvent(const std::string& adUnitId, int errorCode);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, int errorCode);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId);
    void OnRewardedAdDismissedEvent(const std::string& adUnitId);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const engine::Ads::Reward& reward);

    void FindOverlay();

    // One subscription of each sort per manager, so a repeated initialisation never doubles
    // the events (and with them the rewards).
    engine::Ads::SubscriptionId initializedSubscription_ = 0;
    engine::Ads::SubscriptionId interstitialSubscription_ = 0;
    engine::Ads::SubscriptionId rewardedSubscription_ = 0;
    bool fakeAdOpen_ = false;
};
