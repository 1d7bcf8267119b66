/*
 * Checks the ads block of the build settings and copies the values that pass into a settings
 * struct. Each fault is reported through the checker under the path of its key, and checking goes
 * on, so one run can report several mistakes. A value refused by its own range or format test is
 * not stored, which leaves the field as the caller supplied it. Account, ad units and banner
 * position come first, then the nested simulation block, whose values later drive the local
 * provider.
 */
#include "engine/ads/AdsSettings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>

namespace engine {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;

// Must equal the length the ads provider tests for when it starts, or a key that passes here would
// leave ads off.
constexpr std::size_t kSdkKeyLength = 86;
constexpr std::size_t kMaxAdUnitIdLength = 64;
constexpr double kMaxLatencySeconds = 60.0;
constexpr double kMaxDisplaySeconds = 300.0;
constexpr double kMaxIntervalSeconds = 3600.0;
constexpr int kMaxRewardAmount = 1'000'000;

// Latency bounds, and display time with countdown, are checked as pairs, so the order of reading
// matters: the display time has to be settled before the countdown is compared with it.
void CheckSimulation(SettingsChecker& c, const json& sim, const Pointer& at, AdsSimulation& out) {
    c.OnlyKeys(
        sim, at,
        {"fillRate", "loadLatencyMinSeconds", "loadLatencyMaxSeconds", "displaySeconds", "rewardedCountdownSeconds",
         "rewardLabel", "rewardAmount", "failureCodes", "interstitialIntervalSeconds"});

    if (auto v = c.Number(sim, at, "fillRate")) {
        if (*v < 0.0 || *v > 1.0)
            c.Fail(at / "fillRate", "must be a number from 0 to 1");
        else
            out.fillRate = *v;
    }
    // Built from the constant so that the message and the test cannot drift apart.
    auto latencyText = fmt::format("must be a number of seconds from 0 to {}", kMaxLatencySeconds);
    // Plain values with flags, not optionals: GCC takes an empty optional's payload for a read.
    double lo = 0, hi = 0;
    bool haveLo = false, haveHi = false;
    if (auto v = c.Number(sim, at, "loadLatencyMinSeconds")) {
        if (*v < 0.0 || *v > kMaxLatencySeconds)
            c.Fail(at / "loadLatencyMinSeconds", latencyText);
        else
            lo = *v, haveLo = true;
    }
    if (auto v = c.Number(sim, at, "loadLatencyMaxSeconds")) {
        if (*v < 0.0 || *v > kMaxLatencySeconds)
            c.Fail(at / "loadLatencyMaxSeconds", latencyText);
        else
            hi = *v, haveHi = true;
    }
    // Compared only when both passed their own range, so one bad bound does not bring a second
    // message. Equal bounds are fine and give a fixed latency; 2 and 1 is reported at the maximum.
    if (haveLo && haveHi && hi < lo)
        c.Fail(at / "loadLatencyMaxSeconds", "must not be less than loadLatencyMinSeconds");
    if (haveLo) out.loadLatencyMinSeconds = lo;
    if (haveHi) out.loadLatencyMaxSeconds = hi;

    auto display = c.Number(sim, at, "displaySeconds");
    if (display && (*display <= 0.0 || *display > kMaxDisplaySeconds)) {
        c.Fail(at / "displaySeconds",
               fmt::format("must be a number of seconds above 0 and at most {}", kMaxDisplaySeconds));
        // Clearing the refused value keeps it from serving as the countdown's upper limit below.
        display.reset();
    }
    if (display) out.displaySeconds = *display;
    // The close button must appear before the ad closes by itself.
    if (auto v = c.Number(sim, at, "rewardedCountdownSeconds")) {
        // With a display time of 5, a countdown of 5 passes and 6 fails. Without a valid display
        // time only the lower bound can be tested.
        if (*v < 0.0 || (display && *v > *display))
            c.Fail(at / "rewardedCountdownSeconds", "must be a number of seconds from 0 to displaySeconds");
        else
            out.rewardedCountdownSeconds = *v;
    }

    // Optional: a settings file written before the cap keeps the default one.
    if (const json* v = c.Field(sim, at, "interstitialIntervalSeconds", false)) {
        // The type test has to come first, since reading a non-number as a double throws. 0 is
        // allowed and turns the cap off.
        if (!v->is_number() || v->get<double>() < 0.0 || v->get<double>() > kMaxIntervalSeconds)
            c.Fail(at / "interstitialIntervalSeconds",
                   fmt::format("must be a number of seconds from 0 to {}", kMaxIntervalSeconds));
        else
            out.interstitialIntervalSeconds = v->get<double>();
    }

    if (auto v = c.String(sim, at, "rewardLabel")) {
        if (v->empty())
            c.Fail(at / "rewardLabel", "must not be empty");
        else
            out.rewardLabel = *v;
    }
    if (const json* v = c.Field(sim, at, "rewardAmount", true)) {
        if (auto n = c.Whole(*v, at / "rewardAmount")) {
            // The range is tested on the wider value before the cast, so a huge number is reported
            // instead of being cut down to an int.
            if (*n < 1 || *n > kMaxRewardAmount)
                c.Fail(at / "rewardAmount", fmt::format("must be a whole number from 1 to {}", kMaxRewardAmount));
            else
                out.rewardAmount = static_cast<int>(*n);
        }
    }

    // May be left out; the list then stays empty and failed loads report the no-fill code.
    if (const json* v = c.Field(sim, at, "failureCodes", false)) {
        Pointer codesAt = at / "failureCodes";
        if (!v->is_array()) {
            c.Fail(codesAt, "must be a list of whole numbers");
        } else {
            // Entries are judged one by one: a bad one is reported under its own index and
            // skipped, while the good ones are appended in order.
            for (std::size_t i = 0; i < v->size(); ++i) {
                auto n = c.Whole((*v)[i], codesAt / i);
                if (!n) continue;
                // 0 is refused because the provider uses it as the code of a load that succeeded.
                // The limits are plus and minus 2147483647, so the later cast to int keeps the
                // value.
                if (*n == 0 || *n < -0x7fffffffLL || *n > 0x7fffffffLL)
                    c.Fail(codesAt / i, "must be a non-zero whole number that fits in 32 bits");
                else
                    out.failureCodes.push_back(static_cast<int>(*n));
            }
        }
    }
}

}  // namespace

