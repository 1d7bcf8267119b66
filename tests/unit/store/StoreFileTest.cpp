// The store's file on disk: its modes, damaged or unreadable files, and a disk that refuses writes.
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "tests/unit/store/StoreTestSupport.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <random>

namespace {
using engine::LogCapture;
using engine::LogLevel;
using engine::PlayerPrefs;
using store_test::FilesWith;
using store_test::Mode;
using store_test::ReadBytes;
using store_test::StoreTest;
using store_test::WriteBytes;
namespace fs = std::filesystem;

// These tests put the store's file or folder into a chosen state, open it through PlayerPrefs, and
// check the log lines, the copies kept under ".corrupt-" names and the values that come back after
// a reopen. PlayerPrefs is one store shared by the whole process, so tables of cases reset it
// before they clear the folder for the next case. Tests that depend on permissions run the store
// in a child process as another user, and the child hands back a string that is empty when all
// went well. The parent then looks at what the child left on disk.
class ScopedUmask {
public:
    // umask() sets the process-wide mask and returns the one before it, so a single call both
    // saves and replaces. The destructor puts it back even when a failed ASSERT leaves the test
    // early.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Runs SQL on a file the way some other program would.
void ExecSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ can only return from a void function, and it leaves ExecSql() alone: the caller
    // carries on with the failure recorded.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The error text comes from SQLite's own allocator, so it goes back through sqlite3_free,
    // which does nothing for the null left by a successful run.
    sqlite3_free(error);
    // Callers read the file's bytes right after this. If the file is in WAL mode, closing its last
    // connection folds the log back into the main file, so those bytes hold the change.
    sqlite3_close(db);
}

// --- modes ------------------------------------------------------------------------------------

TEST_F(StoreTest, SaveFolderAndFilesArePrivateWhateverTheUmask) {
    // With a mask of 0 the system strips no permission bits, so the modes checked below come from
    // the store itself and not from a strict umask on the machine.
    ScopedUmask open(0);
    const fs::path nested = root_ / "a" / "b" / "save";
    ASSERT_TRUE(PlayerPrefs::Open(nested));
    PlayerPrefs::SetInt("GoldCurrent", 1);
    ASSERT_TRUE(PlayerPrefs::Save());

    // The test makes none of these three folders, so Open() made them. A store that set the mode
    // on the last folder alone would fail on "a" and "a/b".
    for (const fs::path& dir : {root_ / "a", root_ / "a" / "b", nested}) EXPECT_EQ(Mode(dir), 0700u) << dir;
    EXPECT_EQ(Mode(nested / "progress.db"), 0600u);
    // The journal files SQLite keeps while the store is open hold saved values too.
    for (const auto& e : fs::directory_iterator(nested)) EXPECT_EQ(Mode(e.path()) & 077, 0u) << e.path();
}

TEST_F(StoreTest, AnExistingSaveFolderOpenToOthersIsMadePrivate) {
    ScopedUmask open(0);
    fs::create_directories(SaveDir());
    ASSERT_EQ(::chmod(SaveDir().c_str(), 0777), 0);
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    EXPECT_EQ(Mode(SaveDir()), 0700u);
}

TEST_F(StoreTest, AnExistingStoreFileIsMadePrivate) {
    ScopedUmask open(0);
    MakeStore({{"GoldCurrent", 5}});
    ASSERT_EQ(::chmod(StoreFile().c_str(), 0666), 0);
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    // Loose permissions are not damage: the mode goes from 0666 to 0600 and the value 5 is still
    // read from the same store.
    EXPECT_EQ(Mode(StoreFile()), 0600u);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 5);
}

// --- damaged files ------------------------------------------------------------------------------

enum class Kept { SameBytes, Folder, Fifo };

// One way to damage a store. The last two members have defaults, so an entry that gives only a
// name and a maker expects a byte-for-byte copy and no journal beside it.
struct DamageCase {
    const char* name;
    // Puts the damaged store in place (its folder exists); returns the bytes the kept copy must hold.
    std::function<std::string(const fs::path& file)> make;
    // Picks how the kept item is checked. For Folder and Fifo the string from `make` is empty and
    // is not compared.
    Kept kept = Kept::SameBytes;
    // Holds the suffix, and the file's content must be "old" plus that suffix ("-wal" holds
    // "old-wal"), because the test rebuilds the expected text that way.
    const char* sidecar = nullptr;  // a journal file left beside it, which must move with it
};

