// The SQLite file behind the store: open and check it, read every value, commit a batch of changes.
// Internal to engine/store; the only place that sees SQLite.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace engine::store {

using Values = std::map<std::string, int, std::less<>>;

// What Save() has to write: an optional wipe, then writes (a value) and deletes (nothing) by key.
struct Changes {
    bool deleteAll = false;
    std::map<std::string, std::optional<int>, std::less<>> keys;

    bool empty() const { return !deleteAll && keys.empty(); }
};

enum class OpenStatus {
    Ok,          // open; values hold the file's contents
    ReadOnly,    // values read, but the file (or its folder) cannot be written; it is closed again
    Bad,         // the file is not a store this game can use; it is closed again
    Unavailable  // the file could not be reached right now (locked, I/O error); it is closed again
};

class PrefsFile {
public:
    PrefsFile() = default;
    ~PrefsFile();
    PrefsFile(const PrefsFile&) = delete;
    PrefsFile& operator=(const PrefsFile&) = delete;

    // Opens an existing file, checks it, creates the table in an empty one and reads every value.
    OpenStatus Open(const std::filesystem::path& file, Values& values, std::string& reason);
    // Applies the changes in one transaction: all of them reach the disk, or none and false.
    bool Commit(const Changes& changes, std::string& reason);
    // Deletes the rows the last Open left out (once they are kept elsewhere), in one transaction.
    bool DropUnreadable(std::string& reason);
    // Closes without writing anything.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // Whether the last failed Commit found the file itself damaged (not busy, full or unwritable).
    bool lastCommitDamaged() const { return lastCommitDamaged_; }
    // Rows the last Open skipped, each said in a few words, and the text keys among them.
    const std::vector<std::string>& unreadable() const { return unreadable_; }
    const std::set<std::string, std::less<>>& unreadableKeys() const { return unreadableKeys_; }

private:
    int Connect(const std::string& file, int flags);
    OpenStatus Check(Values& values, bool& fresh, std::string& reason);
    OpenStatus Prepare(bool fresh, std::string& reason);
    OpenStatus Fail(int rc, std::string& reason);
    void ForgetUnreadable();
    bool Step(sqlite3_stmt* stmt);
    // One transaction of the changes; false (rolled back, the code in lastError_) when it failed.
    bool Write(const Changes& changes, std::string& reason);

    sqlite3* db_ = nullptr;
    int lastError_ = 0;
    bool lastCommitDamaged_ = false;
    std::vector<std::string> unreadable_;
    std::vector<sqlite3_value*> unreadableRows_;  // their keys, as stored
    std::set<std::string, std::less<>> unreadableKeys_;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
};

}  // namespace engine::store
