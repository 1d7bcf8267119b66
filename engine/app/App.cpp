#include "engine/app/App.h"

#include "engine/core/Engine.h"
#include "engine/core/JsonFile.h"
#include "engine/core/SceneLoader.h"
#include "engine/app/HouseAd.h"
#include "engine/app/Windowed.h"
#include "engine/input/Input.h"
#include "engine/input/Recorder.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/ads/Ads.h"
#include "engine/audio/Audio.h"
#include "engine/core/BuildSettings.h"
#include "engine/net/Http.h"
#include "engine/net/Url.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/nav/Nav.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>

namespace engine {

namespace {
// Web transfers, address openers and the ads provider deliver their results between frames.
class ServicesModule final : public EngineModule {
public:
    ServicesModule() : EngineModule(ModuleOrder::Services) {}
    // The mute follows the focus and should be its opposite. Equal values mean it is out of step:
    // muted with focus is switched on again, audible without focus is silenced. In the other cases
    // the audio isn't touched.
    void PollInput() override {
        Http::Poll();
        Application::PollOpeners();
        Ads::Poll(Time::realtimeSinceStartup());
        // A window the player looked away from is silent until they come back.
        if (Audio::muted() == Input::hasFocus()) Audio::muted(!Input::hasFocus());
    }
    // The same object on each call, which lets Finish remove exactly what Prepare added.
    static ServicesModule& Instance() {
        static ServicesModule m;
        return m;
    }
};

}  // namespace

namespace {
// Built on first use, so it doesn't depend on the order in which other statics are initialised.
GameDescription& TheGame() {
    static GameDescription game;
    return game;
}
}  // namespace
// Must come before Prepare and before the options are declared, since both read the description. A
// reference from Game() stays valid but shows the new contents.
void App::SetGame(GameDescription game) { TheGame() = std::move(game); }
const GameDescription& App::Game() { return TheGame(); }
std::string App::SceneToStart(const RunOptions& o) { return o.scene.empty() ? Game().firstScene : o.scene; }

namespace {
// Null means the build has no autoplayer, and Prepare then refuses --autoplay.
App::AutopilotFactory g_autopilotFactory = nullptr;
// A plain pointer beside the owner, so it has to be cleared before the input source is dropped.
Autopilot* g_autopilot = nullptr;  // owned by the input facade while the run lasts
}  // namespace
// The factory stays set between runs; call this before Prepare.
void App::SetAutopilot(AutopilotFactory factory) { g_autopilotFactory = factory; }

namespace {
// Built navigation meshes are kept with the user's caches, never beside the (possibly read-only,
// installed) data they come from.
std::filesystem::path CacheDir(const RunOptions& o) {
    // Tried in order: the word "none", the folder given, XDG_CACHE_HOME, then HOME. The word is
    // reserved, so a folder of that name has to be written "./none".
    if (o.cacheDir == "none") return {};
    if (!o.cacheDir.empty()) return o.cacheDir;
    // The first character must be a slash, which passes over an empty variable and a relative
    // path; the latter would depend on the current directory. With /tmp/c and a save folder "demo"
    // the result is /tmp/c/demo.
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && c[0] == '/')
        return std::filesystem::path(c) / App::Game().saveFolder;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        return std::filesystem::path(h) / ".cache" / App::Game().saveFolder;
    // No usable folder gives the same empty path as "none".
    return {};
}
}  // namespace

