// The game's own data, checked by the real executable: every scene and template validates, and
// ten minutes of game time in the town log no warning and no error.
#include "tests/support/GameProcess.h"
#include "tests/support/Runtime.h"

#include "engine/store/PlayerPrefs.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using testing_support::RunGame;

std::vector<std::string> LinesWith(const std::string& text, const std::vector<std::string>& needles) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        for (const auto& n : needles)
            if (line.find(n) != std::string::npos) {
                out.push_back(line);
                break;
            }
    return out;
}

TEST(GameData, EverySceneAndTemplateValidates) {
    int files = 0;
    for (const char* folder : {"scenes", "resources"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(BRUMBLET_DATA_DIR) / folder)) {
            if (entry.path().extension() != ".json") continue;
            ++files;
            auto r = RunGame("--validate '" + entry.path().string() + "'");
            EXPECT_EQ(r.code, 0) << entry.path() << "\n" << r.output;
        }
    }
    EXPECT_GT(files, 2) << "the scenes and templates were not found";
}

TEST(GameData, TenMinutesInTheTownLogNoWarningAndNoError) {
    const fs::path save = fs::temp_directory_path() / ("brumblet-town-" + std::to_string(::getpid()));
    // A returning player, so that the ten minutes are played rather than spent on the tutorial.
    ASSERT_TRUE(engine::PlayerPrefs::Open(save));
    engine::PlayerPrefs::SetInt("Help", 1);
    engine::PlayerPrefs::Close();
    // 36,000 frames of 1/60 s: ten minutes of game time, with the town's traffic and crowds.
    auto r = RunGame("--headless --seed 7 --scene suburbScene --frames 36000 --save-dir '" + save.string() + "'");
    fs::remove_all(save);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_THAT(r.output, testing::HasSubstr("summary frames=36000"));
    EXPECT_THAT(LinesWith(r.output, {"warning", "error"}), testing::IsEmpty()) << r.output;
}

}  // namespace