std::string Garbage(size_t n) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// A real store, then one change to it by some other program.
std::function<std::string(const fs::path&)> Altered(std::string sql) {
    // `sql` is captured by value because the lambda sits in a static table long after Altered()
    // has returned.
    return [sql](const fs::path& file) {
        store_test::MakeStore(file.parent_path(), {{"GoldCurrent", 5}, {"PlayerLevel", 2}});
        ExecSql(file, sql);
        // Read after the change, since the kept copy must match the altered file and not the store
        // as first made.
        return ReadBytes(file);
    };
}

const std::vector<DamageCase>& DamageTable() {
    static const std::vector<DamageCase> table = {
        {"garbage bytes",
         [](const fs::path& file) {
             WriteBytes(file, Garbage(5000));
             // A leftover log that belongs to the damaged file. Left in place, it would sit beside
             // the new store under the very name SQLite uses for that store's log.
             WriteBytes(file.string() + "-wal", "old-wal");
             return ReadBytes(file);
         },
         Kept::SameBytes, "-wal"},
        {"truncated database",
         [](const fs::path& file) {
             // Enough keys for many pages, then the second half of the file lost, as on a full disk.
             std::vector<std::pair<std::string, int>> many{{"GoldCurrent", 5}};
             // The keys are 45 to 48 characters long, about 95,000 bytes in all, so the table
             // spans many pages of SQLite's default 4096 bytes and cutting the file in half loses
             // whole pages.
             for (int i = 0; i < 2000; ++i) many.emplace_back("key-" + std::to_string(i) + std::string(40, 'x'), i);
             store_test::MakeStore(file.parent_path(), many);
             // The start of the file, with SQLite's header, survives the cut, so a look at the
             // first bytes alone would not show the damage.
             fs::resize_file(file, fs::file_size(file) / 2);
             WriteBytes(file.string() + "-journal", "old-journal");
             return ReadBytes(file);
         },
         Kept::SameBytes, "-journal"},
        {"a folder at the path",
         [](const fs::path& file) {
             fs::create_directory(file);
             WriteBytes(file / "inside.txt", "mine");
             return std::string();
         },
         Kept::Folder},
        {"a pipe at the path",
         [](const fs::path& file) {
             // EXPECT and not ASSERT, because this lambda returns a string and ASSERT can only be
             // used where the function returns void.
             EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
             return std::string();
         },
         Kept::Fifo},
        {"database of another program",
         [](const fs::path& file) {
             // sqlite3_open creates the file, so this is a sound SQLite database that merely lacks
             // the `prefs` table. Its 'GoldCurrent' is a value in `scores` and must not turn up as
             // a key.
             ExecSql(file,
                     "CREATE TABLE scores(name TEXT, points INTEGER);"
                     "INSERT INTO scores VALUES('GoldCurrent', 9)");
             return ReadBytes(file);
         }},
        {"extra column", Altered("ALTER TABLE prefs ADD COLUMN note TEXT")},
        {"empty file, as a power cut leaves one",
         [](const fs::path& file) {
             // SQLite takes a file of zero bytes for a valid, empty database, so opening it raises
             // no error. The test still wants a warning and a kept copy.
             WriteBytes(file, "");
             return std::string();
         }},
        {"table missing", Altered("DROP TABLE prefs; CREATE TABLE other(x)")},
        {"rows out of order",
         [](const fs::path& file) {
             // One key byte changed on disk: every page still reads, but "GoldCurrent" sorts last
             // now, so a lookup misses it and the game would take the store for an empty one.
             store_test::MakeStore(file.parent_path(), {{"GoldCurrent", 5}, {"PlayerLevel", 2}});
             std::string bytes = ReadBytes(file);
             // One byte replaces another, so no length or offset in the file changes. The key now
             // reads "ZoldCurrent" but keeps its old place ahead of "PlayerLevel".
             bytes[bytes.find("GoldCurrent")] = 'Z';
             WriteBytes(file, bytes);
             return bytes;
         }},
    };
    return table;
}

