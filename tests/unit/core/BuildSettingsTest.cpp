// The build settings mechanism: a file of sections that modules declare, checked with exact
// error locations, with two small sections of its own.
#include "engine/core/BuildSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using engine::SettingsJson;
namespace fs = std::filesystem;

// Parses small JSON texts against two tiny sections and compares the values and error lines that
// come out. A section is a struct with defaults, a key, and a static Check that is handed its JSON
// block and the pointer to it, reports problems to the checker and writes into the struct.
// kSections passes both to the parser, and Errors() puts texts that must be refused through it.
// The order of the errors is compared too, so reordering the checks can break these tests.
struct First {
    long long n = 7;
    static constexpr const char* kKey = "first";
    static void Check(engine::SettingsChecker& c, const SettingsJson& block, const engine::SettingsPointer& at,
                      First& out) {
        c.OnlyKeys(block, at, {"n"});
        // n is written only when the field is there and holds a whole number; otherwise out keeps
        // its default 7.
        if (const SettingsJson* v = c.Field(block, at, "n", true))
            if (auto n = c.Whole(*v, at / "n")) out.n = *n;
    }
};

struct Second {
    std::string name = "none";
    static constexpr const char* kKey = "second";
    static void Check(engine::SettingsChecker& c, const SettingsJson& block, const engine::SettingsPointer& at,
                      Second& out) {
        // An empty second block is expected to give "/second/name: is missing", so String treats
        // the key as required.
        if (auto v = c.String(block, at, "name")) out.name = *v;
    }
};

const engine::SettingsSections kSections = {engine::SectionOf<First>(), engine::SectionOf<Second>()};

// Returns the errors of a text that must be refused. A text that parses fails the test here, but
// the list still goes back to the caller.
std::vector<std::string> Errors(const std::string& text) {
    std::vector<std::string> errors;
    EXPECT_FALSE(engine::ParseBuildSettings(text, "settings.json", kSections, errors)) << text;
    return errors;
}

TEST(BuildSettings, EachSectionFillsItsOwnStruct) {
    std::vector<std::string> errors;
    auto s = engine::ParseBuildSettings(R"({"first": {"n": 3}, "second": {"name": "x"}})", "settings.json", kSections,
                                        errors);
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(s->Get<First>().n, 3);
    EXPECT_EQ(s->Get<Second>().name, "x");

    // A copy is the copy's own, and a section nobody read gives its defaults.
    engine::BuildSettings copy = *s;
    copy.Edit<First>().n = 9;
    EXPECT_EQ(s->Get<First>().n, 3);
    EXPECT_EQ(engine::BuildSettings{}.Get<First>().n, 7);
    EXPECT_EQ(engine::BuildSettings{}.Get<Second>().name, "none");
}

TEST(BuildSettings, ProblemsOfTheRootAndOfEverySectionAreAllReportedInOrder) {
    // The text gives second, extra, first, yet the root's problem is expected first and then the
    // sections in the order of kSections.
    EXPECT_EQ(Errors(R"({"second": {}, "extra": 1, "first": "x"})"),
              (std::vector<std::string>{"settings.json: /extra: is not a known setting",
                                        "settings.json: /first: must be an object",
                                        "settings.json: /second/name: is missing"}));
    EXPECT_EQ(Errors(R"({"first": {"n": 1.5, "m": 1}})"),
              (std::vector<std::string>{"settings.json: /first/m: is not a known setting",
                                        "settings.json: /first/n: must be a whole number",
                                        "settings.json: /second: is missing"}));
    // A root that is not an object gives this one error; the sections are not reported as missing
    // on top of it.
    EXPECT_EQ(Errors("[]"), std::vector<std::string>{"settings.json: /: must be an object"});
    // No sections: any key is unknown.
    std::vector<std::string> errors;
    EXPECT_TRUE(engine::ParseBuildSettings("{}", "settings.json", {}, errors));
    EXPECT_FALSE(engine::ParseBuildSettings(R"({"first": {}})", "settings.json", {}, errors));
    EXPECT_EQ(errors, std::vector<std::string>{"settings.json: /first: is not a known setting"});
}

TEST(BuildSettings, BrokenFilesAreRefusedWithTheirReason) {
    const std::string valid = R"({"first":{"n":1},"second":{"name":"x"}})";
    std::string deep = "{\"first\": " + std::string(300000, '[') + std::string(300000, ']') + "}";
    std::string deepAt = "settings.json: /first";
    // The root object is level 1 and the list at /first level 2. Each /0 goes one deeper, so 63 of
    // them reach level 65, the first past the limit of 64.
    for (int i = 0; i < 63; ++i) deepAt += "/0";
    struct Case {
        std::string text;
        std::string expectedStart;
    };
    const Case cases[] = {
        {"", "settings.json: /: not valid JSON: "},
        {valid.substr(0, valid.size() - 1), "settings.json: /: not valid JSON: "},
        {"{\"second\": {\"name\": \"\xff\"}}", "settings.json: /: not valid JSON: "},
        {R"({"first":{"n":1,"n":2},"second":{"name":"x"}})", "settings.json: /first/n: appears more than once"},
        {deep, deepAt + ": nested deeper than 64 levels"},
        {R"({"first": {"n": 1e999}})", "settings.json: /: not valid JSON: number overflow"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors = Errors(c.text);
        ASSERT_EQ(errors.size(), 1u) << c.expectedStart;
        // rfind from position 0 can match only at the start, so the detail after the prefix may be
        // worded in any way.
        EXPECT_EQ(errors[0].rfind(c.expectedStart, 0), 0u) << errors[0];
    }

    std::string missing = (fs::temp_directory_path() / "brumblet-no-such-dir" / "settings.json").string();
    std::vector<std::string> errors;
    EXPECT_FALSE(engine::LoadBuildSettings(missing, kSections, errors));
    EXPECT_EQ(errors, std::vector<std::string>{missing + ": /: cannot be read (No such file or directory)"});
}

}  // namespace
