// The "app" and "store" blocks of the build settings, read alone from the shipped file.
#include "engine/net/NetSettings.h"

#include "engine/net/Url.h"
#include "tests/support/JsonFile.h"
#include "tests/support/SettingsCases.h"

#include <gtest/gtest.h>

namespace {

using engine::SettingsJson;
using testing_support::SettingsLine;

// Both tests parse with just these two sections, so the JSON given to the parser is cut down to
// the same two blocks by ShippedNet.
const engine::SettingsSections kSections = {engine::AppSettings::Section(), engine::StoreSettings::Section()};

// Reads the file anew on each call and copies out only the two blocks that kSections describes.
SettingsJson ShippedNet() {
    SettingsJson shipped = testing_support::ReadJsonFile(std::string(BRUMBLET_DATA_DIR) + "/settings.json");
    return {{"app", shipped["app"]}, {"store", shipped["store"]}};
}

TEST(NetSettings, ShippedStoreLinksOpenAsPagesOfTheStoresSite) {
    std::vector<std::string> errors;
    auto s = engine::ParseBuildSettings(ShippedNet().dump(), "settings.json", kSections, errors);
    // Fatal, since s is dereferenced below. The message takes errors[0] only when there is one.
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors[0]);
    const auto& store = s->Get<engine::StoreSettings>();
    engine::Application::Configure(*s);
    EXPECT_EQ(engine::Application::identifier(), s->Get<engine::AppSettings>().identifier);
    // rfind with position 0 can match only at the very start, so a result of 0 means the resolved
    // address begins with webBase.
    EXPECT_EQ(engine::Application::ResolveURL(store.gameURL).rfind(store.webBase, 0), 0u);
    EXPECT_EQ(engine::Application::ResolveURL(store.freeGamesURL).rfind(store.webBase, 0), 0u);
    // Configure changes state shared by the whole process, so it is set back to default settings
    // for the tests that follow.
    engine::Application::Configure(engine::BuildSettings{});
}

// "brumblet" breaks this rule by having a single part, and "com.1tumblewick.brumblet" by a part
// that starts with a digit.
const std::string kPackageRule =
    "must be a package name of two or more dot-separated parts, each a letter followed by letters, digits or \"_\"";
// Of the links below, "javascript:alert(1)" fails on its start, while the market link has an
// allowed start and fails on the space in "Tumble wick".
const std::string kStoreLinkRule =
    "must be an address starting with \"market://\", \"http://\" or \"https://\", without spaces";

TEST(NetSettings, EachBadSettingIsOneExactLineAndNoSettings) {
    testing_support::ExpectSettingsCases(
        ShippedNet(), kSections,
        {
            {"/app/identifier", SettingsJson("brumblet"), {SettingsLine("/app/identifier", kPackageRule)}},
            {"/app/identifier",
             SettingsJson("com.1tumblewick.brumblet"),
             {SettingsLine("/app/identifier", kPackageRule)}},
            {"/app/name", SettingsJson("x"), {SettingsLine("/app/name", "is not a known setting")}},
            {"/store/scheme",
             SettingsJson("https"),
             {SettingsLine("/store/scheme",
                           "must be a lower-case scheme name (a letter, then letters, digits, \"+\", \"-\" or \".\") "
                           "other than http and https")}},
            {"/store/webBase",
             SettingsJson("https://play.google.com/store/apps"),
             {SettingsLine("/store/webBase", "must be an http or https address ending in \"/\"")}},
            {"/store/GameURL", SettingsJson("javascript:alert(1)"), {SettingsLine("/store/GameURL", kStoreLinkRule)}},
            {"/store/FreeGamesURL",
             SettingsJson("market://search?q=pub:Tumble wick"),
             {SettingsLine("/store/FreeGamesURL", kStoreLinkRule)}},
            // Without a sound scheme the links are not judged: the scheme's line says enough.
            {"/store/scheme",
             SettingsJson("Market"),
             {SettingsLine("/store/scheme",
                           "must be a lower-case scheme name (a letter, then letters, digits, \"+\", \"-\" or \".\") "
                           "other than http and https")}},
            {"/store", SettingsJson("market"), {SettingsLine("/store", "must be an object")}},
            // Refused where it is read, not when the opener cannot take it.
            {"/store/GameURL",
             SettingsJson("market://details?id=" + std::string(200000, 'p')),
             {SettingsLine("/store/GameURL", "is 200020 bytes long; an address may have at most 2048")}},
            {"/store/webBase",
             SettingsJson("https://x.test/" + std::string(3000, 'p') + "/"),
             {SettingsLine("/store/webBase", "is 3016 bytes long; an address may have at most 2048")}},
        });
}

}  // namespace
