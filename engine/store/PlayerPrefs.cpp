#include "engine/store/PlayerPrefs.h"

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/store/Persist.h"
#include "engine/store/PrefsFile.h"
#include "engine/store/SaveFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace engine {
namespace fs = std::filesystem;

namespace {

static_assert(sizeof(int) == 4, "saved values are 32-bit integers");

constexpr const char* kFileName = "progress.db";

// The one store of the process: what the file holds, plus the changes not yet saved.
class Store {
public:
    // Runs when the game quits; quitting saves like Close().
    ~Store() { Close(); }

    std::optional<int> Find(std::string_view key) const {
        if (auto it = pending_.keys.find(key); it != pending_.keys.end()) return it->second;
        return Saved(key);
    }

    // A value, or nothing to delete the key.
    void Set(std::string_view key, std::optional<int> value) {
        auto it = pending_.keys.find(key);
        // A change back to what the file already holds is no change; saves of untouched keys stay free.
        if (Saved(key) == value) {
            if (it != pending_.keys.end()) pending_.keys.erase(it);
        } else if (it != pending_.keys.end()) {
            it->second = value;
        } else {
            pending_.keys.emplace(std::string(key), value);
        }
    }

    void DeleteAll() {
        pending_.keys.clear();
        pending_.deleteAll = true;
    }

    bool Save() {
        if (pending_.empty()) return true;
        if (!file_.IsOpen()) {
            // Kept pending while the file cannot be written, for the save that finds it writable.
            if (waiting_) return Reconnect();
            Fold();
            return true;
        }
        std::string reason;
        if (!file_.Commit(pending_, reason)) {
            if (file_.lastCommitDamaged()) return Salvage(reason);
            // The game saves on every change of gold; one line until saving works again.
            if (!failing_)
                Log::Warning("could not save progress to {} ({}); the changes are kept and saved later", path_.string(),
                             reason);
            failing_ = true;
            return false;
        }
        Fold();
        if (failing_) Log::Info("saved progress to {} again", path_.string());
        failing_ = false;
        return true;
    }

    bool Open(const fs::path& dir) {
        Close();
        committed_.clear();
        pending_ = {};
        path_ = dir / kFileName;
        waiting_ = false;
        kept_.clear();
        keptCopy_ = false;
        reported_.clear();

        std::string reason;
        if (!store::MakeSaveDir(dir, reason)) {
            Log::Error("cannot use the save folder {} ({}); progress will not be saved this session", dir.string(),
                       reason);
            return false;
        }
        const store::Entry entry = store::Inspect(path_, reason);
        if (entry == store::Entry::Unavailable) {
            Log::Error("cannot read {} ({}); progress will not be saved this session", path_.string(), reason);
            return false;
        }
        if (entry == store::Entry::Missing) {
            if (StartNew(reason)) return true;
            Log::Error("cannot create {} ({}); progress cannot be saved until it can", path_.string(), reason);
            waiting_ = true;
            return false;
        }
        if (entry == store::Entry::File) {
            store::TightenMode(path_);
            // Stores are made whole under another name, so an empty one is what a power cut leaves
            // of a file system's metadata; unless its log holds the values, nothing of it is left.
            if (store::IsEmptyStore(path_)) {
                return Recover("it is empty (0 bytes), as a write cut short by a crash or a power cut leaves it");
            }
            switch (file_.Open(path_, committed_, reason)) {
                case store::OpenStatus::Ok: SayUnreadable(); return true;
                case store::OpenStatus::ReadOnly:
                    SayUnreadable();
                    Log::Warning(
                        "{} cannot be written; the saved progress is read and played on, but changes "
                        "cannot be saved until it can",
                        path_.string());
                    waiting_ = true;
                    return false;
                case store::OpenStatus::Unavailable:
                    // Never move a file aside for a lock or a passing I/O error: it may be perfectly good.
                    Log::Error("cannot open {} ({}); progress will not be saved this session", path_.string(), reason);
                    return false;
                case store::OpenStatus::Bad: break;
            }
        }
        return Recover(reason);
    }

    int KeyCount() const {
        int n = 0;
        for (const auto& [key, value] : pending_.keys) n += value.has_value();
        if (!pending_.deleteAll)
            for (const auto& [key, value] : committed_) n += !pending_.keys.contains(key);
        return n;
    }