// Sets up one run; the caller then loads a scene and must call Finish. It returns false for bad
// settings, an unreadable input script or a missing autoplayer. Those checks stand before the
// modules are added and the audio is started, so a caller can leave after a failure without
// Finish.
bool App::Prepare(const RunOptions& o, std::unique_ptr<InputSource> windowInput, bool sound) {
    World::Reset();
    Registry::ResetClassState();
    // Comes first because the layer names and the build settings are read from this folder.
    if (!o.dataDir.empty()) Data::SetDir(o.dataDir);
    LayerMask::LoadNames(Data::Dir() / "layers.json");
    // The same seed goes to the simulated ads below, so both repeat from run to run.
    Random::InitState(o.seed);
    // Half a configuration is worse than none: the game refuses to start on bad settings.
    std::vector<std::string> settingsErrors;
    auto settings = LoadBuildSettings((Data::Dir() / "settings.json").string(), Game().settings, settingsErrors);
    if (!settings) {
        for (auto& e : settingsErrors) Log::Error("{}", e);
        Log::Error("the game cannot start without valid build settings");
        return false;
    }
    Application::Configure(*settings);
    Application::SetOpenerVariable(Game().openerVariable);
    Http::SetUserAgent(Game().userAgent);
    Ads::Reset();
    Ads::Configure(settings->Get<AdsSettings>().simulation, o.seed);
    // Moves the settings away, so whatever needs them has to read them above this line.
    SetCurrentBuildSettings(std::move(*settings));
    // The input source is built in layers. It starts as the window's input, which is null in a
    // headless run; a script replaces it, the autopilot takes over what is there, and a recorder
    // goes around the result.
    std::unique_ptr<InputSource> source = std::move(windowInput);
    if (!o.inputFile.empty()) {
        std::vector<std::string> errors;
        auto script = ScriptedInput::Load(o.inputFile, errors);
        if (!script) {
            for (auto& e : errors) Log::Error("{}", e);
            Log::Error("input script '{}' was not loaded", o.inputFile);
            return false;
        }
        source = std::move(script);
    }
    g_autopilot = nullptr;
    if (o.autoplay) {
        if (!g_autopilotFactory) {
            Log::Error("--autoplay: this build has no autoplayer");
            return false;
        }
        auto pilot = g_autopilotFactory(o, std::move(source));
        // Taken before the next line moves the ownership into source.
        g_autopilot = pilot.get();
        source = std::move(pilot);
    }
    // Wrapped last, so the recorder stands between the game and whatever supplies the input,
    // autopilot included.
    if (!o.record.empty()) source = std::make_unique<Recorder>(std::move(source), o.record);
    Input::SetSource(std::move(source));
    World::AddModule(&InputModule::Instance());
    World::AddModule(&ServicesModule::Instance());
    // A player closes a shown advertisement; without one (headless, screenshots) it closes by
    // itself after its display time. It draws before the renderer ends the frame.
    Ads::SetAutoClose(!sound);
    HouseAdModule::Instance().SetTexts(
        {Game().houseAdTitle, Game().houseAdLine, Game().houseAdRewardedLine, Game().houseAdBanner});
    World::AddModule(&HouseAdModule::Instance());
    World::AddModule(&render::Module());
    // Sounds are made on the other cores while the scene loads (or while LoadAll waits for them).
    AudioClips::Prefetch();
    // Without sound, the recording device keeps what would have played.
    Audio::Init(sound ? AudioBackend::OpenAL : AudioBackend::Recording);
    if (sound) AudioClips::LoadAll();
    // Opened before the game's start hook and the first scene, so both find the saved progress.
    PlayerPrefs::Open(o.saveDir.empty() ? PlayerPrefs::DefaultSaveDir(Game().saveFolder)
                                        : std::filesystem::path(o.saveDir));
    NavMesh::SetCacheDir(CacheDir(o));
    // The hook runs last, with settings, input, sound and saves in place.
    if (Game().start) Game().start(o);
    return true;
}

// Undoes Prepare. The world is emptied first, while input, saves and sound still exist for
// whatever its objects do on the way out.
void App::Finish() {
    // The autopilot belongs to the input source that is dropped below, so it is ended and
    // forgotten before that. RunHeadless has ended it once already, so End has to stand a second
    // call.
    if (g_autopilot) g_autopilot->End();
    g_autopilot = nullptr;
    World::Reset();
    // The modules only a run has; the common ones stay for whoever runs next in this process.
    World::RemoveModule(&ServicesModule::Instance());
    World::RemoveModule(&HouseAdModule::Instance());
    // Dropping the source writes a recording.
    Input::SetSource(nullptr);
    // Quitting flushes the saved progress.
    PlayerPrefs::Close();
    Audio::Shutdown();
    // Counterpart of the Prefetch in Prepare, which also starts in runs without sound.
    AudioClips::EndPrefetch();
    Http::Shutdown();
}

