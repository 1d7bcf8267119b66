/*
 * Runs the ad cycle: once the SDK reports that it is initialised, both ad kinds are subscribed and
 * loaded, and a closed or failed ad leads to the next load. Awake settles which manager stays and
 * fills its ids and overlay; Start then begins the SDK setup if mediation is on. SDK callbacks
 * come in through listeners that hold a Ref to the manager, and results go out through static
 * events. In debug mode the show calls open a placeholder overlay instead, whose closing raises
 * the same event as a closed interstitial.
 */
#include "game/services/GMAdsManager.h"

#include <deque>

using namespace engine;

namespace {

// Wait before a failed load is asked for again, so that a lasting failure does not turn into a
// tight loop of requests.
constexpr float kLoadRetrySeconds = 3.0f;
constexpr float kBannerDelaySeconds = 2.0f;

// The first object of that name under root, nearest first; inactive ones count.
GameObject* FindUnder(Transform& root, std::string_view name) {
    // A queue makes the search go level by level: with root/A/X and root/X, the direct child X is
    // found first. The root itself is not tested.
    std::deque<Transform*> open(root.children().begin(), root.children().end());
    while (!open.empty()) {
        Transform* t = open.front();
        open.pop_front();
        if (t->gameObject().name() == name) return &t->gameObject();
        open.insert(open.end(), t->children().begin(), t->children().end());
    }
    return nullptr;
}

// A value set in the scene wins; the build setting only fills an empty field.
void TakeFromBuildSettings(std::string& field, const std::string& fromBuild) {
    if (field.empty()) field = fromBuild;
}

}  // namespace

void engine::Codec<Ads::BannerPosition>::Read(const Json& j, Ads::BannerPosition& v, LoadContext& c,
                                              const std::string& p) {
    if (j.is_string()) {
        if (auto parsed = Ads::ParseBannerPosition(j.get<std::string>())) {
            v = *parsed;
            return;
        }
    } else if (j.is_number_integer()) {
        auto n = j.get<long long>();
        // The number is an index into the table of names, so it is checked against the table's
        // size before the cast; -1, or a number equal to the size, goes on to the error below.
        if (n >= 0 && n < static_cast<long long>(kBannerPositionNames.size())) {
            v = static_cast<Ads::BannerPosition>(n);
            return;
        }
    }
    // Reached by an unknown name, a number out of range or any other JSON type; v keeps the value
    // it had, and the error lists every accepted name.
    std::string all;
    for (auto name : kBannerPositionNames) all += std::string(all.empty() ? "" : ", ") + std::string(name);
    c.Error(p, "unknown banner position " + j.dump() + "; expected one of " + all);
}

Json engine::Codec<Ads::BannerPosition>::Write(const Ads::BannerPosition& v) {
    return std::string(Ads::BannerPositionName(v));
}

// --- queries ----------------------------------------------------------------------------------

bool GMAdsManager::IsAvailableRewarded() {
    GMAdsManager* manager = Instance.get();
    return manager && manager->IsAvailableRewardedAds();
}

bool GMAdsManager::IsAvailableInterstitial() {
    GMAdsManager* manager = Instance.get();
    return manager && manager->IsAvailableInterstitialAds();
}

bool GMAdsManager::IsAvailableRewardedAds() const { return Ads::IsRewardedAdReady(rewardedAdUnitId); }

bool GMAdsManager::IsAvailableInterstitialAds() const { return Ads::IsInterstitialReady(interstitialAdUnitId); }

// --- lifecycle ----------------------------------------------------------------------------------

void GMAdsManager::Awake() {
    // The first manager claims Instance and is kept across scene loads, so a copy that comes with
    // a later scene finds the place taken.
    if (!Instance) {
        World::DontDestroyOnLoad(&gameObject());
        Instance = this;
    } else if (Instance.get() != this) {
        // The first manager stays with its own settings. Deactivated at once, the copy's object
        // (its overlay included) takes no part in the frame before the destroy lands.
        gameObject().SetActive(false);
        World::Destroy(&gameObject());
        // The copy leaves before it reads ids or subscribes to the close button.
        return;
    }
    const AdsSettings& build = CurrentBuildSettings().Get<AdsSettings>();
    TakeFromBuildSettings(interstitialAdUnitId, build.interstitialAdUnitId);
    TakeFromBuildSettings(rewardedAdUnitId, build.rewardedAdUnitId);
    TakeFromBuildSettings(bannerAdUnitId, build.bannerAdUnitId);
    FindOverlay();
    CloseFakeAd();
}