// "progress.db.corrupt-DATE-TIME": eight digits, a dash, six digits. (Not std::regex: GCC warns
// falsely inside its std::function at -O2.)
bool IsKeptName(const std::string& name) {
    const std::string head = "progress.db.corrupt-";
    // The length must be exactly 20 + 15 = 35. That keeps the loop below inside the string and
    // turns away journals ("-wal" at the end) and copies with a counter ("-2" at the end).
    if (name.size() != head.size() + 15 || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < name.size(); ++i) {
        // The dash belongs at index 20 + 8 = 28, between digits at 20 to 27 and at 29 to 34.
        const bool dash = i == head.size() + 8;
        // std::isdigit is undefined for negative values, which a plain char can have for bytes
        // above 127, hence the cast.
        if (dash ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

TEST_F(StoreTest, DamagedStoreIsKeptAsideAndTheGameStartsEmpty) {
    for (const DamageCase& c : DamageTable()) {
        SCOPED_TRACE(c.name);
        // The case before this one ends with its store open, so the store is reset before the
        // files under it are removed.
        PlayerPrefs::ResetForTests();
        fs::remove_all(SaveDir());
        fs::create_directories(SaveDir());
        const std::string original = c.make(StoreFile());

        LogCapture log;
        // True even though the file was damaged: once it has been moved aside, a new store takes
        // its place and saving works. False is for a store that cannot save, as in the permission
        // tests below.
        ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
        ASSERT_EQ(log.lines().size(), 1u) << (log.lines().empty() ? "" : log.lines()[0].text);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);

        const auto kept = FilesWith(SaveDir(), ".corrupt-");
        // A journal moved along with the store also has ".corrupt-" in its name, so the main copy
        // is picked out by its exact form.
        const auto keptMain = std::find_if(kept.begin(), kept.end(),
                                           [&](const fs::path& p) { return IsKeptName(p.filename().string()); });
        ASSERT_NE(keptMain, kept.end());
        EXPECT_NE(log.lines()[0].text.find(keptMain->string()), std::string::npos) << log.lines()[0].text;
        switch (c.kept) {
            // Comparing inside EXPECT_TRUE makes a failure print the short message and not
            // thousands of raw bytes.
            case Kept::SameBytes: EXPECT_TRUE(ReadBytes(*keptMain) == original) << "kept copy differs"; break;
            case Kept::Folder: EXPECT_EQ(ReadBytes(*keptMain / "inside.txt"), "mine"); break;
            // Only the type is checked, since opening a pipe to read would wait for a writer.
            case Kept::Fifo: EXPECT_TRUE(fs::is_fifo(*keptMain)); break;
        }
        if (c.sidecar) {
            EXPECT_EQ(ReadBytes(keptMain->string() + c.sidecar), std::string("old") + c.sidecar);
            // The new store is open and may have a journal of its own under this name, so the test
            // checks that the old content is gone, not that the file is.
            EXPECT_FALSE(ReadBytes(StoreFile().string() + c.sidecar).starts_with("old"));
        }

        EXPECT_TRUE(PlayerPrefs::IsOpen());
        EXPECT_FALSE(PlayerPrefs::HasKey("GoldCurrent"));
        EXPECT_FALSE(PlayerPrefs::HasKey("PlayerLevel"));
        PlayerPrefs::SetInt("GoldCurrent", 7);
        ASSERT_TRUE(PlayerPrefs::Save());
        // Drops the damage warning, so the check after Reopen() sees only what the second start
        // says, which must be nothing.
        log.Clear();
        Reopen();
        EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 7);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(fs::exists(*keptMain));
    }
}

// The kept copies of the store file, without their journals.
std::vector<fs::path> KeptCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const fs::path& p : FilesWith(dir, ".corrupt-"))
        if (IsKeptName(p.filename().string())) out.push_back(p);
    return out;
}

