// The runners of a game built on the engine: headless, windowed, validation, and the command line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/BuildSettings.h"
#include "engine/input/Input.h"

namespace engine {

struct RunOptions {
    bool headless = false;
    int frames = -1;         // -1: until the window closes
    double dt = 1.0 / 60.0;  // real seconds a headless frame stands for
    bool fixedDt = false;    // --dt was given: a window's frames also stand for dt, not the clock
    uint64_t seed = 0;
    std::string scene;                       // empty: the game's first scene
    std::map<std::string, int> gameOptions;  // the game's own options that were given, by name
    std::string saveDir;
    std::string configDir;  // the player's settings; empty: the game's default place
    std::string cacheDir;   // built navigation meshes; empty: the game's default place; "none": none
    std::string inputFile;
    std::string dumpState;
    std::string dataDir;
    std::string screenshot;
    std::string record;
    bool debug = false;              // the game's debug overlays
    int width = 1280, height = 720;  // the window's (or a headless screen's) size in pixels
    bool autoplay = false;
};

// A player that takes the controls: it wraps the input source (the window's, or none) and may
// end a headless run early, once it has nothing left to play.
class Autopilot : public InputSource {
public:
    virtual bool finished() const = 0;
    // The run ends (frames used up or finished): report what was being played.
    virtual void End() = 0;
};

// A whole-number option of the game's own on the command line (`--NAME N`, N from min to max).
struct GameOption {
    std::string name;
    std::string help;
    int min = 0, max = 0;
};

// What a game tells the runtime about itself before anything runs; the executable hands it over.
struct GameDescription {
    std::string title = "Game";            // the window's title
    std::string description;               // the first line of --help
    std::string saveFolder = "game";       // the saved progress's folder under $XDG_DATA_HOME
    std::string configFolder = "game";     // the player's settings' folder under $XDG_CONFIG_HOME
    std::string firstScene = "main";       // the scene a run starts in without --scene
    std::string userAgent = "engine/1.0";  // what web fetches call themselves
    std::string openerVariable;            // environment variable naming the address opener, if any
    // The full-screen house advertisement and the banner of the local ads provider.
    std::string houseAdTitle, houseAdLine, houseAdRewardedLine, houseAdBanner;
    std::vector<GameOption> options;
    // The blocks of data/settings.json, in the order they are checked; the engine's modules offer
    // theirs (AdsSettings, AppSettings, StoreSettings) and the game may add its own.
    SettingsSections settings;
    // What the game does with the run's options once the runtime is ready and before the first
    // scene loads (the mission to start in, for one).
    void (*start)(const RunOptions& options) = nullptr;
};

namespace App {
// The game being run; the default description until the executable sets one.
void SetGame(GameDescription game);
const GameDescription& Game();
// The scene a run starts in: --scene, else the game's first scene.
std::string SceneToStart(const RunOptions& options);
// Parses the command line and runs the game; returns the process's exit code.
int Main(int argc, char** argv, GameDescription game);
// Sets up a run the same way for every runner, so that runs are comparable: the world, the data
// folder, the seed, the build settings (false when they are invalid), input (the window's, a
// script, and a recording of either), the engine modules, sound and the saved progress.
bool Prepare(const RunOptions& options, std::unique_ptr<InputSource> windowInput, bool sound);
// Ends a run: tears the world down, writes a recording, flushes the saved progress.
void Finish();
// Makes the player behind `--autoplay`; the executable sets it before Main.
using AutopilotFactory = std::unique_ptr<Autopilot> (*)(const RunOptions& options, std::unique_ptr<InputSource> person);
void SetAutopilot(AutopilotFactory factory);
// Runs frames with no window and no sound, then prints the summary line.
int RunHeadless(const RunOptions& options);
// Prints every problem of a scene or template file; 0 when it is sound, 1 when not.
int Validate(const std::string& file);
}  // namespace App

}  // namespace engine