void GMAdsManager::FindOverlay() {
    // Whatever these fields held is dropped, so they refer just to what is found under this
    // manager's own AdCanvas child; without that child the manager works on with no overlay.
    adCanvasGO = nullptr;
    fakeAdevertText = nullptr;
    fakeAdevertButton = nullptr;
    Transform* canvas = transform().Find("AdCanvas");
    if (!canvas) return;
    adCanvasGO = &canvas->gameObject();
    if (GameObject* text = FindUnder(*canvas, "FakeMessageText")) fakeAdevertText = text->GetComponent<Text>();
    if (GameObject* button = FindUnder(*canvas, "CloseButton")) fakeAdevertButton = button->GetComponent<Button>();
    if (fakeAdevertButton) fakeAdevertButton->onClick.Subscribe(this, &GMAdsManager::CloseFakeAd);
}

void GMAdsManager::Start() {
    // A copy turned away in Awake must not start the SDK a second time.
    if (Instance.get() != this) return;
    // Checked once the whole first scene exists: at creation, roots later in the file are not made yet.
    if (!World::FindObjectOfType<EventSystem>()) Log::Error("It seems that the scene doesn't have EventSystem.");
    if (isUsedMediationSDK) InitMediationSDK();
}

void GMAdsManager::OnDestroy() {
    // No SDK callback may reach a manager that is gone.
    for (Ads::SubscriptionId* id : {&initializedSubscription_, &interstitialSubscription_, &rewardedSubscription_}) {
        // Zero means that no subscription was made, as in a copy or a manager without mediation.
        // Setting the id back to zero keeps it from being released twice.
        if (*id) Ads::Unsubscribe(*id);
        *id = 0;
    }
    if (fakeAdevertButton) fakeAdevertButton->onClick.UnsubscribeAll(this);
}

// --- operations ---------------------------------------------------------------------------------

void GMAdsManager::ShowInterstitial() {
    if (isDebugAds)
        ShowFakeAd("Interstitial");
    else
        Ads::ShowInterstitial(interstitialAdUnitId);
}

void GMAdsManager::ShowRewarded() {
    if (isDebugAds)
        ShowFakeAd("Incentivized");
    else
        Ads::ShowRewardedAd(rewardedAdUnitId);
}

void GMAdsManager::ShowBanner() {
    // The name passed here must be the one HideBanner cancels.
    if (isNeedBanner) Invoke("CreateBanner", kBannerDelaySeconds);
}

void GMAdsManager::CreateBanner() {
    Ads::CreateBanner(bannerAdUnitId, bannerPosition);
    Ads::ShowBanner(bannerAdUnitId);
}

void GMAdsManager::HideBanner() {
    // A banner asked for and then hidden must not turn up when the delay runs out.
    CancelInvoke("CreateBanner");
    Ads::DestroyBanner(bannerAdUnitId);
}

void GMAdsManager::LoadInterstitialAdsTest() {
    if (isUsedMediationSDK) LoadInterstitial();
}

void GMAdsManager::LoadRewardAdsTest() {
    if (isUsedMediationSDK) LoadRewardedAd();
}

void GMAdsManager::LoadBannerAdsTest() {}

void GMAdsManager::ShowFakeAd(const std::string& message) {
    if (!adCanvasGO) return;  // a scene without the overlay shows no placeholder
    adCanvasGO->SetActive(true);
    if (fakeAdevertText) fakeAdevertText->text = message;
    fakeAdOpen_ = true;
}

void GMAdsManager::CloseFakeAd() {
    // Only a placeholder that was open reports an ad as completed: hiding the overlay at
    // creation, or a second close, is no ad.
    bool wasOpen = fakeAdOpen_;
    // The flag is cleared before the event goes out: a handler that opens a new placeholder sets
    // it again, and that must last until the next close.
    fakeAdOpen_ = false;
    if (adCanvasGO) adCanvasGO->SetActive(false);
    if (wasOpen) InterstitialCompleted.Invoke();
}

