/*
 * Checks the reader of the complete build settings: the shipped file must pass, and changed copies
 * of it must be refused with exact messages. Tests edit the parsed JSON, dump it to text and hand
 * that to ParseBuildSettings, which gives either settings or a list of error lines. Damage that a
 * JSON value cannot hold, such as a repeated key, is made in the text itself.
 */
#include "engine/core/BuildSettings.h"

#include "engine/ads/Ads.h"
#include "engine/net/Url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kShipped = std::string(BRUMBLET_DATA_DIR) + "/settings.json";

// Parsed afresh on each call, so a test may change its copy. If the shipped file is missing or
// malformed, parse throws and the calling test fails.
json Shipped() {
    std::ifstream in(kShipped);
    return json::parse(in);
}

TEST(BuildSettings, ShippedFileIsValidAndUsable) {
    std::vector<std::string> errors;
    auto s = engine::LoadBuildSettings(kShipped, errors);
    // Stops on failure, since the settings are dereferenced below.
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(errors.empty());

    EXPECT_TRUE(engine::Ads::ParseBannerPosition(s->bannerPosition));
    // Its store links open as pages of the store's web site.
    engine::Application::Configure(*s);
    // rfind from position 0 finds only a match at the very start, so this is a "starts with"
    // check.
    EXPECT_EQ(engine::Application::ResolveURL(s->gameURL).rfind(s->storeWebBase, 0), 0u);
    EXPECT_EQ(engine::Application::ResolveURL(s->freeGamesURL).rfind(s->storeWebBase, 0), 0u);
    // Application keeps its configuration between tests, so the shipped values are replaced with
    // defaults here.
    engine::Application::Configure(engine::BuildSettings{});
}

TEST(BuildSettings, OptionalSettingsTakeTheirDefaults) {
    json j = Shipped();
    // Both removals are made in one document, so the parse must accept it with neither setting
    // present.
    j["ads"].erase("bannerPosition");
    j["ads"]["simulation"].erase("failureCodes");
    std::vector<std::string> errors;
    auto s = engine::ParseBuildSettings(j.dump(), "settings.json", errors);
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(s->bannerPosition, "BottomCenter");
    EXPECT_TRUE(s->adsSimulation.failureCodes.empty());
}

// One change to the shipped file and the exact lines it must produce.
struct BadCase {
    // A JSON pointer into the file; an empty one stands for the whole document.
    const char* pointer;
    std::optional<json> value;  // nothing: remove the setting
    // Compared as a whole and in order, so an additional line fails the case as well.
    std::vector<std::string> expected;
};

const std::string kKeyRule = "must be 86 characters of letters, digits, \"-\" and \"_\"";
const std::string kUnitRule = "must be 1 to 64 characters of letters, digits, \"-\" and \"_\"";
// The cases break this in two ways: "brumblet" has a single part, and "com.1tumblewick.brumblet"
// has a part that starts with a digit.
const std::string kPackageRule =
    "must be a package name of two or more dot-separated parts, each a letter followed by letters, digits or \"_\"";
// The cases try another scheme ("javascript:") and a permitted one with a space in it.
const std::string kStoreLinkRule =
    "must be an address starting with \"market://\", \"http://\" or \"https://\", without spaces";

// Builds the form in which the parser reports, for example "settings.json: /debug: is not a known
// setting". The document itself is reported as "/", although its pointer is empty.
std::string Line(const char* pointer, const std::string& what) {
    return std::string("settings.json: ") + pointer + ": " + what;
}

