#include "engine/store/PrefsFile.h"

#include "engine/core/Text.h"
#include "engine/store/Persist.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace engine::store {
namespace {

// Marks the file as ours, so a database of some other program is never mistaken for saved progress.
constexpr int kApplicationId = 0x42724D42;  // "BrMB"
constexpr int kFormatVersion = 1;
// Another copy of the game may hold the write lock for the few milliseconds of its commit.
constexpr int kBusyTimeoutMs = 500;
#ifdef __EMSCRIPTEN__
// A browser's files live in memory and reach IndexedDB as whole files, copied between two frames.
// With the journal deleted at every commit, the store is one file that always holds a whole
// commit; a log beside it could be copied out of step with the file it belongs to (and WAL's
// shared memory does not exist there).
constexpr const char* kJournalMode = "PRAGMA journal_mode=DELETE";
#else
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";
// Every save appends a page or two to the log; SQLite's own checkpoint waits for a thousand. Copied
// back after a few dozen kilobytes and cut to this size when it starts over, the log stays small,
// and on a full disk the next save reuses its space instead of needing more.
constexpr int kCheckpointPages = 8;
constexpr int kLogBytesKept = 64 * 1024;
#endif

// Codes that say the file itself is unusable, as opposed to the disk, a lock or memory right now.
bool IsBadFile(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
        case SQLITE_RANGE:
        // Our statements are fixed, so a plain error means the file holds something they cannot read.
        case SQLITE_ERROR: return true;
        default: return false;
    }
}

// Runs a statement and hands back the first column of its first row as text (empty without rows).
int Scalar(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    out.clear();
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        if (const unsigned char* text = sqlite3_column_text(stmt, 0))
            out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

std::string Column(sqlite3_stmt* stmt, int col) {
    const void* bytes = sqlite3_column_blob(stmt, col);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(stmt, col)))
                 : std::string();
}

// SQLite would open and then damage a file that only pretends to be a database (it deletes a -wal
// beside it), so a file that does not even start like one never reaches it. Empty is a new store.
bool HasDatabaseHeader(const std::filesystem::path& file, std::string& reason) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its terminating NUL: 16 bytes
    char head[sizeof kMagic] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return true;  // not for us to judge; SQLite reports why it cannot open it
    in.read(head, sizeof head);
    if (in.gcount() == 0 && in.eof()) return true;
    if (in.gcount() == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0) return true;
    reason = "file is not a database";
    return false;
}

// A path as the path part of a file: URI, with the characters URIs reserve escaped.
std::string UriPath(const std::filesystem::path& file) {
    std::string out;
    for (unsigned char ch : std::filesystem::absolute(file).string()) {
        if (std::isalnum(ch) || std::strchr("/-._~", ch))
            out += char(ch);
        else
            out += fmt::format("%{:02X}", ch);
    }
    return out;
}

}  // namespace

PrefsFile::~PrefsFile() {
    Close();
    ForgetUnreadable();
}

void PrefsFile::ForgetUnreadable() {
    unreadable_.clear();
    unreadableKeys_.clear();
    for (sqlite3_value* v : unreadableRows_) sqlite3_value_free(v);
    unreadableRows_.clear();
}

bool PrefsFile::DropUnreadable(std::string& reason) {
    if (unreadableRows_.empty()) return true;
    if (!db_) {
        reason = "the file is not open";
        return false;
    }
    sqlite3_stmt* drop = nullptr;
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key IS ?1", -1, &drop, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < unreadableRows_.size(); ++i)
        ok = sqlite3_bind_value(drop, 1, unreadableRows_[i]) == SQLITE_OK && Step(drop);
    sqlite3_finalize(drop);
    if (ok) ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        reason = sqlite3_errmsg(db_);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return ok;
}