int App::RunHeadless(const RunOptions& o) {
    if (o.frames < 0) {
        Log::Error("--headless needs --frames N");
        return 2;
    }
    if (!(o.dt > 0) || !std::isfinite(o.dt)) {
        Log::Error("--dt must be a positive number of seconds");
        return 2;
    }
    // Below this, frames come and go while game time stands all but still.
    constexpr double kMinDt = 0.0001;
    if (o.dt < kMinDt) {
        Log::Error("--dt {} is too small: a frame stands for at least {} s", o.dt, kMinDt);
        return 2;
    }
    if (o.dt > double(Time::maximumDeltaTime))
        Log::Warning("--dt {} is longer than a frame may be: each frame advances the game by {:.4f} s", o.dt,
                     double(Time::maximumDeltaTime));
    if (!Prepare(o, nullptr, false)) return 1;
    render::SetDrawableSize(o.width, o.height);
    if (!World::LoadSceneNow(SceneToStart(o))) {
        Finish();
        return 1;
    }
    for (int i = 0; i < o.frames && !(g_autopilot && g_autopilot->finished()); ++i) World::Frame(o.dt);
    if (g_autopilot) g_autopilot->End();
    std::printf("summary frames=%d time=%.3f objects=%zu hash=%016llx\n", Time::frameCount(), double(Time::time()),
                World::ObjectCount(), static_cast<unsigned long long>(World::StateHash()));
    std::fflush(stdout);
    int rc = 0;
    if (!o.dumpState.empty()) {
        std::ofstream out(o.dumpState);
        // As the hash: a stray byte in a field is written as U+FFFD, never thrown on.
        out << World::DumpState().dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        if (!out) {
            Log::Error("state could not be written to '{}'", o.dumpState);
            rc = 1;
        }
    }
    Finish();
    return rc;
}

namespace {
// The blocks of a scene's "settings", each checked by the module that reads it; prints one line
// per problem, as the loader's own.
bool CheckSceneSettings(const std::string& file) {
    // Read problems are dropped and the file passes here, because Validate has run the loader on
    // the same file and prints its errors.
    std::vector<std::string> ignored;
    auto j = ReadJsonFile(file, ignored);
    if (!j || !j->is_object() || !j->contains("settings") || !(*j)["settings"].is_object()) return true;
    bool ok = true;
    // Passed to the modules' checks. They give the pointer relative to "settings", so "/fog" is
    // printed as "/settings/fog".
    auto report = [&](const std::string& pointer, const std::string& what, const std::string&) {
        std::printf("%s: /settings%s: %s\n", file.c_str(), pointer.c_str(), what.c_str());
        ok = false;
    };
    const Json& settings = (*j)["settings"];
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (it.key() == "render")
            RenderSettings::Check(it.value(), report);
        else if (it.key() == "physics")
            Physics::CheckSceneSettings(it.value(), report);
        else if (it.key() == "navigation")
            NavMesh::CheckSceneSettings(it.value(), report);
        else
            report("/" + it.key(), "unknown settings block", "");
    }
    return ok;
}
}  // namespace

// Checks a file without starting the game, and returns 0 when it is fine and 1 when not. Prepare
// isn't run, so the data folder must have been set already, as Main does.
int App::Validate(const std::string& file) {
    // The build settings file has its own checks.
    if (std::filesystem::path(file).filename() == "settings.json") {
        std::vector<std::string> errors;
        bool ok = LoadBuildSettings(file, Game().settings, errors).has_value();
        for (auto& e : errors) std::printf("%s\n", e.c_str());
        return ok ? 0 : 1;
    }
    // Layer names must be known before the loader checks a scene that uses them.
    LayerMask::LoadNames(Data::Dir() / "layers.json");
    // Problems of templates it uses are logged as they load; capture them so they print once.
    LogCapture capture;
    Log::SetQuiet(true);
    SceneLoader loader;
    bool ok = loader.Validate(file);
    Log::SetQuiet(false);
    // Keeps the lines shaped like "file: /pointer: problem" and leaves out other errors.
    for (auto& line : capture.Texts(LogLevel::Error))
        if (line.find(": /") != std::string::npos) std::printf("%s\n", line.c_str());
    for (auto& e : loader.errors()) std::printf("%s\n", e.c_str());
    // Called whatever the loader found, so problems of both kinds are printed in one go.
    if (!CheckSceneSettings(file)) ok = false;
    // Drops what the check left in the world.
    World::Reset();
    return ok ? 0 : 1;
}

