// The saved progress as the game reads it at start: a store file, opened, its values loaded into
// the progress fields, then a coin earned and the game closed. The next start must find the
// progress the game had and, of a store built from rows, every other readable row as it was.
//
// The first byte chooses the input's form: even, the rest is the store file's bytes as they are;
// odd, it is a list of rows (a length byte, that many key bytes, eight value bytes) put into a
// well-formed store, so that the values themselves get explored.
#include "engine/core/Text.h"
#include "engine/store/PlayerPrefs.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "tests/fuzz/FuzzTarget.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace {
namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path dir = [] {
        // Memory-backed where there is such a folder: every save syncs, and disks sync slowly.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "brumblet-fuzz-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        return fs::path(pattern);
    }();
    return dir;
}

void Check(bool sound) {
    if (!sound) __builtin_trap();
}

using Rows = std::map<std::string, std::int64_t>;

// The progress as the game holds it.
std::array<int, 6> Progress() {
    return {PlayerData::scores,    PlayerData::playerLevel, PlayerData::highestLevel,
            PlayerData::maxHealth, PlayerData::maxEnegry,   PlayerData::maxHunger};
}

bool IsGameKey(std::string_view key) {
    for (std::string_view k : {"GoldCurrent", "PlayerLevel", "HigestLevel", "MaxHealth", "MaxEnegry", "MaxHunger"})
        if (key == k) return true;
    return false;
}

// Puts the rows into a well-formed store; the last of two rows with one key wins. Hands back the
// rows that were put in.
Rows WriteRows(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_exec(db,
                 "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
                 "PRAGMA application_id=1114787138; PRAGMA user_version=1;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs VALUES(?1, ?2)", -1, &put, nullptr);
    std::size_t at = 0;
    while (put && at < size) {
        std::size_t n = data[at++];
        if (at + n + 8 > size) break;
        std::int64_t value;
        std::memcpy(&value, data + at + n, 8);
        sqlite3_bind_text(put, 1, reinterpret_cast<const char*>(data + at), int(n), SQLITE_TRANSIENT);
        sqlite3_bind_int64(put, 2, value);
        if (sqlite3_step(put) == SQLITE_DONE) rows[std::string(reinterpret_cast<const char*>(data + at), n)] = value;
        sqlite3_reset(put);
        at += n + 8;
    }
    sqlite3_finalize(put);
    sqlite3_close(db);
    return rows;
}
}  // namespace

BRUMBLET_FUZZ_TARGET(store) {
    if (size == 0) return;
    const fs::path& dir = Folder();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    const fs::path file = dir / "progress.db";
    Rows rows;
    if (data[0] % 2 == 0)
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), long(size - 1));
    else
        rows = WriteRows(file, data + 1, size - 1);

    engine::PlayerPrefs::ResetForTests();
    engine::PlayerPrefs::Open(dir);
    {
        PlayerData progress;
        PlayerData::instance = &progress;
        progress.LoadData();
        PlayerData::missionLevel = 0;
        Control::AddScore(1);
        Control::AddScore(PlayerData::kMaxGold);
        PlayerData::instance = nullptr;
    }
    const std::array<int, 6> had = Progress();
    const bool saved = engine::PlayerPrefs::IsOpen();
    engine::PlayerPrefs::Close();

    // The next start: a store that was saved to holds what the game had.
    engine::PlayerPrefs::ResetForTests();
    if (saved && engine::PlayerPrefs::Open(dir)) {
        PlayerData again;
        again.LoadData();
        Check(Progress() == had);
        for (const auto& [key, value] : rows) {
            // Rows the game could not read are kept elsewhere; the game's own keys it wrote itself.
            if (IsGameKey(key) || value < INT_MIN || value > INT_MAX || !engine::IsValidUtf8(key)) continue;
            Check(engine::PlayerPrefs::GetInt(key, value == 0 ? 1 : 0) == int(value));
        }
        engine::PlayerPrefs::Close();
    }
    engine::PlayerPrefs::ResetForTests();
}