TEST(BuildSettings, EachBadSettingIsOneExactLineAndNoSettings) {
    // A few cases depend on shipped values: the repeated interstitial id, the minimum latency
    // above 0.1 and the display time below 7. The file's other settings stay valid, so whatever is
    // reported comes from the one change.
    const BadCase cases[] = {
        {"/ads/sdkKey", json(std::string(85, 'a')), {Line("/ads/sdkKey", kKeyRule)}},
        {"/ads/sdkKey", json(std::string(85, 'a') + "+"), {Line("/ads/sdkKey", kKeyRule)}},
        {"/ads/sdkKey", json(86), {Line("/ads/sdkKey", "must be a string")}},
        {"/ads/sdkKey", std::nullopt, {Line("/ads/sdkKey", "is missing")}},
        {"/ads/sdkkey", json("x"), {Line("/ads/sdkkey", "is not a known setting")}},
        {"/debug", json(true), {Line("/debug", "is not a known setting")}},
        {"/ads/rewardedAdUnitId",
         json("04fc75f6333d20d7"),
         {Line("/ads/rewardedAdUnitId", "must differ from /ads/interstitialAdUnitId")}},
        {"/ads/bannerAdUnitId", json("has space"), {Line("/ads/bannerAdUnitId", kUnitRule)}},
        {"/ads/interstitialAdUnitId", json(""), {Line("/ads/interstitialAdUnitId", kUnitRule)}},
        {"/ads/bannerPosition",
         json("Bottom"),
         {Line("/ads/bannerPosition",
               "must be one of TopLeft, TopCenter, TopRight, Centered, CenterLeft, CenterRight, BottomLeft, "
               "BottomCenter, BottomRight")}},
        {"/ads/simulation", json::array(), {Line("/ads/simulation", "must be an object")}},
        {"/ads/simulation/fillRate", json(1.5), {Line("/ads/simulation/fillRate", "must be a number from 0 to 1")}},
        {"/ads/simulation/fillRate", json("0.5"), {Line("/ads/simulation/fillRate", "must be a number")}},
        {"/ads/simulation/loadLatencyMaxSeconds",
         json(0.1),
         {Line("/ads/simulation/loadLatencyMaxSeconds", "must not be less than loadLatencyMinSeconds")}},
        {"/ads/simulation/loadLatencyMinSeconds",
         json(-1),
         {Line("/ads/simulation/loadLatencyMinSeconds", "must be a number of seconds from 0 to 60")}},
        {"/ads/simulation/displaySeconds",
         json(0),
         {Line("/ads/simulation/displaySeconds", "must be a number of seconds above 0 and at most 300")}},
        {"/ads/simulation/rewardedCountdownSeconds",
         json(7),
         {Line("/ads/simulation/rewardedCountdownSeconds", "must be a number of seconds from 0 to displaySeconds")}},
        {"/ads/simulation/rewardLabel", json(""), {Line("/ads/simulation/rewardLabel", "must not be empty")}},
        {"/ads/simulation/rewardAmount", json(2.5), {Line("/ads/simulation/rewardAmount", "must be a whole number")}},
        {"/ads/simulation/rewardAmount",
         json(0),
         {Line("/ads/simulation/rewardAmount", "must be a whole number from 1 to 1000000")}},
        {"/ads/simulation/failureCodes",
         json::array({204, "x", 0}),
         {Line("/ads/simulation/failureCodes/1", "must be a whole number"),
          Line("/ads/simulation/failureCodes/2", "must be a non-zero whole number that fits in 32 bits")}},
        {"/app/identifier", json("brumblet"), {Line("/app/identifier", kPackageRule)}},
        {"/app/identifier", json("com.1tumblewick.brumblet"), {Line("/app/identifier", kPackageRule)}},
        {"/store/scheme",
         json("https"),
         {Line("/store/scheme",
               "must be a lower-case scheme name (a letter, then letters, digits, \"+\", \"-\" or \".\") other than "
               "http and https")}},
        {"/store/webBase",
         json("https://play.google.com/store/apps"),
         {Line("/store/webBase", "must be an http or https address ending in \"/\"")}},
        {"/store/GameURL", json("javascript:alert(1)"), {Line("/store/GameURL", kStoreLinkRule)}},
        {"/store/FreeGamesURL",
         json("market://search?q=pub:Tumble wick"),
         {Line("/store/FreeGamesURL", kStoreLinkRule)}},
        {"/crossPromo/bannerServerURL",
         json("ftp://promo.tumblewick.example/{0}"),
         {Line("/crossPromo/bannerServerURL", "must be an http or https address without spaces")}},
        {"/crossPromo/bannerServerURL",
         json("https://promo.tumblewick.example/{2}/list"),
         {Line("/crossPromo/bannerServerURL", "may hold no braces other than the placeholders {0} and {1}")}},
        {"/store", json("market"), {Line("/store", "must be an object")}},
        {"", json::array(), {Line("/", "must be an object")}},
    };
    for (const BadCase& c : cases) {
        // A new copy for each case, so changes do not add up.
        json j = Shipped();
        json::json_pointer p(c.pointer);
        // Assigning through a pointer creates a missing member, which is how "/debug" and
        // "/ads/sdkkey" get in. Removal goes through the parent, because erase needs the object
        // and the last part of the pointer.
        if (c.value)
            j[p] = *c.value;
        else
            j[p.parent_pointer()].erase(p.back());
        std::vector<std::string> errors;
        EXPECT_FALSE(engine::ParseBuildSettings(j.dump(), "settings.json", errors)) << c.pointer;
        EXPECT_EQ(errors, c.expected) << c.pointer;
    }
}