// One row the game cannot read: the rest of the store is the player's and stays in use.
struct RowCase {
    const char* name;
    const char* sql;
    // The exact words expected between "is damaged: " and "; kept a copy as " in the warning.
    const char* says;
    bool keyNamed = true;  // whether the line could name the key, so that the game need not again
};

TEST_F(StoreTest, ARowThatCannotBeReadIsLeftOutSaidOnceAndTheRestKept) {
    // 5000000000 fits SQLite's 64-bit integers but is above 2147483647. In X'C76F6C64' the byte C7
    // opens a two-byte UTF-8 sequence, yet 6F cannot continue one, so the key is printed as
    // "\xc7old". X'476F6C64' without the cast is a blob that spells "Gold", not text.
    const RowCase cases[] = {
        {"text value", "UPDATE prefs SET value = 'lots' WHERE key = 'GoldCurrent'",
         R"(the value of "GoldCurrent" is not a 32-bit integer)"},
        {"real value", "UPDATE prefs SET value = 2.5 WHERE key = 'GoldCurrent'",
         R"(the value of "GoldCurrent" is not a 32-bit integer)"},
        {"value beyond 32 bits", "UPDATE prefs SET value = 5000000000 WHERE key = 'GoldCurrent'",
         R"(the value of "GoldCurrent" is not a 32-bit integer)"},
        {"key that is not UTF-8", "UPDATE prefs SET key = CAST(X'C76F6C64' AS TEXT) WHERE key = 'GoldCurrent'",
         R"(the key "\xc7old" is not UTF-8 text)", false},
        {"key that is not text", "UPDATE prefs SET key = X'476F6C64' WHERE key = 'GoldCurrent'",
         "a key that is not text (Gold)", false},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::ResetForTests();
        fs::remove_all(SaveDir());
        fs::create_directories(SaveDir());
        // Altered() only builds the maker; the second pair of parentheses runs it, so the store is
        // made, changed and read before the log capture starts.
        const std::string original = Altered(c.sql)(StoreFile());

        LogCapture log;
        ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
        EXPECT_EQ(log.Count(StoreFile().string() + " is damaged: " + c.says + "; kept a copy as "), 1)
            << log.lines()[0].text;
        const auto kept = KeptCopies(SaveDir());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(log.lines()[0].text.find(kept[0].string()), std::string::npos);
        EXPECT_TRUE(ReadBytes(kept[0]) == original) << "kept copy differs";

        EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 2);
        EXPECT_FALSE(PlayerPrefs::HasKey("GoldCurrent"));
        // Just "PlayerLevel" is left. The row that could not be read must not be counted as a key.
        EXPECT_EQ(PlayerPrefs::KeyCount(), 1);
        // The game finds the key missing: said already, so no second line.
        const std::string_view gold[] = {"GoldCurrent"};
        PlayerPrefs::ReportMissing(gold, "it starts from its default");
        // When the warning named "GoldCurrent", ReportMissing() stays silent and the count remains
        // 1. When the key itself was unreadable, nothing tied that row to "GoldCurrent", so a
        // second line is due. Either way there is still one kept copy.
        EXPECT_EQ(log.lines().size(), c.keyNamed ? 1u : 2u);
        EXPECT_EQ(KeptCopies(SaveDir()).size(), 1u);

        PlayerPrefs::SetInt("GoldCurrent", 7);
        ASSERT_TRUE(PlayerPrefs::Save());
        // The row is in the copy and gone from the file: the next start says nothing.
        log.Clear();
        Reopen();
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
        EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 7);
        EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 2);
        EXPECT_EQ(KeptCopies(SaveDir()).size(), 1u);
    }
}