void GMAdsManager::LoadInterstitial() { Ads::LoadInterstitial(interstitialAdUnitId); }

void GMAdsManager::LoadRewardedAd() { Ads::LoadRewardedAd(rewardedAdUnitId); }

// Starts the SDK in a fixed order: subscription, key, initialisation. The subscription comes first
// so that the answer finds a listener whenever it arrives; OnSdkInitialized then carries on with
// both ad kinds.
void GMAdsManager::InitMediationSDK() {
    if (!initializedSubscription_) {
        Ref<GMAdsManager> self(this);
        initializedSubscription_ = Ads::SubscribeInitialized([self](const Ads::SdkConfiguration& configuration) {
            // The Ref is asked at the time of the call, so a manager destroyed in between is
            // skipped.
            if (GMAdsManager* m = self.get()) m->OnSdkInitialized(configuration);
        });
    }
    Ads::SetSdkKey(CurrentBuildSettings().Get<AdsSettings>().sdkKey);
    Ads::InitializeSdk();
}

void GMAdsManager::InitializeInterstitial() {
    // On a repeated call just the load below runs; the listener from the first call still serves
    // it.
    if (!interstitialSubscription_) {
        Ref<GMAdsManager> self(this);
        Ads::Listener l;
        l.loaded = [self](const std::string& id) {
            if (self) self->OnInterstitialLoadedEvent(id);
        };
        l.loadFailed = [self](const std::string& id, int code) {
            if (self) self->OnInterstitialFailedEvent(id, code);
        };
        l.displayFailed = [self](const std::string& id, int code) {
            if (self) self->InterstitialFailedToDisplayEvent(id, code);
        };
        l.hidden = [self](const std::string& id) {
            if (self) self->OnInterstitialDismissedEvent(id);
        };
        // Subscribed before the load below, or a quick answer could come with nobody listening.
        interstitialSubscription_ = Ads::Subscribe(Ads::AdKind::Interstitial, std::move(l));
    }
    LoadInterstitial();
}

// Same pattern as InitializeInterstitial, with two more callbacks: displayed, which has no effect
// here, and rewardReceived, which raises the reward event.
void GMAdsManager::InitializeRewarded() {
    if (!rewardedSubscription_) {
        Ref<GMAdsManager> self(this);
        Ads::Listener l;
        l.loaded = [self](const std::string& id) {
            if (self) self->OnRewardedAdLoadedEvent(id);
        };
        l.loadFailed = [self](const std::string& id, int code) {
            if (self) self->OnRewardedAdFailedEvent(id, code);
        };
        l.displayFailed = [self](const std::string& id, int code) {
            if (self) self->OnRewardedAdFailedToDisplayEvent(id, code);
        };
        l.displayed = [self](const std::string& id) {
            if (self) self->OnRewardedAdDisplayedEvent(id);
        };
        l.hidden = [self](const std::string& id) {
            if (self) self->OnRewardedAdDismissedEvent(id);
        };
        l.rewardReceived = [self](const std::string& id, const Ads::Reward& reward) {
            if (self) self->OnRewardedAdReceivedRewardEvent(id, reward);
        };
        rewardedSubscription_ = Ads::Subscribe(Ads::AdKind::Rewarded, std::move(l));
    }
    LoadRewardedAd();
}

// --- SDK callbacks ------------------------------------------------------------------------------

void GMAdsManager::OnSdkInitialized(const Ads::SdkConfiguration&) {
    InitializeInterstitial();
    InitializeRewarded();
}

void GMAdsManager::OnInterstitialLoadedEvent(const std::string&) {}

// A load that fails again comes back here, so the attempts go on until one succeeds: after a
// failure at 10 s the next try is at about 13 s.
void GMAdsManager::OnInterstitialFailedEvent(const std::string&, int) { Invoke("LoadInterstitial", kLoadRetrySeconds); }

// The ad that could not be displayed is replaced at once, without the retry delay used for failed
// loads.
void GMAdsManager::InterstitialFailedToDisplayEvent(const std::string&, int) { LoadInterstitial(); }

