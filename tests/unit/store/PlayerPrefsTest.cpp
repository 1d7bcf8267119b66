// The store's values: defaults, pending changes, what reaches the file and when.
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "tests/unit/store/StoreTestSupport.h"

#include <climits>
#include <cstdlib>
#include <optional>

namespace {
using engine::LogCapture;
using engine::LogLevel;
using engine::PlayerPrefs;
using store_test::StoreTest;
namespace fs = std::filesystem;

// The store is state shared by the whole process, so the test resets it first and again at the end
// to leave nothing for the next one. Without a file, Save() still reports success and keeps the
// values in memory.
TEST(PlayerPrefsMemory, WorksWithoutAFileUntilOpened) {
    PlayerPrefs::ResetForTests();
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent", 100), 100);
    EXPECT_FALSE(PlayerPrefs::HasKey("GoldCurrent"));

    PlayerPrefs::SetInt("GoldCurrent", 0);  // a stored 0 is a key, unlike a missing one
    EXPECT_TRUE(PlayerPrefs::HasKey("GoldCurrent"));
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent", 100), 0);
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent", 100), 0);

    PlayerPrefs::DeleteKey("GoldCurrent");
    EXPECT_FALSE(PlayerPrefs::HasKey("GoldCurrent"));
    PlayerPrefs::ResetForTests();
}

// Covers the three kinds of pending change together: overwriting a saved key, deleting a saved key
// and adding a new one.
TEST_F(StoreTest, PendingChangesAreReadAtOnceButReachTheFileOnlyOnSave) {
    MakeStore({{"GoldCurrent", 10}, {"MaxHealth", 100}});
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));

    PlayerPrefs::SetInt("GoldCurrent", 25);
    PlayerPrefs::DeleteKey("MaxHealth");
    PlayerPrefs::SetInt("Help", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 25);
    EXPECT_FALSE(PlayerPrefs::HasKey("MaxHealth"));
    EXPECT_EQ(PlayerPrefs::GetInt("Help"), 1);

    Reopen();  // killed before saving: the file still holds the last save
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 10);
    EXPECT_EQ(PlayerPrefs::GetInt("MaxHealth"), 100);
    EXPECT_FALSE(PlayerPrefs::HasKey("Help"));

    // The reopen above dropped the pending changes, so the same three are made again, this time
    // followed by a save.
    PlayerPrefs::SetInt("GoldCurrent", 25);
    PlayerPrefs::DeleteKey("MaxHealth");
    PlayerPrefs::SetInt("Help", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 25);
    EXPECT_FALSE(PlayerPrefs::HasKey("MaxHealth"));
    EXPECT_EQ(PlayerPrefs::GetInt("Help"), 1);
}

// Only the last change to a key counts. GoldCurrent goes 10, 99, 10, so a leftover 99 in the file
// would fail here; PlayerLevel is deleted while missing and then set, and the set must win.
TEST_F(StoreTest, ChangingAKeyBackBeforeSaveLeavesTheSavedValue) {
    MakeStore({{"GoldCurrent", 10}});
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    PlayerPrefs::SetInt("GoldCurrent", 99);
    PlayerPrefs::SetInt("GoldCurrent", 10);
    PlayerPrefs::DeleteKey("PlayerLevel");
    PlayerPrefs::SetInt("PlayerLevel", 2);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 10);
    EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 2);
}

TEST_F(StoreTest, DeleteAllWaitsForSaveAndKeepsTheWritesAfterIt) {
    MakeStore({{"GoldCurrent", 10}, {"PlayerLevel", 3}});
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));

    // This write is pending when the wipe comes, so the wipe must drop it along with the saved
    // keys.
    PlayerPrefs::SetInt("MaxHunger", 50);
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("GoldCurrent"));
    EXPECT_FALSE(PlayerPrefs::HasKey("MaxHunger"));
    // The fallback 1 differs from the saved 3, which shows that the read no longer sees the file's
    // value.
    EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel", 1), 1);
    PlayerPrefs::SetInt("HigestLevel", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 1);

    Reopen();  // not saved: nothing was wiped
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 10);
    EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 3);
    EXPECT_FALSE(PlayerPrefs::HasKey("HigestLevel"));

    // Writing a key back to the value it had before the wipe must still survive the wipe.
    PlayerPrefs::DeleteAll();
    // 10 is also the value in the file, so a store that skipped writes equal to the saved value
    // would lose this key when the wipe is saved.
    PlayerPrefs::SetInt("GoldCurrent", 10);
    PlayerPrefs::SetInt("HigestLevel", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 10);
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 1);
    // PlayerLevel was not written again after the wipe, so its absence proves that the wipe itself
    // reached the file.
    EXPECT_FALSE(PlayerPrefs::HasKey("PlayerLevel"));
}