TEST_F(StoreTest, KeysMissingBesideOthersAreSaidOnceWithOneKeptCopy) {
    // Both rows read well, but neither has a name the game asks for; "GoldCurrenu" is one letter
    // away from "GoldCurrent". Open() therefore has nothing to report, and the loss shows only
    // when ReportMissing() is given the wanted keys.
    MakeStore({{"GoldCurrenu", 900}, {"HigestLevel", 7}});
    LogCapture log;
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    EXPECT_TRUE(log.lines().empty());
    const std::string_view keys[] = {"GoldCurrent", "MaxHealth"};
    PlayerPrefs::ReportMissing(keys, "those start from their defaults");
    // The same call again must add neither a log line nor a second copy.
    PlayerPrefs::ReportMissing(keys, "those start from their defaults");
    ASSERT_EQ(log.lines().size(), 1u);
    const auto kept = KeptCopies(SaveDir());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(log.lines()[0].text, StoreFile().string() +
                                       R"( is damaged: it holds saved values but none for "GoldCurrent", "MaxHealth"; )"
                                       "kept a copy as " +
                                       kept[0].string() + "; those start from their defaults");
    // The file itself stays in use; the copy holds what it held.
    PlayerPrefs::SetInt("GoldCurrent", 0);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 7);
    EXPECT_TRUE(PlayerPrefs::HasKey("GoldCurrent"));
    // The kept copy is put under the store's usual name in a folder of its own and opened as a
    // store. Finding "GoldCurrenu" but no "GoldCurrent" shows that it was taken before the later
    // save wrote that key.
    PlayerPrefs::ResetForTests();
    fs::create_directories(root_ / "copy");
    fs::copy_file(kept[0], root_ / "copy" / "progress.db");
    ASSERT_TRUE(PlayerPrefs::Open(root_ / "copy"));
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrenu"), 900);
    EXPECT_FALSE(PlayerPrefs::HasKey("GoldCurrent"));
}

TEST_F(StoreTest, AKeptCopyIsNeverOverwritten) {
    fs::create_directories(SaveDir());
    // Copies already kept under this second's name and the next ones: the new copy takes a counter.
    std::vector<fs::path> earlier;
    const std::time_t now = std::time(nullptr);
    // The clock may move on between here and Open(), so the names for this second and the next two
    // are all taken. The test needs Open() to pick its name within that span, in local time as
    // here.
    for (int s = 0; s < 3; ++s) {
        std::time_t t = now + s;
        std::tm local{};
        ::localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        earlier.push_back(SaveDir() / (std::string("progress.db.corrupt-") + stamp));
        WriteBytes(earlier.back(), "earlier copy");
    }
    WriteBytes(StoreFile(), "not a database, not even close");

    LogCapture log;
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    for (const fs::path& p : earlier) EXPECT_EQ(ReadBytes(p), "earlier copy");
    std::vector<fs::path> counted;
    // The earlier names end in a dash and six digits, so they cannot end in "-2". Only a copy that
    // found its name taken and added a counter matches.
    for (const fs::path& p : FilesWith(SaveDir(), ".corrupt-"))
        if (p.string().ends_with("-2")) counted.push_back(p);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(ReadBytes(counted[0]), "not a database, not even close");
    EXPECT_EQ(log.Count(counted[0].string()), 1);
}

// --- files this user may not touch ------------------------------------------------------------

TEST_F(StoreTest, UnreadableStoreIsKeptAside) {
    MakeStore({{"GoldCurrent", 5}});
    const std::string original = ReadBytes(StoreFile());
    if (!OpenToOtherUser()) GTEST_SKIP() << "another user cannot reach " << root_;
    store_test::GiveToOtherUser(SaveDir());
    // Renaming a file needs write permission on its folder, not on the file. Mode 0 therefore
    // stops the other user from reading the store but not from moving it aside. Root would read it
    // regardless, so the check runs as another user.
    ASSERT_EQ(::chmod(StoreFile().c_str(), 0), 0);

    const fs::path dir = SaveDir();
    // A failed EXPECT in the child would not reach the parent's results, so the child returns the
    // reason as text and "" stands for success.
    std::string report = store_test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            if (!PlayerPrefs::Open(dir)) return "open failed";
            if (log.Texts(LogLevel::Warning).size() != 1) return "expected one warning";
            if (log.Count("cannot be read") != 1) return "warning does not say why: " + log.lines()[0].text;
            if (PlayerPrefs::HasKey("GoldCurrent")) return "old values visible";
            PlayerPrefs::SetInt("GoldCurrent", 8);
            return PlayerPrefs::Save() ? "" : "save failed";
        },
        /*asOtherUser=*/true);
    EXPECT_EQ(report, "");

    const auto kept = FilesWith(SaveDir(), ".corrupt-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(ReadBytes(kept[0]) == original) << "kept copy differs";
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 8);
}

