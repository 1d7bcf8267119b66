// The game's build settings file as a whole, and its own "crossPromo" block.
#include "game/promo/CrossPromoSettings.h"

#include "engine/ads/AdsSettings.h"
#include "engine/net/NetSettings.h"
#include "tests/support/GameBuildSettings.h"
#include "tests/support/JsonFile.h"
#include "tests/support/SettingsCases.h"

#include <gtest/gtest.h>

namespace {

using engine::SettingsJson;
using testing_support::SettingsLine;

// Loads the shipped settings file through the game's section list, first as it stands and then
// with one setting damaged per case. The first test shows that the file gives no errors; the
// second relies on that, since a case can expect a single error line only if the rest of the file
// is good.
const std::string kShipped = std::string(BRUMBLET_DATA_DIR) + "/settings.json";

// The ASSERT must come before the Get calls, because a failed load leaves nothing to dereference.
TEST(GameBuildSettings, ShippedFileFillsEverySection) {
    std::vector<std::string> errors;
    auto s = testing_support::LoadGameBuildSettings(kShipped, errors);
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(s->Get<engine::AppSettings>().identifier.empty());
    EXPECT_FALSE(s->Get<engine::AdsSettings>().sdkKey.empty());
    EXPECT_FALSE(s->Get<engine::StoreSettings>().gameURL.empty());
    EXPECT_FALSE(s->Get<CrossPromoSettings>().bannerServerURL.empty());
}

TEST(GameBuildSettings, EachBadSettingIsOneExactLineAndNoSettings) {
    // Each case names a JSON path, the value to put there (nullopt takes the key away) and the
    // exact error lines. In "{0}}" the placeholder itself is accepted and the leftover brace is
    // what fails. The empty path replaces the whole document, and its error is reported under "/".
    testing_support::ExpectSettingsCases(
        testing_support::ReadJsonFile(kShipped), testing_support::GameSettingsSections(),
        {
            {"/debug", SettingsJson(true), {SettingsLine("/debug", "is not a known setting")}},
            {"/crossPromo", std::nullopt, {SettingsLine("/crossPromo", "is missing")}},
            {"/crossPromo/bannerServerURL",
             SettingsJson("ftp://promo.tumblewick.example/{0}"),
             {SettingsLine("/crossPromo/bannerServerURL", "must be an http or https address without spaces")}},
            {"/crossPromo/bannerServerURL",
             SettingsJson("https://promo.tumblewick.example/{2}/list"),
             {SettingsLine("/crossPromo/bannerServerURL",
                           "may hold no braces other than the placeholders {0} and {1}")}},
            {"/crossPromo/bannerServerURL",
             SettingsJson("https://promo.tumblewick.example/{0}}"),
             {SettingsLine("/crossPromo/bannerServerURL",
                           "may hold no braces other than the placeholders {0} and {1}")}},
            {"", SettingsJson::array(), {SettingsLine("/", "must be an object")}},
        });
}

}  // namespace
