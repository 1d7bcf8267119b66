/*
 * Simulates an ads provider with one shared state object and a queue of timed events. Requests to
 * load, show or close do not call listeners themselves: they change the state, draw any random
 * outcome and queue an event. Poll later takes the due events in order, applies each to the state
 * and passes it to the matching subscribers. Time is whatever Poll last accepted, so nothing comes
 * due between calls. The state has no lock, so calls belong on one thread, and Configure should
 * come before the first load because answers are drawn at request time.
 */
#include "engine/ads/Ads.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace engine::Ads {
namespace {

// ParseBannerPosition and BannerPositionName cast between index and enumerator, so a position
// added on one side alone must not compile. The order of the two lists still has to be kept equal
// by hand.
static_assert(static_cast<std::size_t>(BannerPosition::BottomRight) + 1 == kBannerPositionNames.size());

// The settings check has its own constant of this name; change both together, or a key accepted
// there is refused by InitializeSdk.
constexpr std::size_t kSdkKeyLength = 86;

// SplitMix64: small, fast and the same on every platform, which std's distributions are not.
struct Rng {
    std::uint64_t state = 0;
    std::uint64_t Next() {
        // Unsigned overflow wraps by definition, so the sequence depends only on the seed, and a
        // seed of 0 works like any other.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1). The
    // result is never 1, which is what makes a fill rate of 1 fill every load.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // n must not be 0, as it is the divisor; QueueLoadAnswer tests for an empty list first.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

enum class EventType { Initialized, Loaded, LoadFailed, DisplayFailed, Displayed, RewardReceived, Hidden };

struct Event {
    EventType type = EventType::Loaded;
    AdKind kind = AdKind::Interstitial;
    std::string unit;
    int code = 0;
    std::uint64_t generation = 0;  // loads: which request of the slot this answers
};

// A load takes Empty to Loading, and its answer gives Loaded on success or Empty again on failure.
// Only Empty accepts a new load, so a failed one can be retried at once.
enum class SlotState { Empty, Loading, Loaded };

struct Slot {
    SlotState state = SlotState::Empty;
    std::uint64_t generation = 0;
};

struct Banner {
    std::string unit;
    BannerPosition position = BannerPosition::BottomCenter;
    SlotState state = SlotState::Empty;
    std::uint64_t generation = 0;
    bool visible = false;
};

struct Shown {
    AdKind kind = AdKind::Interstitial;
    std::string unit;
    double shownAt = 0.0;
};

// The flag decides which pointer is set: onInitialized when it is true, listener otherwise.
// Dispatch dereferences on the strength of the flag, without a null test. Sharing the handlers
// keeps copies cheap and lets one outlive its own removal.
struct Subscription {
    SubscriptionId id = 0;
    bool initialized = false;  // an initialisation handler rather than an ad listener
    AdKind kind = AdKind::Interstitial;
    std::shared_ptr<const Listener> listener;
    std::shared_ptr<const std::function<void(const SdkConfiguration&)>> onInitialized;
};

// Loads are refused only in Off. In Starting they are accepted, and their answers sort behind the
// Initialized event, which was queued earlier and is due no later.
enum class Sdk { Off, Starting, Ready };

struct State {
    AdsSimulation sim;
    Rng rng;
    std::string sdkKey;
    Sdk sdk = Sdk::Off;
    // Only Poll moves this, and never backwards; it is 0 until the first Poll.
    double now = 0.0;
    bool autoClose = true;
    bool interstitialsAllowed = true;
    std::optional<double> lastInterstitialEnd;  // for the frequency cap
    std::map<std::pair<AdKind, std::string>, Slot> slots;
    std::vector<Banner> banners;
    std::optional<Shown> shown;
    // Keyed by (due time, sequence) so equal times keep the order they were queued in.
    std::map<std::pair<double, std::uint64_t>, Event> queue;
    std::uint64_t nextSeq = 0;
    // Starts at 1 because generation 0 marks an event that answers no accepted request.
    std::uint64_t nextGeneration = 1;
    std::vector<Subscription> subscriptions;
    SubscriptionId nextSubscription = 1;
};

State& S() {
    static State s;
    return s;
}

const char* KindName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial: return "interstitial";
        case AdKind::Rewarded: return "rewarded ad";
        default: return "banner";
    }
}

void Queue(double due, Event e) {
    State& s = S();
    s.queue.emplace(std::pair{due, s.nextSeq++}, std::move(e));
}

// The event is due at once but still waits for Poll. Generation 0 lets a refused load reach its
// listeners without touching the slot.
void QueueNow(EventType type, AdKind kind, std::string_view unit, int code = 0) {
    Queue(S().now, Event{type, kind, std::string(unit), code, 0});
}

bool UsableUnit(std::string_view unit, const char* what, AdKind kind) {
    if (!unit.empty()) return true;
    Log::Warning("ads: {} of {} ignored: empty ad unit id", what, KindName(kind));
    return false;
}

// Draws when and how a load answers; the draws happen at request time, in a fixed order.
void QueueLoadAnswer(AdKind kind, const std::string& unit, std::uint64_t generation) {
    State& s = S();
    // Linear between the bounds: with 0.5 and 1.5 seconds, a draw of 0.25 gives 0.75. Equal bounds
    // give a fixed latency, but the draw is still spent, so later outcomes do not shift.
    double latency =
        s.sim.loadLatencyMinSeconds + (s.sim.loadLatencyMaxSeconds - s.sim.loadLatencyMinSeconds) * s.rng.Unit();
    // Strictly less, so a rate of 0 never fills.
    bool filled = s.rng.Unit() < s.sim.fillRate;
    int code = 0;
    // A third number is drawn only for a failed load with codes to choose from. Adding, removing
    // or reordering draws changes every later outcome for the same seed.
    if (!filled)
        code =
            s.sim.failureCodes.empty() ? ErrorCode::NoFill : s.sim.failureCodes[s.rng.Below(s.sim.failureCodes.size())];
    Queue(s.now + latency, Event{filled ? EventType::Loaded : EventType::LoadFailed, kind, unit, code, generation});
}

// Ends in one of three ways: a refusal event while the SDK is off, silence when the slot is
// already loading or loaded, or a new request whose answer is queued for later.
void Load(AdKind kind, std::string_view unitView) {
    State& s = S();
    if (!UsableUnit(unitView, "load", kind)) return;
    std::string unit(unitView);
    if (s.sdk == Sdk::Off) return QueueNow(EventType::LoadFailed, kind, unit, ErrorCode::SdkNotInitialized);
    Slot& slot = s.slots[{kind, unit}];
    if (slot.state != SlotState::Empty) return;
    slot.state = SlotState::Loading;
    slot.generation = s.nextGeneration++;
    QueueLoadAnswer(kind, unit, slot.generation);
}

// Looks up with find, since indexing the map would create a slot for each unit that is merely
// asked about.
bool IsReady(AdKind kind, std::string_view unit) {
    const State& s = S();
    auto it = s.slots.find({kind, std::string(unit)});
    return it != s.slots.end() && it->second.state == SlotState::Loaded;
}

// The checks run from general to specific, and the first that fails decides the error code. Each
// refusal returns before the slot is changed, so a loaded ad survives it and can be shown later
// without a new load.
void Show(AdKind kind, std::string_view unitView) {
    State& s = S();
    if (!UsableUnit(unitView, "show", kind)) return;
    std::string unit(unitView);
    if (s.shown) return QueueNow(EventType::DisplayFailed, kind, unit, ErrorCode::FullscreenAdAlreadyShowing);
    auto it = s.slots.find({kind, unit});
    if (it == s.slots.end() || it->second.state != SlotState::Loaded)
        return QueueNow(EventType::DisplayFailed, kind, unit, ErrorCode::FullscreenAdNotReady);
    // Pacing is the SDK's, as with real mediation: callers ask as often as they like.
    if (kind == AdKind::Interstitial) {
        if (!s.interstitialsAllowed) return QueueNow(EventType::DisplayFailed, kind, unit, ErrorCode::HeldByApp);
        // With an interval of 90 and the last interstitial ended at 100, shows are refused until
        // the clock reaches 190, when the first is allowed. No end is recorded before the first
        // interstitial closes, so that one is not capped.
        if (s.lastInterstitialEnd && s.now < *s.lastInterstitialEnd + s.sim.interstitialIntervalSeconds)
            return QueueNow(EventType::DisplayFailed, kind, unit, ErrorCode::FrequencyCapped);
    }
    // Showing uses the ad up; the next show needs a new load.
    it->second.state = SlotState::Empty;
    // Set at once, before the Displayed callback goes out, so a second show in the same frame is
    // already refused.
    s.shown = Shown{kind, unit, s.now};
    QueueNow(EventType::Displayed, kind, unit);
}

// An interstitial may be closed from the moment it is shown; a rewarded ad only after its
// countdown, so one shown at 10 with a countdown of 5 can close from 15.
double CloseAllowedAt(const Shown& shown) {
    const State& s = S();
    return shown.kind == AdKind::Rewarded ? shown.shownAt + s.sim.rewardedCountdownSeconds : shown.shownAt;
}

// Takes the ad off screen; the reward comes before the hidden callback, as real SDKs give it.
void CloseShown(double at) {
    // An ad must be on screen. The time passed in may lie before now when Poll closes an overdue
    // ad, and both the frequency cap and the queued events use that time. Being no earlier than
    // shownAt, it keeps Displayed ahead of these events.
    State& s = S();
    Shown shown = *s.shown;
    s.shown.reset();
    if (shown.kind == AdKind::Interstitial) s.lastInterstitialEnd = at;
    if (shown.kind == AdKind::Rewarded) Queue(at, Event{EventType::RewardReceived, shown.kind, shown.unit, 0, 0});
    Queue(at, Event{EventType::Hidden, shown.kind, shown.unit, 0, 0});
}

// The pointer goes into the vector, so it is good only until a banner is added or removed. Do not
// hold it across a callback.
Banner* FindBanner(std::string_view unit) {
    auto& banners = S().banners;
    auto it = std::find_if(banners.begin(), banners.end(), [&](const Banner& b) { return b.unit == unit; });
    return it == banners.end() ? nullptr : &*it;
}

Banner* KnownBanner(std::string_view unit, const char* what) {
    Banner* b = FindBanner(unit);
    if (!b) Log::Warning("ads: {} of banner \"{}\" ignored: no such banner was created", what, unit);
    return b;
}

// Applies an event to the provider's state; false when it has gone stale and must not be told.
bool Apply(const Event& e) {
    State& s = S();
    switch (e.type) {
        // The state changes before the handlers run, so IsInitialized is already true inside them.
        case EventType::Initialized: s.sdk = Sdk::Ready; return true;
        case EventType::Loaded:
        case EventType::LoadFailed: {
            if (e.generation == 0) return true;  // refused at request time
            SlotState result = e.type == EventType::Loaded ? SlotState::Loaded : SlotState::Empty;
            if (e.kind == AdKind::Banner) {
                Banner* b = FindBanner(e.unit);
                // The generation also catches a banner destroyed and created again under the same
                // id: if the new one waits for request 4, the answer to request 3 is dropped.
                if (!b || b->generation != e.generation) return false;  // destroyed meanwhile
                b->state = result;
                return true;
            }
            auto it = s.slots.find({e.kind, e.unit});
            if (it == s.slots.end() || it->second.generation != e.generation) return false;
            it->second.state = result;
            return true;
        }
        default: return true;
    }
}

void Dispatch(const Event& e) {
    State& s = S();
    // Handlers may subscribe or unsubscribe; walk a copy and keep each handler alive while it runs.
    std::vector<Subscription> subs = s.subscriptions;
    for (const Subscription& sub : subs) {
        // An earlier handler may have removed this subscription, so it is looked up again in the
        // live list before it is called. One added during the walk is not in the copy and first
        // hears the next event.
        auto live = std::find_if(s.subscriptions.begin(), s.subscriptions.end(),
                                 [&](const Subscription& x) { return x.id == sub.id; });
        if (live == s.subscriptions.end()) continue;
        if (e.type == EventType::Initialized) {
            if (sub.initialized && *sub.onInitialized) (*sub.onInitialized)(SdkConfiguration{});
            continue;
        }
        if (sub.initialized || sub.kind != e.kind) continue;
        const Listener& l = *sub.listener;
        switch (e.type) {
            case EventType::Loaded:
                if (l.loaded) l.loaded(e.unit);
                break;
            case EventType::LoadFailed:
                if (l.loadFailed) l.loadFailed(e.unit, e.code);
                break;
            case EventType::DisplayFailed:
                if (l.displayFailed) l.displayFailed(e.unit, e.code);
                break;
            case EventType::Displayed:
                if (l.displayed) l.displayed(e.unit);
                break;
            case EventType::RewardReceived:
                // The reward is read from the settings at delivery, so a Configure call after the
                // ad was shown changes what it pays.
                if (l.rewardReceived) l.rewardReceived(e.unit, Reward{s.sim.rewardLabel, s.sim.rewardAmount});
                break;
            case EventType::Hidden:
                if (l.hidden) l.hidden(e.unit);
                break;
            default: break;
        }
    }
}

// Needs at least four characters, or the second substr would start past the end and throw.
// InitializeSdk calls it only after IsSdkKey has passed the key.
std::string MaskedKey(const std::string& key) { return key.substr(0, 4) + "..." + key.substr(key.size() - 4); }

bool IsSdkKey(std::string_view key) {
    return key.size() == kSdkKeyLength && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
           });
}

}  // namespace

