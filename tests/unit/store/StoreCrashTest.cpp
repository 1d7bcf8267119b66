// Killing the game at any moment leaves the last whole save on disk, never part of one.
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "tests/support/ChildProcess.h"
#include "tests/unit/store/StoreTestSupport.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace {
using engine::LogCapture;
using engine::PlayerPrefs;
using store_test::StoreTest;
namespace fs = std::filesystem;

constexpr int kKeys = 20;

std::string Key(int i) { return "k" + std::to_string(i); }

// Saves generation after generation: a wipe and every key set to the generation, in one Save().
// Now and then it closes and reopens, so kills also land in the checkpoint and the checks on open.
[[noreturn]] void SaveGenerationsForever(const fs::path& dir) {
    engine::Log::SetQuiet(true);
    if (!PlayerPrefs::Open(dir)) ::_exit(2);
    for (int g = PlayerPrefs::GetInt(Key(0), -1) + 1;; ++g) {
        PlayerPrefs::DeleteAll();
        for (int i = 0; i < kKeys; ++i) PlayerPrefs::SetInt(Key(i), g);
        if (!PlayerPrefs::Save()) ::_exit(3);
        if (g % 16 == 0) {
            PlayerPrefs::Close();
            if (!PlayerPrefs::Open(dir)) ::_exit(4);
        }
    }
}

TEST_F(StoreTest, KillDuringSavesLeavesOneWholeGeneration) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayMs(2, 50);

    int last = -1;  // the generation seen after the previous kill; -1 is "nothing saved yet"
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PlayerPrefs::ResetForTests();  // no open connection may cross the fork
        const pid_t child = testing_support::StartChild([&] { SaveGenerationsForever(SaveDir()); });
        ASSERT_GE(child, 0);

        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        ::kill(child, SIGKILL);
        const int status = testing_support::WaitChild(child);
        ASSERT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child stopped on its own with status " << status;

        LogCapture log;
        ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
        const int generation = PlayerPrefs::GetInt(Key(0), -1);
        for (int i = 1; i < kKeys; ++i) ASSERT_EQ(PlayerPrefs::GetInt(Key(i), -1), generation) << Key(i);
        EXPECT_GE(generation, last);
        last = generation;
    }
    PlayerPrefs::ResetForTests();
    // The kills must have landed among real saves, or nothing was shown.
    EXPECT_GT(last, 50);
    EXPECT_TRUE(store_test::FilesWith(SaveDir(), ".corrupt-").empty());
}

TEST_F(StoreTest, CommitCutShortInRollbackModeIsRolledBackOnOpen) {
    // Where the file system has no WAL, the store runs on a rollback journal; a kill mid-commit
    // leaves a hot journal and a file holding half of that commit.
    store_test::MakeStore(SaveDir(), {{"GoldCurrent", 5}});
    const fs::path file = StoreFile();
    const pid_t child = testing_support::StartChild([&] {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // A one-page cache spills the half-done commit into the file itself.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=DELETE; PRAGMA cache_size=1; BEGIN; "
                     "UPDATE prefs SET value = 6 WHERE key = 'GoldCurrent';",
                     nullptr, nullptr, nullptr);
        for (int i = 0; i < 500; ++i) {
            std::string sql = "INSERT INTO prefs VALUES('filler" + std::to_string(i) + std::string(200, 'x') + "', 1)";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        ::raise(SIGKILL);
    });
    ASSERT_GE(child, 0);
    ASSERT_GE(testing_support::WaitChild(child), 0);
    ASSERT_TRUE(fs::exists(file.string() + "-journal")) << "no hot journal was left";

    LogCapture log;
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 5);
    EXPECT_FALSE(PlayerPrefs::HasKey("filler0" + std::string(200, 'x')));
    PlayerPrefs::SetInt("GoldCurrent", 7);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 7);
}

}  // namespace
