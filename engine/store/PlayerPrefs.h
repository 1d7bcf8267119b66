// Saved progress: a flat map from text keys to 32-bit integers, kept in one SQLite file.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace engine {

// Changes wait in memory until Save(), which writes all of them at once or none; reads see them
// at once. Quitting the game saves like Close(). Until a store is open, everything lives in memory
// only. Main thread only.
class PlayerPrefs {
public:
    PlayerPrefs() = delete;

    // --- the save file
    // $XDG_DATA_HOME/FOLDER, else $HOME/.local/share/FOLDER, else ./FOLDER-save (with a warning).
    static std::filesystem::path DefaultSaveDir(std::string_view folder);
    // Flushes any open store, then loads saveDir/progress.db, creating both; false: in memory only.
    static bool Open(const std::filesystem::path& saveDir);
    // Flushes and closes the file; the values stay readable, in memory only.
    static void Close();
    // Whether changes are being saved to a file.
    static bool IsOpen();

    // --- values (keys are any UTF-8 text)
    // The value under key, or defaultValue when there is none.
    static int GetInt(std::string_view key, int defaultValue = 0);
    // Sets the value under key; saved by the next Save().
    static void SetInt(std::string_view key, int value);
    // Whether key has a value.
    static bool HasKey(std::string_view key);
    // Removes key and its value; saved by the next Save().
    static void DeleteKey(std::string_view key);
    // Removes every key; saved by the next Save(), together with the changes made after it.
    static void DeleteAll();
    // Writes every pending change in one transaction; false when the file refused (they stay pending).
    static bool Save();
    // How many keys have a value.
    static int KeyCount();

    // --- damage
    // Says once, in one warning, that a store holding other keys has none of these (keys already
    // said to be unreadable when the file was read are not named again), and keeps a copy of the
    // file aside; `consequence` ends the line ("they start from their defaults").
    static void ReportMissing(std::span<const std::string_view> keys, std::string_view consequence);

    // --- tests
    // Drops the file without flushing and forgets every value.
    static void ResetForTests();
};

}  // namespace engine