void Configure(const AdsSimulation& simulation, std::uint64_t seed) {
    State& s = S();
    s.sim = simulation;
    // Settings are checked when loaded; these keep a hand-made one from breaking the draws.
    s.sim.fillRate = std::clamp(s.sim.fillRate, 0.0, 1.0);
    s.sim.loadLatencyMinSeconds = std::max(0.0, s.sim.loadLatencyMinSeconds);
    // Must follow the line that fixes the minimum: a minimum of 2 with a maximum of 1 becomes 2
    // and 2, never a negative span.
    s.sim.loadLatencyMaxSeconds = std::max(s.sim.loadLatencyMinSeconds, s.sim.loadLatencyMaxSeconds);
    s.sim.rewardedCountdownSeconds = std::max(0.0, s.sim.rewardedCountdownSeconds);
    s.sim.interstitialIntervalSeconds = std::max(0.0, s.sim.interstitialIntervalSeconds);
    // Restarts the sequence of draws. Loads already requested keep the answers and due times they
    // have.
    s.rng.state = seed;
}

// The clock returns to 0 and subscription ids start from 1 again, so an id kept from before may
// match a new subscription; drop old ids on reset.
void Reset() { S() = State{}; }

SubscriptionId Subscribe(AdKind kind, Listener listener) {
    State& s = S();
    Subscription sub;
    sub.id = s.nextSubscription++;
    sub.kind = kind;
    sub.listener = std::make_shared<const Listener>(std::move(listener));
    s.subscriptions.push_back(std::move(sub));
    return s.subscriptions.back().id;
}