TEST(BuildSettings, BrokenFilesAreRefusedWithTheirReason) {
    std::string valid = Shipped().dump();
    std::string twice = valid;
    // A json object keeps one value per key, so the duplicate has to be put into the text. dump
    // writes no spaces, so the 7 characters "app":{ are found as written, and a second identifier
    // goes in before the real one.
    twice.replace(twice.find("\"app\":{"), 7, "\"app\":{\"identifier\":\"x.y\",");

    struct Case {
        std::string text;
        // Only the start is compared, because the JSON library's own wording may follow it.
        std::string expectedStart;
    };
    // Covers empty text, a missing last brace, a byte that is not valid UTF-8, a repeated key,
    // extreme nesting and a number too large for a double. The 300000 brackets must end in a depth
    // error rather than exhaust the stack.
    const Case cases[] = {
        {"", "settings.json: /: not valid JSON: "},
        {valid.substr(0, valid.size() - 1), "settings.json: /: not valid JSON: "},
        {"{\"app\": {\"identifier\": \"\xff\"}}", "settings.json: /: not valid JSON: "},
        {twice, "settings.json: /app/identifier: appears more than once"},
        {"{\"app\": " + std::string(300000, '[') + std::string(300000, ']') + "}",
         "settings.json: /app" +
             [] {
                 std::string p;
                 // The document is level 1 and /app level 2, so 63 further steps reach level 65,
                 // the first one beyond the limit of 64.
                 for (int i = 0; i < 63; ++i) p += "/0";
                 return p;
             }() +
             ": nested deeper than 64 levels"},
        {"{\"app\": {\"identifier\": 1e999}}", "settings.json: /: not valid JSON: number overflow"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        EXPECT_FALSE(engine::ParseBuildSettings(c.text, "settings.json", errors));
        // Exactly one line is expected, and errors[0] below needs it to exist.
        ASSERT_EQ(errors.size(), 1u) << c.expectedStart;
        EXPECT_EQ(errors[0].rfind(c.expectedStart, 0), 0u) << errors[0];
    }

    // The folder does not exist either, so opening fails with the system's "No such file or
    // directory". LoadBuildSettings reports the full path it was given in place of the short file
    // name.
    std::string missing = (fs::temp_directory_path() / "brumblet-no-such-dir" / "settings.json").string();
    std::vector<std::string> errors;
    EXPECT_FALSE(engine::LoadBuildSettings(missing, errors));
    EXPECT_EQ(errors, std::vector<std::string>{missing + ": /: cannot be read (No such file or directory)"});
}

}  // namespace
