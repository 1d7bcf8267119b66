// The saved progress as the game reads it at start: a store file, opened, its values loaded into
// the progress fields, then a coin earned and the game closed.
//
// The first byte chooses the input's form: even, the rest is the store file's bytes as they are;
// odd, it is a list of rows (a length byte, that many key bytes, eight value bytes) put into a
// well-formed store, so that the values themselves get explored.
#include "engine/store/PlayerPrefs.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "tests/fuzz/FuzzTarget.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

void WriteRows(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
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
        sqlite3_step(put);
        sqlite3_reset(put);
        at += n + 8;
    }
    sqlite3_finalize(put);
    sqlite3_close(db);
}
}  // namespace

BRUMBLET_FUZZ_TARGET(store) {
    if (size == 0) return;
    const fs::path& dir = Folder();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    const fs::path file = dir / "progress.db";
    if (data[0] % 2 == 0)
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), long(size - 1));
    else
        WriteRows(file, data + 1, size - 1);

    engine::PlayerPrefs::ResetForTests();
    engine::PlayerPrefs::Open(dir);
    PlayerData progress;
    progress.LoadData();
    PlayerData::missionLevel = 0;
    Control::AddScore(1);
    Control::AddScore(PlayerData::kMaxGold);
    engine::PlayerPrefs::Close();
    engine::PlayerPrefs::ResetForTests();
}