// The event goes out once per start. A handler added after its delivery is not called, so late
// callers should ask IsInitialized as well.
SubscriptionId SubscribeInitialized(std::function<void(const SdkConfiguration&)> handler) {
    State& s = S();
    Subscription sub;
    sub.id = s.nextSubscription++;
    sub.initialized = true;
    sub.onInitialized = std::make_shared<const std::function<void(const SdkConfiguration&)>>(std::move(handler));
    s.subscriptions.push_back(std::move(sub));
    return s.subscriptions.back().id;
}

void Unsubscribe(SubscriptionId id) {
    auto& subs = S().subscriptions;
    subs.erase(std::remove_if(subs.begin(), subs.end(), [id](const Subscription& x) { return x.id == id; }),
               subs.end());
}

// Stored unchecked; InitializeSdk judges it, and a change after a successful start has no effect.
void SetSdkKey(std::string_view key) { S().sdkKey = std::string(key); }

void InitializeSdk() {
    State& s = S();
    if (s.sdk != Sdk::Off) return;  // a second call does not start it again
    // Returns with the state still Off, so the caller can set a proper key and try again.
    if (!IsSdkKey(s.sdkKey)) {
        Log::Error("ads: SDK key must be {} characters of letters, digits, \"-\" and \"_\" (got {}); ads stay off",
                   kSdkKeyLength, s.sdkKey.size());
        return;
    }
    Log::Info("ads: initialising with SDK key {}", MaskedKey(s.sdkKey));
    s.sdk = Sdk::Starting;
    // The kind and unit are fillers here; Dispatch reads neither for this event.
    QueueNow(EventType::Initialized, AdKind::Interstitial, "");
}

