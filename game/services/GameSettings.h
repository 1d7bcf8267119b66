#pragma once

#include "engine/app/UserSettings.h"

#include <filesystem>

// The player's settings of the game: volumes, the window and the picture. They live in their own
// file in the user's configuration folder, apart from the saved progress; they are read at start
// and written on every change.
class GameSettings {
public:
    // The settings file of a configuration folder, or of the user's own (empty folder).
    static std::filesystem::path FileIn(const std::filesystem::path& configDir);
    // Where changes are written; empty: they are applied but not kept (tests that do not ask).
    static std::filesystem::path file;

    // Reads `file` and applies it; a bad or missing file gives the defaults and one log line.
    static void Load();
    // Applies at once and writes `file`.
    static void Change(const engine::UserSettings& settings);
    // What is in force now; full screen as the window has it (F11 changes it too).
    static engine::UserSettings Current();
};
