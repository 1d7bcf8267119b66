// The autoplayer plays the real executable headless on a fresh save, acting only through the
// controls: each mission on its own, and the missions in order from the main menu, pressing
// Next after each win.
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One headless frame is one fixed step: the same steps a player at 50 frames a second gets.
constexpr const char* kDt = "0.02";

struct MissionRow {
    int mission;
    int seconds;              // game time autoplay may take, losses included
    const char* notYet = "";  // why the town cannot be won yet: the row is skipped
};

std::ostream& operator<<(std::ostream& os, const MissionRow& r) { return os << "mission " << r.mission; }

struct Line {
    int mission;
    std::string result;
    double time;
};

std::vector<Line> AutoplayLines(const std::string& out) {
    // Lines of the form "autoplay mission=M result=R time=S", read by hand (GCC warns falsely
    // inside std::regex at -O2).
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        char result[16] = {};
        int mission = 0;
        double time = 0;
        const size_t at = text.find("autoplay mission=");
        if (at == std::string::npos) continue;
        if (std::sscanf(text.c_str() + at, "autoplay mission=%d result=%15s time=%lf", &mission, result, &time) != 3)
            continue;
        const std::string r = result;
        if (r == "won" || r == "lost" || r == "timeout") lines.push_back({mission, r, time});
    }
    return lines;
}

class Autoplay : public testing_support::RuntimeTest {
protected:
    std::string Run(const std::string& args) {
        const std::string cmd = std::string(BRUMBLET_EXE) + " --headless --autoplay --dt " + kDt + " --save-dir '" +
                                (dir_ / "save").string() + "' " + args + " 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
            EXPECT_EQ(pclose(p), 0) << out;
        }
        return out;
    }
    static std::string Frames(int seconds) { return std::to_string(int(seconds / 0.02)); }
};

class AutoplayMission : public Autoplay, public testing::WithParamInterface<MissionRow> {};

TEST_P(AutoplayMission, IsWonFromAFreshSave) {
    const MissionRow row = GetParam();
    if (*row.notYet) GTEST_SKIP() << row.notYet;
    const std::string out = Run("--seed 1 --scene suburbScene --mission " + std::to_string(row.mission) + " --frames " +
                                Frames(row.seconds));
    const auto lines = AutoplayLines(out);
    ASSERT_FALSE(lines.empty()) << out;
    for (const Line& l : lines) EXPECT_EQ(l.mission, row.mission);
    // Losses are retried with Play again; the run stops at the win card.
    EXPECT_EQ(lines.back().result, "won") << out;
    EXPECT_THAT(out, testing::HasSubstr("summary frames="));
}

INSTANTIATE_TEST_SUITE_P(
    Town, AutoplayMission,
    testing::Values(MissionRow{1, 120}, MissionRow{2, 200}, MissionRow{3, 200}, MissionRow{4, 200}, MissionRow{5, 200},
                    MissionRow{6, 200}, MissionRow{7, 200}, MissionRow{8, 200}, MissionRow{9, 400}, MissionRow{10, 300},
                    MissionRow{11, 200}, MissionRow{12, 200}, MissionRow{13, 200}, MissionRow{14, 200},
                    MissionRow{15, 200}, MissionRow{16, 200}, MissionRow{17, 200}, MissionRow{18, 400},
                    MissionRow{19, 200}, MissionRow{20, 400}, MissionRow{21, 200}, MissionRow{22, 300},
                    MissionRow{23, 400}, MissionRow{24, 200}, MissionRow{25, 200}, MissionRow{26, 200},
                    MissionRow{27, 500}, MissionRow{28, 400}, MissionRow{29, 200}, MissionRow{30, 400}),
    [](const testing::TestParamInfo<MissionRow>& info) { return "Mission" + std::to_string(info.param.mission); });

// Free roam, played as a person strolls about: from coin to coin, eating when hungry, fetching a
// health pack when hurt, kicking back at what strikes, running from the rest. It lasts.
TEST_F(Autoplay, FreeRoamIsSurvivedForTwentyMinutesByEatingAndDodging) {
    for (const char* seed : {"3", "4"}) {
        const std::string out =
            Run(std::string("--seed ") + seed + " --scene suburbScene --mission 0 --frames " + Frames(20 * 60 + 5));
        const auto lines = AutoplayLines(out);
        ASSERT_EQ(lines.size(), 1u) << "seed " << seed << ": " << out;
        EXPECT_EQ(lines[0].mission, 0);
        EXPECT_EQ(lines[0].result, "timeout") << "seed " << seed << ": the brumblet died: " << out;
        EXPECT_GE(lines[0].time, 20 * 60.0) << out;
    }
}

// The first mission the town cannot offer yet; the chain is proven up to it (31: all of them).
constexpr int kChainWinnableUpTo = 31;

TEST_F(Autoplay, ChainFromTheMenuWinsTheMissionsInOrderThroughNext) {
    // Enough game time for every mission before the first one that cannot be won yet.
    const std::string out = Run("--seed 2 --frames " + Frames(kChainWinnableUpTo > 30 ? 1500 : 1000));
    const auto lines = AutoplayLines(out);
    int expected = 1;
    for (const Line& l : lines) {
        if (expected >= kChainWinnableUpTo) break;
        // A mission may be lost and played again, never skipped.
        ASSERT_EQ(l.mission, expected) << out;
        if (l.result == "won") ++expected;
    }
    EXPECT_EQ(expected, kChainWinnableUpTo) << out;
    if (kChainWinnableUpTo > 30) {
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines.back().result, "won") << out;
    }
}

}  // namespace