bool IsInitialized() { return S().sdk == Sdk::Ready; }

void LoadInterstitial(std::string_view adUnitId) { Load(AdKind::Interstitial, adUnitId); }
bool IsInterstitialReady(std::string_view adUnitId) { return IsReady(AdKind::Interstitial, adUnitId); }
void ShowInterstitial(std::string_view adUnitId) { Show(AdKind::Interstitial, adUnitId); }

// Holds back showing only. Loading goes on, so an ad can be ready when the app lets interstitials
// start.
void SetInterstitialsAllowed(bool allowed) { S().interstitialsAllowed = allowed; }
bool InterstitialsAllowed() { return S().interstitialsAllowed; }

void LoadRewardedAd(std::string_view adUnitId) { Load(AdKind::Rewarded, adUnitId); }
bool IsRewardedAdReady(std::string_view adUnitId) { return IsReady(AdKind::Rewarded, adUnitId); }
void ShowRewardedAd(std::string_view adUnitId) { Show(AdKind::Rewarded, adUnitId); }

void CreateBanner(std::string_view adUnitId, BannerPosition position) {
    State& s = S();
    if (!UsableUnit(adUnitId, "create", AdKind::Banner)) return;
    Banner* b = FindBanner(adUnitId);
    if (!b) {
        // Adding may move the whole vector, so the pointer is taken again from the new last
        // element.
        s.banners.push_back(Banner{std::string(adUnitId), position, SlotState::Empty, 0, false});
        b = &s.banners.back();
    }
    b->position = position;
    // The banner stays in the list though its load is refused, so it can be shown or hidden, and
    // calling this again once the SDK has started loads it.
    if (s.sdk == Sdk::Off)
        return QueueNow(EventType::LoadFailed, AdKind::Banner, adUnitId, ErrorCode::SdkNotInitialized);
    // A banner that is loading or loaded is only moved. After a failed load the state is Empty
    // again, so a repeated call is also the way to retry.
    if (b->state != SlotState::Empty) return;
    b->state = SlotState::Loading;
    b->generation = s.nextGeneration++;
    QueueLoadAnswer(AdKind::Banner, b->unit, b->generation);
}