TEST_F(StoreTest, ReadOnlyStoreIsReadButLeftAlone) {
    MakeStore({{"GoldCurrent", 5}});
    const std::string original = ReadBytes(StoreFile());
    if (!OpenToOtherUser()) GTEST_SKIP() << "another user cannot reach " << root_;
    store_test::GiveToOtherUser(SaveDir());
    ASSERT_EQ(::chmod(StoreFile().c_str(), 0444), 0);

    const fs::path dir = SaveDir();
    std::string report = store_test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            // False here means that nothing will be saved, not that nothing was read: the value 5
            // must still be there on the lines below.
            if (PlayerPrefs::Open(dir)) return "reported as saving";
            if (log.lines().size() != 1) return "expected one line";
            if (PlayerPrefs::GetInt("GoldCurrent") != 5) return "saved progress not read";
            PlayerPrefs::SetInt("GoldCurrent", 9);
            PlayerPrefs::Save();
            PlayerPrefs::Close();
            // Changing a value, saving and closing must add nothing to the one line logged by
            // Open().
            return log.lines().size() == 1 ? "" : "more lines: " + log.lines().back().text;
        },
        /*asOtherUser=*/true);
    EXPECT_EQ(report, "");
    EXPECT_TRUE(ReadBytes(StoreFile()) == original) << "the read-only file was changed";
    // A read-only file is not a damaged one, so no copy is kept.
    EXPECT_TRUE(FilesWith(SaveDir(), ".corrupt-").empty());
}

TEST_F(StoreTest, AFolderThatCannotBeWrittenIsReadAndSavedToOnceItCanBe) {
    MakeStore({{"GoldCurrent", 5}, {"PlayerLevel", 3}});
    const std::string original = ReadBytes(StoreFile());
    if (!OpenToOtherUser()) GTEST_SKIP() << "another user cannot reach " << root_;
    store_test::GiveToOtherUser(SaveDir());
    store_test::GiveToOtherUser(StoreFile());
    // The file itself stays writable, but 0500 forbids new files in the folder, and SQLite needs
    // to create its journal beside the store before it can write.
    ASSERT_EQ(::chmod(SaveDir().c_str(), 0500), 0);

    const fs::path dir = SaveDir();
    std::string report = store_test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            if (PlayerPrefs::Open(dir)) return "reported as saving";
            if (PlayerPrefs::GetInt("GoldCurrent") != 5 || PlayerPrefs::GetInt("PlayerLevel") != 3)
                return "saved progress not read";
            if (log.lines().size() != 1 || log.Count("cannot be saved until it can") != 1)
                return "expected one line saying so: " + (log.lines().empty() ? "" : log.lines()[0].text);
            PlayerPrefs::SetInt("GoldCurrent", 9);
            // Must be false, unlike in a store that lives in memory only, where Save() returns
            // true: here the changes are still waiting for the disk.
            if (PlayerPrefs::Save()) return "a save reported done";
            PlayerPrefs::SetInt("GoldCurrent", 10);
            PlayerPrefs::Save();
            if (log.lines().size() != 1) return "more lines: " + log.lines().back().text;
            if (::chmod(dir.c_str(), 0700) != 0) return "chmod failed";
            // No value is set between the failed save and this one, and the store is not reopened.
            // The 10 found at the end shows that a refused save keeps its changes, with the later
            // 10 replacing 9.
            if (!PlayerPrefs::Save()) return "no save once the folder can be written";
            PlayerPrefs::Close();
            return "";
        },
        /*asOtherUser=*/true);
    EXPECT_EQ(report, "");
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 10);
    EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 3);
    EXPECT_TRUE(FilesWith(SaveDir(), ".corrupt-").empty());
}