void GMAdsManager::OnInterstitialDismissedEvent(const std::string&) {
    InterstitialCompleted.Invoke();
    LoadInterstitial();
}

void GMAdsManager::OnRewardedAdLoadedEvent(const std::string&) {}

void GMAdsManager::OnRewardedAdFailedEvent(const std::string&, int) { Invoke("LoadRewardedAd", kLoadRetrySeconds); }

void GMAdsManager::OnRewardedAdFailedToDisplayEvent(const std::string&, int) { LoadRewardedAd(); }

void GMAdsManager::OnRewardedAdDisplayedEvent(const std::string&) {}

// A viewer who earned the reward causes both this event and IncentivizedComplited, so a handler
// must not take this one to mean that no reward was given.
void GMAdsManager::OnRewardedAdDismissedEvent(const std::string&) {
    IncentivizedIncomplited.Invoke();
    LoadRewardedAd();
}

void GMAdsManager::OnRewardedAdReceivedRewardEvent(const std::string&, const Ads::Reward&) {
    IncentivizedComplited.Invoke();
    LoadRewardedAd();
}

// --- registration -------------------------------------------------------------------------------

namespace {
// The static events are class-level state: emptied with the rest of it (the dump shows how many
// handlers each holds).
void AddEventClassField(const char* name, Event<>* event) {
    // The first function gives the dump its count and the second empties the event. The event is
    // captured by pointer, which stays valid because the events passed in are static.
    Registry::AddClassField(
        {"GMAdsManager", name, [event] { return Json(event->Count()); }, [event] { event->Clear(); }});
}
}  // namespace

ENGINE_COMPONENT(GMAdsManager) {
    // The strings are the names used by scene data and by the delayed calls above, so renaming
    // CreateBanner, LoadInterstitial or LoadRewardedAd here must be matched in the Invoke calls.
    type.Field("isDebugAds", &GMAdsManager::isDebugAds)
        .Field("isNeedBanner", &GMAdsManager::isNeedBanner)
        .Field("interstitialAdUnitId", &GMAdsManager::interstitialAdUnitId)
        .Field("rewardedAdUnitId", &GMAdsManager::rewardedAdUnitId)
        .Field("bannerAdUnitId", &GMAdsManager::bannerAdUnitId)
        .Field("bannerPosition", &GMAdsManager::bannerPosition)
        .Field("isUsedMediationSDK", &GMAdsManager::isUsedMediationSDK)
        .ClassField("Instance", &GMAdsManager::Instance)
        .Field("adCanvasGO", &GMAdsManager::adCanvasGO)
        .Field("fakeAdevertButton", &GMAdsManager::fakeAdevertButton)
        .Field("fakeAdevertText", &GMAdsManager::fakeAdevertText)
        .Method("ShowInterstitial", &GMAdsManager::ShowInterstitial)
        .Method("ShowRewarded", &GMAdsManager::ShowRewarded)
        .Method("ShowBanner", &GMAdsManager::ShowBanner)
        .Method("CreateBanner", &GMAdsManager::CreateBanner)
        .Method("HideBanner", &GMAdsManager::HideBanner)
        .Method("LoadInterstitialAdsTest", &GMAdsManager::LoadInterstitialAdsTest)
        .Method("LoadRewardAdsTest", &GMAdsManager::LoadRewardAdsTest)
        .Method("LoadBannerAdsTest", &GMAdsManager::LoadBannerAdsTest)
        .Method("CloseFakeAd", &GMAdsManager::CloseFakeAd)
        .Method("LoadInterstitial", &GMAdsManager::LoadInterstitial)
        .Method("LoadRewardedAd", &GMAdsManager::LoadRewardedAd)
        .Method("InitMediationSDK", &GMAdsManager::InitMediationSDK)
        .Method("InitializeInterstitial", &GMAdsManager::InitializeInterstitial)
        .Method("InitializeRewarded", &GMAdsManager::InitializeRewarded);
    AddEventClassField("IncentivizedComplited", &GMAdsManager::IncentivizedComplited);
    AddEventClassField("IncentivizedIncomplited", &GMAdsManager::IncentivizedIncomplited);
    AddEventClassField("InterstitialCompleted", &GMAdsManager::InterstitialCompleted);
}