int App::Main(int argc, char** argv, GameDescription game) {
    SetGame(std::move(game));
    CLI::App cli{Game().description};
    RunOptions o;
    std::string validate;
    cli.add_flag("--headless", o.headless, "Run without a window or sound (needs --frames)");
    cli.add_option("--frames", o.frames, "Number of frames to run")->check(CLI::NonNegativeNumber);
    auto* dtOption = cli.add_option("--dt", o.dt,
                                    "Real seconds per headless frame (default 1/60); in a window, every frame stands "
                                    "for this instead of the clock");
    cli.add_option("--seed", o.seed, "Seed of the random numbers (default 0)");
    cli.add_option(
        "--scene", o.scene,
        fmt::format("Scene to start in: a name in data/scenes or a file path (default {})", Game().firstScene));
    // The game's own options; std::map keeps the values where CLI11 writes them.
    std::map<std::string, int> gameValues;
    std::vector<std::pair<std::string, CLI::Option*>> gameOptions;
    for (const GameOption& g : Game().options)
        gameOptions.emplace_back(
            g.name, cli.add_option("--" + g.name, gameValues[g.name], g.help)->check(CLI::Range(g.min, g.max)));
    cli.add_option("--save-dir", o.saveDir,
                   fmt::format("Folder of the saved progress (default $XDG_DATA_HOME/{})", Game().saveFolder));
    cli.add_option("--config-dir", o.configDir,
                   fmt::format("Folder of the player's settings (default $XDG_CONFIG_HOME/{})", Game().configFolder));
    cli.add_option("--cache-dir", o.cacheDir,
                   fmt::format("Folder of the built navigation meshes (default $XDG_CACHE_HOME/{}; none: keep none)",
                               Game().saveFolder));
    cli.add_option("--input", o.inputFile, "Input script to play (JSON list of timed events)");
    cli.add_option("--dump-state", o.dumpState, "Write the final state as JSON to this file (headless)");
    cli.add_option("--data", o.dataDir, "Data folder to use");
    cli.add_option("--screenshot", o.screenshot, "Render --frames N frames in a window and save the last as PNG");
    cli.add_option("--record", o.record, "Write the input of a windowed game to this file as a script");
    cli.add_flag("--debug", o.debug, "Show the debug overlays (F3 toggles them in a window)");
    std::string size;
    cli.add_option("--size", size, "Window size in pixels, WIDTHxHEIGHT (default 1280x720)");
    cli.add_flag("--autoplay", o.autoplay, "The game plays itself through the player's controls (a demo in a window)");
    cli.add_option("--validate", validate, "Check a scene or template file and print every problem");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (!size.empty()) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 64 ||
            h < 64 || w > 8192 || h > 8192) {
            Log::Error("--size expects WIDTHxHEIGHT in pixels, 64 to 8192 each (for example 800x600)");
            return 2;
        }
        o.width = w, o.height = h;
    }
    for (auto& [name, option] : gameOptions)
        if (option->count() > 0) o.gameOptions[name] = gameValues[name];
    o.fixedDt = dtOption->count() > 0;
    if (!o.dataDir.empty()) Data::SetDir(o.dataDir);
    if (!validate.empty()) return Validate(validate);
    if (!o.screenshot.empty()) return RunScreenshot(o);
    if (o.headless) {
        if (!o.record.empty()) {
            Log::Error("--record records a game played in a window; it does nothing headless");
            return 2;
        }
        return RunHeadless(o);
    }
    return RunWindowed(o);
}

}  // namespace engine