void ShowBanner(std::string_view adUnitId) {
    if (Banner* b = KnownBanner(adUnitId, "show")) b->visible = true;
}

void HideBanner(std::string_view adUnitId) {
    if (Banner* b = KnownBanner(adUnitId, "hide")) b->visible = false;
}

// An answer still in the queue is left there; Apply drops it when it comes due.
void DestroyBanner(std::string_view adUnitId) {
    auto& banners = S().banners;
    banners.erase(std::remove_if(banners.begin(), banners.end(), [&](const Banner& b) { return b.unit == adUnitId; }),
                  banners.end());
}

std::vector<BannerState> Banners() {
    std::vector<BannerState> out;
    for (const Banner& b : S().banners) out.push_back({b.unit, b.position, b.state == SlotState::Loaded, b.visible});
    return out;
}

// The match is exact, including case.
std::optional<BannerPosition> ParseBannerPosition(std::string_view name) {
    for (std::size_t i = 0; i < kBannerPositionNames.size(); ++i)
        if (kBannerPositionNames[i] == name) return static_cast<BannerPosition>(i);
    return std::nullopt;
}

std::string_view BannerPositionName(BannerPosition position) {
    return kBannerPositionNames[static_cast<std::size_t>(position)];
}

void Poll(double realNow) {
    State& s = S();
    s.now = std::max(s.now, realNow);  // a clock that steps back must not replay callbacks
    if (s.shown && s.autoClose) {
        // The later of the two times wins, so a countdown longer than the display time is still
        // served in full: shown at 10 with a display of 5 and a countdown of 8, a rewarded ad
        // closes at 18, not 15.
        double closeAt = std::max(s.shown->shownAt + s.sim.displaySeconds, CloseAllowedAt(*s.shown));
        if (s.now >= closeAt) CloseShown(closeAt);
    }
    // Callbacks queued by callbacks wait for the next Poll, so a handler that reloads on
    // failure cannot spin inside one frame.
    const std::uint64_t end = s.nextSeq;
    while (!s.queue.empty()) {
        auto it = s.queue.begin();
        // Events queued by handlers are due now or later and have higher sequence numbers, so they
        // sort behind all older due events. Stopping at the first one therefore leaves no older
        // due event waiting.
        if (it->first.first > s.now || it->first.second >= end) break;
        // Moved out and erased before any handler runs, because a handler may itself change the
        // queue.
        Event e = std::move(it->second);
        s.queue.erase(it);
        if (Apply(e)) Dispatch(e);
    }
}

std::optional<OnScreenAd> OnScreen() {
    const State& s = S();
    if (!s.shown) return std::nullopt;
    OnScreenAd ad;
    ad.kind = s.shown->kind;
    ad.adUnitId = s.shown->unit;
    ad.secondsShown = s.now - s.shown->shownAt;
    // Shown at 10 with a countdown of 5, a rewarded ad at time 12 has 3 seconds left; the floor
    // keeps it at 0 once the countdown is over.
    ad.secondsUntilClose = std::max(0.0, CloseAllowedAt(*s.shown) - s.now);
    ad.closeButtonVisible = ad.secondsUntilClose <= 0.0;
    return ad;
}

bool Close() {
    State& s = S();
    if (!s.shown || s.now < CloseAllowedAt(*s.shown)) return false;
    // The ad is off screen at once, but its reward and hidden callbacks wait for the next Poll.
    CloseShown(s.now);
    return true;
}

void SetAutoClose(bool on) { S().autoClose = on; }

}  // namespace engine::Ads