void AdsSettings::Check(SettingsChecker& c, const json& ads, const Pointer& at, AdsSettings& out) {
    c.OnlyKeys(
        ads, at,
        {"sdkKey", "interstitialAdUnitId", "rewardedAdUnitId", "bannerAdUnitId", "bannerPosition", "simulation"});

    if (auto v = c.String(ads, at, "sdkKey")) {
        if (v->size() != kSdkKeyLength || !settings_rules::IsIdText(*v))
            c.Fail(at / "sdkKey",
                   fmt::format("must be {} characters of letters, digits, \"-\" and \"_\"", kSdkKeyLength));
        else
            out.sdkKey = *v;
    }

    // Callbacks are told apart by ad unit id, so the three must differ.
    struct Unit {
        const char* key;
        // Points into the caller's settings, so the loop below fills the real fields and can
        // compare with those already filled.
        std::string* field;
    };
    const Unit units[] = {{"interstitialAdUnitId", &out.interstitialAdUnitId},
                          {"rewardedAdUnitId", &out.rewardedAdUnitId},
                          {"bannerAdUnitId", &out.bannerAdUnitId}};
    for (std::size_t i = 0; i < std::size(units); ++i) {
        auto v = c.String(ads, at, units[i].key);
        if (!v) continue;
        if (v->empty() || v->size() > kMaxAdUnitIdLength || !settings_rules::IsIdText(*v)) {
            c.Fail(at / units[i].key,
                   fmt::format("must be 1 to {} characters of letters, digits, \"-\" and \"_\"", kMaxAdUnitIdLength));
            // The refused id is not stored, so with fields that start empty a later unit cannot be
            // reported as a duplicate of it.
            continue;
        }
        *units[i].field = *v;
        // Looking only at earlier units tests each pair once and puts the fault on the later key:
        // a banner id equal to the interstitial id is reported at bannerAdUnitId and names
        // interstitialAdUnitId.
        for (std::size_t j = 0; j < i; ++j)
            if (*units[j].field == *v)
                c.Fail(at / units[i].key, fmt::format("must differ from {}", ShowPointer(at / units[j].key)));
    }

    // Optional, so leaving it out keeps the default position. The name is stored as text, in the
    // spelling ParseBannerPosition accepts, because both use the same table.
    if (auto v = c.String(ads, at, "bannerPosition", false)) {
        if (std::find(kBannerPositionNames.begin(), kBannerPositionNames.end(), *v) == kBannerPositionNames.end())
            c.Fail(at / "bannerPosition", fmt::format("must be one of {}", fmt::join(kBannerPositionNames, ", ")));
        else
            out.bannerPosition = *v;
    }

    if (const json* sim = c.Object(ads, at, "simulation")) CheckSimulation(c, *sim, at / "simulation", out.simulation);
}

}  // namespace engine