TEST_F(StoreTest, KeysFromADamagedStoreArePrintedEscaped) {
    fs::create_directories(SaveDir());
    store_test::MakeStore(SaveDir(), {{"GoldCurrent", 5}});
    // The row has both a key that is not UTF-8 and a text value, and the line is about the value.
    // FF becomes \xff, 0A becomes \x0a, 47 6F 6C 64 is Gold and the backslash 5C is doubled, so a
    // newline inside a key cannot split the log line.
    ExecSql(StoreFile(), "INSERT INTO prefs VALUES(CAST(X'FF0A476F6C645C' AS TEXT), 'lots')");
    LogCapture log;
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.Count(R"(the value of "\xff\x0aGold\\" is not a 32-bit integer)"), 1) << log.lines()[0].text;
}

TEST_F(StoreTest, DamagedStoreThatCannotBeMovedIsLeftAndTheGameRunsInMemory) {
    fs::create_directories(SaveDir());
    WriteBytes(StoreFile(), Garbage(3000));
    const std::string original = ReadBytes(StoreFile());
    if (!OpenToOtherUser()) GTEST_SKIP() << "another user cannot reach " << root_;
    // Mode 0555 takes away write permission on the folder, so the damaged file can be read but not
    // renamed.
    ASSERT_EQ(::chmod(SaveDir().c_str(), 0555), 0);

    const fs::path dir = SaveDir();
    std::string report = store_test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            if (PlayerPrefs::Open(dir)) return "reported as saving";
            if (log.lines().size() != 1) return "expected one line";
            if (log.Count("could not be moved aside") != 1) return "line does not say so: " + log.lines()[0].text;
            PlayerPrefs::SetInt("GoldCurrent", 3);
            // With the file left where it is, the store works in memory, and Save() returns true
            // although nothing reaches the disk.
            if (!PlayerPrefs::Save() || PlayerPrefs::GetInt("GoldCurrent") != 3) return "memory store broken";
            return "";
        },
        /*asOtherUser=*/true);
    EXPECT_EQ(report, "");
    ::chmod(SaveDir().c_str(), 0700);
    EXPECT_TRUE(ReadBytes(StoreFile()) == original) << "the damaged file was changed";
    EXPECT_EQ(FilesWith(SaveDir(), "corrupt").size(), 0u);
}

TEST_F(StoreTest, AStoreLinkedToNowhereIsSaidSoAndLeftAlone) {
    fs::create_directories(SaveDir());
    const fs::path gone = root_ / "unmounted" / "progress.db";
    // Neither the target nor its folder exists. An open that made missing folders along the link
    // would create "unmounted", which the last check rules out.
    fs::create_symlink(gone, StoreFile());
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::Open(SaveDir()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "cannot read " + StoreFile().string() + " (it is a symbolic link to " +
                                       gone.string() +
                                       ", which does not exist); progress will not be saved this session");
    PlayerPrefs::SetInt("GoldCurrent", 3);
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 3);
    // The link stays as it was, for the player to mend or remove.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(StoreFile())));
    EXPECT_EQ(fs::read_symlink(StoreFile()), gone);
    EXPECT_FALSE(fs::exists(gone.parent_path()));
}

TEST_F(StoreTest, UnusableSaveFolderMeansMemoryOnly) {
    WriteBytes(root_ / "file", "in the way");
    LogCapture log;
    // The path runs through a regular file, so the folder cannot be created by any user, root
    // included, and this test needs no child process.
    EXPECT_FALSE(PlayerPrefs::Open(root_ / "file" / "save"));
    EXPECT_EQ(log.Texts(LogLevel::Warning).size(), 1u);
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    PlayerPrefs::SetInt("GoldCurrent", 3);
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 3);
    EXPECT_EQ(ReadBytes(root_ / "file"), "in the way");
}

// --- a write lock held elsewhere ------------------------------------------------------------------

