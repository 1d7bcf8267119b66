// The `brumblet` executable's runners: headless, windowed, validation, and the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class InputSource;

struct RunOptions {
    bool headless = false;
    int frames = -1;          // -1: until the window closes
    double dt = 1.0 / 60.0;   // real seconds a headless frame stands for
    uint64_t seed = 0;
    std::string scene = "menu";
    std::optional<int> mission;
    std::string saveDir;
    std::string configDir;  // the player's settings; empty: the game's default place
    std::string inputFile;
    std::string dumpState;
    std::string dataDir;
    std::string screenshot;
    std::string record;
    bool debug = false;       // the game's debug overlays
    int width = 1280, height = 720;  // the window's (or a headless screen's) size in pixels
};

namespace App {
// Parses the command line and runs; returns the process's exit code.
int Main(int argc, char** argv);
// Sets up a run the same way for every runner, so that runs are comparable: the world, the data
// folder, the seed, the build settings (false when they are invalid), input (the window's, a
// script, and a recording of either), the engine modules, sound and the saved progress.
bool Prepare(const RunOptions& options, std::unique_ptr<InputSource> windowInput, bool sound);
// Ends a run: tears the world down, writes a recording, flushes the saved progress.
void Finish();
// What the game does with the run's options once the runtime is ready and before the first
// scene loads (the mission to start in, for one). The game sets it from a static initialiser.
using StartHook = void (*)(const RunOptions& options);
void SetStartHook(StartHook hook);
// Runs frames with no window and no sound, then prints the summary line.
int RunHeadless(const RunOptions& options);
// Prints every problem of a scene or template file; 0 when it is sound, 1 when not.
int Validate(const std::string& file);
}  // namespace App

}  // namespace engine