    // Keys a caller expected beside the others: one line and a kept copy, unless already said.
    void ReportMissing(std::span<const std::string_view> keys, std::string_view consequence) {
        std::string names;
        for (std::string_view key : keys) {
            if (file_.unreadableKeys().contains(key) || !reported_.insert(std::string(key)).second) continue;
            names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", Printable(key));
        }
        if (names.empty()) return;
        const std::string what = path_.empty() ? std::string("the saved progress") : path_.string();
        Log::Warning("{} is damaged: it holds saved values but none for {}; {}{}", what, names, KeepCopy(),
                     consequence);
    }

    void Close() {
        if (!file_.IsOpen() && waiting_ && !pending_.empty()) Reconnect();
        if (file_.IsOpen()) {
            std::string reason;
            if (!pending_.empty() && !file_.Commit(pending_, reason))
                Log::Error(
                    "could not save progress to {} before closing ({}); the latest changes are lost when "
                    "the game ends",
                    path_.string(), reason);
            file_.Close();
        }
        Fold();
        failing_ = false;
        waiting_ = false;
    }

    void Reset() {
        kept_.clear();
        keptCopy_ = false;
        reported_.clear();
        file_.Close();
        committed_.clear();
        pending_ = {};
        path_.clear();
        failing_ = false;
        waiting_ = false;
    }

    bool IsOpen() const { return file_.IsOpen(); }

private:
    // The value as of the last save (or the pending wipe).
    std::optional<int> Saved(std::string_view key) const {
        if (pending_.deleteAll) return std::nullopt;
        if (auto it = committed_.find(key); it != committed_.end()) return it->second;
        return std::nullopt;
    }

    void Fold() {
        if (pending_.deleteAll) committed_.clear();
        for (auto& [key, value] : pending_.keys) {
            if (value)
                committed_.insert_or_assign(key, *value);
            else
                committed_.erase(key);
        }
        pending_ = {};
    }

    // "kept a copy as X; " for a damaged file still in use, taken once per open file.
    std::string KeepCopy() {
        if (!file_.IsOpen() && !waiting_) return "";
        if (kept_.empty()) {
            std::string why;
            const auto copy = store::CopyAside(path_, why);
            keptCopy_ = copy.has_value();
            kept_ = copy ? fmt::format("kept a copy as {}; ", copy->string())
                         : fmt::format("no copy could be kept ({}); ", why);
        }
        return kept_;
    }

    void SayUnreadable() {
        const auto& rows = file_.unreadable();
        if (rows.empty()) return;
        std::string all;
        for (const auto& r : rows) all += (all.empty() ? "" : "; ") + r;
        const std::string kept = KeepCopy();
        Log::Warning("{} is damaged: {}; {}{} left out and everything else is kept", path_.string(), all, kept,
                     rows.size() == 1 ? "that value is" : "those values are");
        // Kept in the copy, the rows leave the file, so that the next start has nothing to say.
        std::string why;
        if (file_.IsOpen() && keptCopy_ && !file_.DropUnreadable(why))
            Log::Warning("{}: the rows that cannot be read could not be taken out ({})", path_.string(), why);
    }

    bool StartNew(std::string& reason) { return StartNew(committed_, reason); }
    bool StartNew(store::Values& into, std::string& reason) {
        auto make = [this](const fs::path& file, std::string& why) {
            store::Values none;
            const bool made = file_.Open(file, none, why) == store::OpenStatus::Ok;
            // Closing the only connection writes the new table into the file itself.
            file_.Close();
            return made;
        };
        if (!store::CreateStoreAtomically(path_, make, reason)) return false;
        if (file_.Open(path_, into, reason) == store::OpenStatus::Ok) return true;
        if (reason.empty()) reason = "it cannot be written";
        return false;
    }

    // While the file cannot be written: tries again, and writes what waits once it can.
    bool Reconnect() {
        const fs::path dir = path_.parent_path();
        std::error_code ec;
        const bool exists = fs::exists(path_, ec);
        // Cheap checks first: the game saves on every coin.
        if (::access(dir.empty() ? "." : dir.c_str(), W_OK) != 0) return false;
        if (exists && ::access(path_.c_str(), W_OK) != 0) return false;
        store::Values onDisk;
        std::string reason;
        if (exists) {
            if (file_.Open(path_, onDisk, reason) != store::OpenStatus::Ok) {
                file_.Close();
                return false;
            }
        } else if (!StartNew(onDisk, reason)) {
            file_.Close();
            return false;
        }
        if (!file_.Commit(pending_, reason)) {
            file_.Close();
            return false;
        }
        committed_ = std::move(onDisk);
        Fold();
        waiting_ = false;
        Log::Info("{} can be written again; progress is saved", path_.string());
        return true;
    }