TEST_F(StoreTest, SaveThatCannotGetTheFileKeepsTheChangesForTheNextSave) {
    MakeStore({{"GoldCurrent", 5}});
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));

    // A second copy of the game in the middle of its own write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would take none until its first
    // write, and the saves below would go through.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    LogCapture log;
    PlayerPrefs::SetInt("GoldCurrent", 6);
    EXPECT_FALSE(PlayerPrefs::Save());
    PlayerPrefs::SetInt("PlayerLevel", 2);
    EXPECT_FALSE(PlayerPrefs::Save());
    // Two saves failed but one warning is logged, so a lock held for long does not fill the log.
    EXPECT_EQ(log.Texts(LogLevel::Warning).size(), 1u);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 6);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // This one save writes the changes of both refused saves: "GoldCurrent" 6 from the first and
    // "PlayerLevel" 2 from the second.
    EXPECT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 6);
    EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 2);
    EXPECT_TRUE(FilesWith(SaveDir(), ".corrupt-").empty());
}

// --- the write-ahead log ------------------------------------------------------------------------

fs::path LogFile(const fs::path& store) { return store.string() + "-wal"; }

TEST_F(StoreTest, TheLogStaysSmallSaveAfterSave) {
    MakeStore({{"GoldCurrent", 0}, {"PlayerLevel", 1}});
    ASSERT_TRUE(PlayerPrefs::Open(SaveDir()));
    // A coin is a save; a short run picks up a few hundred.
    std::uintmax_t largest = 0;
    for (int coin = 1; coin <= 400; ++coin) {
        PlayerPrefs::SetInt("GoldCurrent", coin);
        ASSERT_TRUE(PlayerPrefs::Save());
        // Taken after each save, since a log that is started over could look small at the end.
        // fs::file_size throws when the file is missing, so the log must exist while the store is
        // open.
        largest = std::max(largest, fs::file_size(LogFile(StoreFile())));
    }
    // The limit is 98,304 bytes. With 4096-byte pages, 400 saves that each added even one page to
    // the log would take it past 1.6 million bytes.
    EXPECT_LE(largest, 96u * 1024) << "the log grew with every save";
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 400);
    EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 1);
}

TEST_F(StoreTest, OnAFullDiskSavesGoOnInTheSpaceTheStoreHas) {
    // The disk fills early in a new store's first log, and after hundreds of saves.
    for (int before : {3, 300}) {
        SCOPED_TRACE(std::to_string(before) + " saves before the disk is full");
        PlayerPrefs::ResetForTests();
        fs::remove_all(SaveDir());
        MakeStore({{"GoldCurrent", 0}});
        // The size limit set below holds for a whole process and its hard part cannot be raised
        // again without privilege, so it is confined to a child.
        const std::string result = store_test::RunInChild([&]() -> std::string {
            if (!PlayerPrefs::Open(SaveDir())) return "not opened";
            for (int coin = 1; coin <= before; ++coin) {
                PlayerPrefs::SetInt("GoldCurrent", coin);
                if (!PlayerPrefs::Save()) return "a save failed with room on the disk";
            }
            // No file may grow past the largest there is now, as on a disk with no room left.
            std::uintmax_t largest = 0;
            for (const auto& e : fs::directory_iterator(SaveDir())) largest = std::max(largest, e.file_size());
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are the same. As SIGXFSZ is ignored, a write past the limit
            // fails with EFBIG and does not kill the child, so the store sees an ordinary write
            // error.
            const rlimit full{largest, largest};
            if (::setrlimit(RLIMIT_FSIZE, &full) != 0) return "no file size limit";
            int failed = 0;
            for (int coin = before + 1; coin <= before + 100; ++coin) {
                PlayerPrefs::SetInt("GoldCurrent", coin);
                // Failures are counted and the loop goes on, so the result shows how many of the
                // 100 saves were refused.
                if (!PlayerPrefs::Save()) ++failed;
            }
            PlayerPrefs::ResetForTests();
            return "failed " + std::to_string(failed);
        });
        // A save that finds the log's end starts it over, so none is refused.
        EXPECT_EQ(result, "failed 0");
        Reopen();
        // Expects 103 for the first case and 400 for the second, so the saves made under the limit
        // really reached the file.
        EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), before + 100);
    }
}

}  // namespace
