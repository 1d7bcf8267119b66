// The "ads" block of the build settings, read alone from the shipped file.
#include "engine/ads/AdsSettings.h"

#include "engine/ads/Ads.h"
#include "tests/support/JsonFile.h"
#include "tests/support/SettingsCases.h"

#include <gtest/gtest.h>

namespace {

using engine::SettingsJson;
using testing_support::SettingsCase;
using testing_support::SettingsLine;

// Checks the ads settings against the block that ships with the game, using a parser that is given
// the ads section alone. The tests start from a new copy of that block, turn it back into text and
// parse it, so what they check is the parser's result and not the JSON they edited. One test takes
// the block as it stands, one removes optional settings to see the defaults, and the last breaks
// one setting at a time and compares the error lines word for word.
const engine::SettingsSections kSections = {engine::AdsSettings::Section()};

// Reads the file anew on each call, so a test may edit its copy without changing what the next one
// sees. The double braces build an object with the single key "ads", which keeps the error paths
// starting at /ads.
SettingsJson ShippedAds() {
    return {{"ads", testing_support::ReadJsonFile(std::string(BRUMBLET_DATA_DIR) + "/settings.json")["ads"]}};
}

TEST(AdsSettings, ShippedBlockIsValidAndUsable) {
    std::vector<std::string> errors;
    auto s = engine::ParseBuildSettings(ShippedAds().dump(), "settings.json", kSections, errors);
    // Must stop the test here, since the lines below dereference the optional. The message guards
    // against an empty error list before taking its first entry.
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors[0]);
    const auto& ads = s->Get<engine::AdsSettings>();
    // The setting is kept as text, so this checks that the ads code can also turn that name into a
    // position.
    EXPECT_TRUE(engine::Ads::ParseBannerPosition(ads.bannerPosition));
    EXPECT_EQ(ads.sdkKey.size(), 86u);
    EXPECT_FALSE(ads.interstitialAdUnitId.empty());
}

TEST(AdsSettings, OptionalSettingsTakeTheirDefaults) {
    SettingsJson j = ShippedAds();
    // Erasing a key that is absent does nothing, so this holds even if the shipped block leaves an
    // optional setting out.
    j["ads"].erase("bannerPosition");
    j["ads"]["simulation"].erase("failureCodes");
    j["ads"]["simulation"].erase("interstitialIntervalSeconds");
    std::vector<std::string> errors;
    auto s = engine::ParseBuildSettings(j.dump(), "settings.json", kSections, errors);
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(s->Get<engine::AdsSettings>().bannerPosition, "BottomCenter");
    EXPECT_TRUE(s->Get<engine::AdsSettings>().simulation.failureCodes.empty());
    EXPECT_EQ(s->Get<engine::AdsSettings>().simulation.interstitialIntervalSeconds, 90.0);
}

// Two cases below part the halves of this rule: 85 letters fail on length alone, while 85 letters
// and a "+" make 86 characters and fail on the character set alone.
const std::string kKeyRule = "must be 86 characters of letters, digits, \"-\" and \"_\"";
const std::string kUnitRule = "must be 1 to 64 characters of letters, digits, \"-\" and \"_\"";

TEST(AdsSettings, EachBadSettingIsOneExactLineAndNoSettings) {
    testing_support::ExpectSettingsCases(
        ShippedAds(), kSections,
        {
            {"/ads/sdkKey", SettingsJson(std::string(85, 'a')), {SettingsLine("/ads/sdkKey", kKeyRule)}},
            {"/ads/sdkKey", SettingsJson(std::string(85, 'a') + "+"), {SettingsLine("/ads/sdkKey", kKeyRule)}},
            {"/ads/sdkKey", SettingsJson(86), {SettingsLine("/ads/sdkKey", "must be a string")}},
            {"/ads/sdkKey", std::nullopt, {SettingsLine("/ads/sdkKey", "is missing")}},
            {"/ads/sdkkey", SettingsJson("x"), {SettingsLine("/ads/sdkkey", "is not a known setting")}},
            {"/ads/rewardedAdUnitId",
             SettingsJson("04fc75f6333d20d7"),
             {SettingsLine("/ads/rewardedAdUnitId", "must differ from /ads/interstitialAdUnitId")}},
            {"/ads/bannerAdUnitId", SettingsJson("has space"), {SettingsLine("/ads/bannerAdUnitId", kUnitRule)}},
            {"/ads/interstitialAdUnitId", SettingsJson(""), {SettingsLine("/ads/interstitialAdUnitId", kUnitRule)}},
            {"/ads/bannerPosition",
             SettingsJson("Bottom"),
             {SettingsLine(
                 "/ads/bannerPosition",
                 "must be one of TopLeft, TopCenter, TopRight, Centered, CenterLeft, CenterRight, BottomLeft, "
                 "BottomCenter, BottomRight")}},
            {"/ads/simulation", SettingsJson::array(), {SettingsLine("/ads/simulation", "must be an object")}},
            {"/ads/simulation/fillRate",
             SettingsJson(1.5),
             {SettingsLine("/ads/simulation/fillRate", "must be a number from 0 to 1")}},
            {"/ads/simulation/fillRate",
             SettingsJson("0.5"),
             {SettingsLine("/ads/simulation/fillRate", "must be a number")}},
            {"/ads/simulation/loadLatencyMaxSeconds",
             SettingsJson(0.1),
             {SettingsLine("/ads/simulation/loadLatencyMaxSeconds", "must not be less than loadLatencyMinSeconds")}},
            {"/ads/simulation/loadLatencyMinSeconds",
             SettingsJson(-1),
             {SettingsLine("/ads/simulation/loadLatencyMinSeconds", "must be a number of seconds from 0 to 60")}},
            {"/ads/simulation/displaySeconds",
             SettingsJson(0),
             {SettingsLine("/ads/simulation/displaySeconds", "must be a number of seconds above 0 and at most 300")}},
            {"/ads/simulation/rewardedCountdownSeconds",
             SettingsJson(7),
             {SettingsLine("/ads/simulation/rewardedCountdownSeconds",
                           "must be a number of seconds from 0 to displaySeconds")}},
            {"/ads/simulation/interstitialIntervalSeconds",
             SettingsJson(-1),
             {SettingsLine("/ads/simulation/interstitialIntervalSeconds",
                           "must be a number of seconds from 0 to 3600")}},
            {"/ads/simulation/interstitialIntervalSeconds",
             SettingsJson("90"),
             {SettingsLine("/ads/simulation/interstitialIntervalSeconds",
                           "must be a number of seconds from 0 to 3600")}},
            {"/ads/simulation/rewardLabel",
             SettingsJson(""),
             {SettingsLine("/ads/simulation/rewardLabel", "must not be empty")}},
            {"/ads/simulation/rewardAmount",
             SettingsJson(2.5),
             {SettingsLine("/ads/simulation/rewardAmount", "must be a whole number")}},
            {"/ads/simulation/rewardAmount",
             SettingsJson(0),
             {SettingsLine("/ads/simulation/rewardAmount", "must be a whole number from 1 to 1000000")}},
            {"/ads/simulation/failureCodes",
             SettingsJson::array({204, "x", 0}),
             {SettingsLine("/ads/simulation/failureCodes/1", "must be a whole number"),
              SettingsLine("/ads/simulation/failureCodes/2", "must be a non-zero whole number that fits in 32 bits")}},
        });
}

}  // namespace