    // The file turned out damaged while in use: keep it aside and carry on in a new one, with
    // everything the game holds.
    bool Salvage(const std::string& reason) {
        file_.Close();
        store::Changes all;
        all.deleteAll = true;
        Fold();
        for (auto& [key, value] : committed_) all.keys.emplace(key, value);
        std::string moveReason, startReason, commitReason;
        const std::optional<fs::path> kept = store::MoveAside(path_, moveReason);
        store::Values fresh;
        if (!kept) {
            Log::Error(
                "{} is damaged ({}) and could not be moved aside ({}); progress will not be saved this "
                "session",
                path_.string(), reason, moveReason);
            return false;
        }
        if (!StartNew(fresh, startReason) || !file_.Commit(all, commitReason)) {
            file_.Close();
            Log::Error(
                "{} is damaged ({}); kept it as {}, but cannot start a new store ({}); progress will not be "
                "saved this session",
                path_.string(), reason, kept->string(), startReason + commitReason);
            return false;
        }
        Log::Warning("{} turned out damaged ({}); kept it as {} and saved the progress in a new one", path_.string(),
                     reason, kept->string());
        return true;
    }

    // Keeps the unusable file under a new name and starts empty; the user's bytes are never deleted.
    bool Recover(const std::string& reason) {
        const std::string what = fmt::format("{} is not usable saved progress ({})", path_.string(), reason);
        std::string moveReason;
        const std::optional<fs::path> kept = store::MoveAside(path_, moveReason);
        if (!kept) {
            Log::Error("{} and could not be moved aside ({}); progress will not be saved this session", what,
                       moveReason);
            return false;
        }
        std::string startReason;
        if (!StartNew(startReason)) {
            Log::Error("{}; kept it as {}, but cannot start a new store ({}); progress will not be saved this session",
                       what, kept->string(), startReason);
            return false;
        }
        Log::Warning("{}; kept it as {} and started with empty progress", what, kept->string());
        return true;
    }

    store::Values committed_;
    store::Changes pending_;
    store::PrefsFile file_;
    fs::path path_;
    bool failing_ = false;
    bool waiting_ = false;  // the file was read or is new, but cannot be written yet
    std::string kept_;      // what the line about damage says of the copy kept of this file
    bool keptCopy_ = false;
    std::set<std::string, std::less<>> reported_;  // keys already said to be missing
};

Store& TheStore() {
    static Store store;
    return store;
}

// XDG asks that relative paths in its variables be ignored.
bool UsableBase(const char* value) { return value && value[0] == '/'; }

}  // namespace

fs::path PlayerPrefs::DefaultSaveDir(std::string_view folder) {
    if (const char* data = std::getenv("XDG_DATA_HOME"); UsableBase(data)) return fs::path(data) / folder;
    if (const char* home = std::getenv("HOME"); UsableBase(home)) return fs::path(home) / ".local/share" / folder;
    const std::string fallback = std::string(folder) + "-save";
    Log::Warning("neither XDG_DATA_HOME nor HOME names an absolute folder; saving progress in ./{}", fallback);
    return fs::path(".") / fallback;
}

bool PlayerPrefs::Open(const fs::path& saveDir) {
    const bool open = TheStore().Open(saveDir);
    // Opening may have made the folder and the file, or moved a bad one aside.
    store::PersistFiles();
    return open;
}
void PlayerPrefs::Close() { TheStore().Close(); }
bool PlayerPrefs::IsOpen() { return TheStore().IsOpen(); }

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) { return TheStore().Find(key).value_or(defaultValue); }
void PlayerPrefs::SetInt(std::string_view key, int value) { TheStore().Set(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return TheStore().Find(key).has_value(); }
void PlayerPrefs::DeleteKey(std::string_view key) { TheStore().Set(key, std::nullopt); }
void PlayerPrefs::DeleteAll() { TheStore().DeleteAll(); }
bool PlayerPrefs::Save() { return TheStore().Save(); }
int PlayerPrefs::KeyCount() { return TheStore().KeyCount(); }
void PlayerPrefs::ReportMissing(std::span<const std::string_view> keys, std::string_view consequence) {
    TheStore().ReportMissing(keys, consequence);
}

void PlayerPrefs::ResetForTests() { TheStore().Reset(); }

}  // namespace engine