TEST_F(StoreTest, AnyTextIsAKeyAndEveryIntRoundTrips) {
    // Keys must be stored by their full length and as data, never as part of an SQL statement. The
    // key with a NUL in it is built with an explicit length of 10, since a plain literal would
    // stop after "nul"; a store that cut it there would merge it with the next row's key, and the
    // values 8 and 9 could not both come back.
    const std::vector<std::pair<std::string, int>> table = {
        {"GoldCurrent", INT_MAX},
        {"MaxEnegry", INT_MIN},
        {"Help", -1},
        {"help", 2},  // keys are case-sensitive
        {"", 3},
        {"Уровень игрока", 4},
        {"🐾 brumblet", 5},
        {"it's \"quoted\"", 6},
        {"x'); DROP TABLE prefs; --", 7},
        {std::string("nul\0inside", 10), 8},
        {std::string("nul"), 9},
        {std::string(10000, 'k'), 10},
    };
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    for (const auto& [key, value] : table) PlayerPrefs::SetInt(key, value);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    for (const auto& [key, value] : table) {
        // Cut to 40 bytes so that the 10000-character key does not flood a failure message.
        SCOPED_TRACE(key.substr(0, 40));
        EXPECT_TRUE(PlayerPrefs::HasKey(key));
        // The fallback 12345 is no row's value, so a missing key cannot pass as a match.
        EXPECT_EQ(PlayerPrefs::GetInt(key, 12345), value);
    }
}

// There is no Save() call here, so the value can reach the file only through Close(). The first
// read after it is served with the store closed; the one after Reopen() shows what was written.
TEST_F(StoreTest, CloseSavesAndLeavesTheValuesReadable) {
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    EXPECT_TRUE(PlayerPrefs::IsOpen());
    PlayerPrefs::SetInt("GoldCurrent", 40);
    PlayerPrefs::Close();
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 40);
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 40);
}

// Opening a second folder while the first is open must write the first one's pending changes and
// must not carry its values over: GoldCurrent is absent in the new folder, yet still 40 when the
// first is opened again.
TEST_F(StoreTest, OpeningAnotherFolderSavesTheFirst) {
    const fs::path other = root_ / "other";
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    PlayerPrefs::SetInt("GoldCurrent", 40);
    ASSERT_TRUE(PlayerPrefs::Open(other));
    EXPECT_FALSE(PlayerPrefs::HasKey("GoldCurrent"));
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 40);
}

// The quit runs in a child process because std::exit would end the test program too. It must be
// std::exit and not _exit, which skips the destructors of static objects that this test relies on
// for the save.
TEST_F(StoreTest, QuittingTheGameSavesPendingChanges) {
    const fs::path dir = SaveDir();
    std::string report = store_test::RunInChild([&]() -> std::string {
        if (!PlayerPrefs::Open(dir)) return "open failed";
        PlayerPrefs::SetInt("GoldCurrent", 77);
        std::exit(0);  // a normal quit: static objects are destroyed, no Save() or Close() call
    });
    // The child returns text only when opening fails, so an empty report means it got as far as
    // the exit.
    EXPECT_EQ(report, "");
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 77);
}

// --- where saves go -----------------------------------------------------------------------

class ScopedEnv {
public:
    // Sets the variable, or removes it when value is nullopt, for the lifetime of the object. The
    // old value is copied into a string before the change, because the pointer from getenv may not
    // stay valid after setenv or unsetenv.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that was unset before is removed again, not left as an empty string;
    // DefaultSaveDir() callers and other code could tell the two apart.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used
    // below do.
    const char* name_;
    std::optional<std::string> old_;
};

// One row of the table below. For both variables nullopt means unset, while "" means set but
// empty, and the rows try each form.
struct SaveDirCase {
    const char* name;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string expected;
    int warnings;
};

// The rows fix the order of choice: an absolute XDG_DATA_HOME wins, then an absolute HOME with
// .local/share added, then a folder under the current directory. Empty and relative values count
// as unset. Only the last choice logs a warning, and exactly one.
TEST(PlayerPrefsSaveDir, FollowsTheBaseDirectoryVariables) {
    const std::vector<SaveDirCase> table = {
        {"xdg wins", "/data/u", "/home/u", "/data/u/brumblet", 0},
        {"no xdg", std::nullopt, "/home/u", "/home/u/.local/share/brumblet", 0},
        {"empty xdg", "", "/home/u", "/home/u/.local/share/brumblet", 0},
        {"relative xdg is ignored", "data", "/home/u", "/home/u/.local/share/brumblet", 0},
        {"nothing set", std::nullopt, std::nullopt, "./brumblet-save", 1},
        {"empty home", std::nullopt, "", "./brumblet-save", 1},
        {"relative home", "", "home", "./brumblet-save", 1},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // Both guards live for one row, so each row starts from the real environment and a failed
        // check cannot leak its values into later tests.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv home("HOME", c.home);
        // A new capture for each row keeps the warning count from adding up over the three rows
        // that expect one.
        LogCapture log;
        EXPECT_EQ(PlayerPrefs::DefaultSaveDir("brumblet"), fs::path(c.expected));
        EXPECT_EQ(static_cast<int>(log.Texts(LogLevel::Warning).size()), c.warnings);
    }
}

}  // namespace