void PrefsFile::Close() {
    for (sqlite3_stmt** stmt : {&upsert_, &erase_, &eraseAll_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

OpenStatus PrefsFile::Fail(int rc, std::string& reason) {
    lastError_ = rc;
    reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return IsBadFile(rc) ? OpenStatus::Bad : OpenStatus::Unavailable;
}

int PrefsFile::Connect(const std::string& file, int flags) {
    Close();
    // No CREATE flag: the caller creates the file itself, with the mode it must have.
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    return rc;
}

OpenStatus PrefsFile::Open(const std::filesystem::path& file, Values& values, std::string& reason) {
    values.clear();
    ForgetUnreadable();
    lastError_ = 0;
    if (!HasDatabaseHeader(file, reason)) return OpenStatus::Bad;

    // The checks run on a read-only connection: a connection that may write checkpoints and deletes
    // the -wal when it closes, even after failing to read the file, and a bad file must be kept whole.
    bool fresh = false;
    int rc = Connect(file.string(), SQLITE_OPEN_READONLY);
    OpenStatus status = rc == SQLITE_OK ? Check(values, fresh, reason) : Fail(rc, reason);
    if (status == OpenStatus::Unavailable && (lastError_ & 0xff) == SQLITE_READONLY) {
        // A commit cut short in rollback mode left a hot journal, which only a writer may roll back.
        // Rolling back deletes the journal, so it keeps a second name until the file proves good.
        const std::string journal = file.string() + "-journal";
        const std::string spare = journal + "-spare";
        ::unlink(spare.c_str());
        const bool linked = ::link(journal.c_str(), spare.c_str()) == 0;
        values.clear();
        rc = Connect(file.string(), SQLITE_OPEN_READWRITE);
        status = rc == SQLITE_OK ? Check(values, fresh, reason) : Fail(rc, reason);
        if (status == OpenStatus::Bad) Close();
        if (linked && (status != OpenStatus::Bad || ::rename(spare.c_str(), journal.c_str()) != 0))
            ::unlink(spare.c_str());
    }
    if (status == OpenStatus::Ok && sqlite3_db_readonly(db_, "main") == 1) {
        // The file is ours: now a connection that writes.
        rc = Connect(file.string(), SQLITE_OPEN_READWRITE);
        if (rc != SQLITE_OK) status = Fail(rc, reason);
    }
    if (status == OpenStatus::Ok) {
        // SQLite falls back to reading when the file's mode forbids writing.
        status = sqlite3_db_readonly(db_, "main") == 1 ? OpenStatus::ReadOnly : Prepare(fresh, reason);
    }
    if (status != OpenStatus::Ok) Close();
    if (status == OpenStatus::Unavailable) {
        // A folder that cannot be written keeps SQLite from setting up its shared memory, so even a
        // reader fails. What the file holds can still be read as it stands on disk.
        values.clear();
        std::string snapshotReason;
        const std::string uri = "file:" + UriPath(file) + "?immutable=1";
        if (Connect(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI) == SQLITE_OK &&
            Check(values, fresh, snapshotReason) == OpenStatus::Ok && !fresh)
            status = OpenStatus::ReadOnly;
        Close();
    }
    if (status == OpenStatus::Bad || status == OpenStatus::Unavailable) {
        values.clear();
        ForgetUnreadable();
    }
    return status;
}

OpenStatus PrefsFile::Check(Values& values, bool& fresh, std::string& reason) {
    ForgetUnreadable();
    std::string text;
    // Reads every page, so a truncated or damaged file is caught now and not halfway through a game.
    // The full check, since the quick one misses keys out of order, which hide values from lookups.
    if (int rc = Scalar(db_, "PRAGMA integrity_check(1)", text); rc != SQLITE_OK) return Fail(rc, reason);
    if (text != "ok") {
        reason = fmt::format("it fails the integrity check: {}", text);
        return OpenStatus::Bad;
    }
    if (int rc = Scalar(db_, "SELECT count(*) FROM sqlite_master", text); rc != SQLITE_OK) return Fail(rc, reason);
    fresh = text == "0";
    if (fresh) return OpenStatus::Ok;

    if (int rc = Scalar(db_, "PRAGMA application_id", text); rc != SQLITE_OK) return Fail(rc, reason);
    if (text != std::to_string(kApplicationId)) {
        reason = "it is a database of some other program";
        return OpenStatus::Bad;
    }
    const char* layout =
        "SELECT group_concat(name || ' ' || type || ' ' || pk || ' ' || \"notnull\", ', ') "
        "FROM (SELECT * FROM pragma_table_info('prefs') ORDER BY cid)";
    if (int rc = Scalar(db_, layout, text); rc != SQLITE_OK) return Fail(rc, reason);
    if (text != "key TEXT 1 1, value INTEGER 0 1") {
        reason = "its table of values does not have the expected layout";
        return OpenStatus::Bad;
    }

    sqlite3_stmt* read = nullptr;
    if (int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs", -1, &read, nullptr); rc != SQLITE_OK)
        return Fail(rc, reason);
    // A row that cannot be read is left out, and said; every other value is still the player's.
    int rc = SQLITE_DONE;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        // Types first: reading a column as bytes or as a number may convert it.
        const bool textKey = sqlite3_column_type(read, 0) == SQLITE_TEXT;
        const bool intValue = sqlite3_column_type(read, 1) == SQLITE_INTEGER;
        std::string key = Column(read, 0);
        const sqlite3_int64 v = sqlite3_column_int64(read, 1);
        const size_t before = unreadable_.size();
        if (!textKey) {
            unreadable_.push_back(fmt::format("a key that is not text ({})", Printable(key)));
        } else if (!intValue || v < INT_MIN || v > INT_MAX) {
            unreadable_.push_back(fmt::format("the value of \"{}\" is not a 32-bit integer", Printable(key)));
            if (IsValidUtf8(key)) unreadableKeys_.insert(std::move(key));
        } else if (!IsValidUtf8(key)) {
            unreadable_.push_back(fmt::format("the key \"{}\" is not UTF-8 text", Printable(key)));
        } else {
            values.emplace(std::move(key), static_cast<int>(v));
        }
        if (unreadable_.size() != before) unreadableRows_.push_back(sqlite3_value_dup(sqlite3_column_value(read, 0)));
    }
    sqlite3_finalize(read);
    return rc == SQLITE_DONE ? OpenStatus::Ok : Fail(rc, reason);
}

OpenStatus PrefsFile::Prepare(bool fresh, std::string& reason) {
    std::string text;
    // WAL with synchronous=FULL (the desktop): a commit is one append and one fsync of the log, and a
    // commit cut short is never replayed, so a flush survives a kill or a power cut whole or is not seen
    // at all. The game flushes on every change of gold, and one fsync a commit is what a phone can afford.
    if (int rc = Scalar(db_, kJournalMode, text); rc != SQLITE_OK) return Fail(rc, reason);
    if (int rc = Scalar(db_, "PRAGMA synchronous=FULL", text); rc != SQLITE_OK) return Fail(rc, reason);
#ifndef __EMSCRIPTEN__
    const std::string checkpoints = fmt::format("PRAGMA wal_autocheckpoint={}", kCheckpointPages);
    if (int rc = Scalar(db_, checkpoints.c_str(), text); rc != SQLITE_OK) return Fail(rc, reason);
    const std::string limit = fmt::format("PRAGMA journal_size_limit={}", kLogBytesKept);
    if (int rc = Scalar(db_, limit.c_str(), text); rc != SQLITE_OK) return Fail(rc, reason);
#endif
    if (fresh) {
        const std::string create = fmt::format(
            "BEGIN IMMEDIATE;"
            "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
            "PRAGMA application_id={};"
            "PRAGMA user_version={};"
            "COMMIT;",
            kApplicationId, kFormatVersion);
        if (int rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            OpenStatus status = Fail(rc, reason);
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return status;
        }
    }
    const char* sql[] = {
        "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        "DELETE FROM prefs WHERE key = ?1",
        "DELETE FROM prefs",
    };
    sqlite3_stmt** targets[] = {&upsert_, &erase_, &eraseAll_};
    for (int i = 0; i < 3; ++i) {
        int rc = sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr);
        if (rc != SQLITE_OK) return Fail(rc, reason);
    }
    return OpenStatus::Ok;
}

bool PrefsFile::Step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

bool PrefsFile::Write(const Changes& changes, std::string& reason) {
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok && changes.deleteAll) ok = Step(eraseAll_);
    for (auto it = changes.keys.begin(); ok && it != changes.keys.end(); ++it) {
        // Keys are bound, never spliced into SQL, so any text is a key.
        sqlite3_stmt* stmt = it->second ? upsert_ : erase_;
        ok = sqlite3_bind_text64(stmt, 1, it->first.data(), it->first.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
        if (ok && it->second) ok = sqlite3_bind_int(stmt, 2, *it->second) == SQLITE_OK;
        ok = ok && Step(stmt);
    }
    if (ok) ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        reason = sqlite3_errmsg(db_);
        lastError_ = sqlite3_extended_errcode(db_);
    }
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

bool PrefsFile::Commit(const Changes& changes, std::string& reason) {
    if (!db_) {
        reason = "the file is not open";
        return false;
    }
    bool ok = Write(changes, reason);
#ifndef __EMSCRIPTEN__
    // On a full disk the log cannot grow: once it is all copied back, the save is written again
    // from the log's start, in space the log already has.
    if (!ok && ((lastError_ & 0xff) == SQLITE_FULL || (lastError_ & 0xff) == SQLITE_IOERR)) {
        int logged = -1, copied = -2;
        if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) == SQLITE_OK &&
            logged == copied)
            ok = Write(changes, reason);
    }
#endif
    if (ok) PersistFiles();
    lastCommitDamaged_ = false;
    if (!ok) {
        const int code = lastError_ & 0xff;
        lastCommitDamaged_ = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    }
    return ok;
}

}  // namespace engine::store
