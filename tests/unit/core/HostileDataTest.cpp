// Files made to break the program: numbers no double holds, nesting deep enough to end the stack,
// templates that contain themselves. Each is refused with its file and pointer, in process and
// by the executable, which ends with status 0 or 1 and never a signal.
#include "engine/app/UserSettings.h"
#include "engine/core/BuildSettings.h"
#include "engine/core/JsonFile.h"
#include "engine/core/SceneLoader.h"
#include "engine/input/Input.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

using namespace engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::RuntimeTest;

namespace {

// Repeats open depth times, then inside, then close as often, so Nested("[", "]", 2) gives [[1]].
// The table also uses it to spell the expected pointers, where one step such as /0 is repeated 63
// times.
std::string Nested(const std::string& open, const std::string& close, int depth, const std::string& inside = "1") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inside;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// One bad file and the complaint it must cause. The message leaves out the path because each test
// writes the file into its own folder and puts the path in front itself.
struct Hostile {
    const char* what;
    std::string text;
    std::string message;  // what follows "FILE: "
};

// Shared by the in-process readers and the executable, so both are held to the same wording. 1e999
// and -1e400 lie beyond the largest double, about 1.8e308. For the nested rows, the outer object
// is level 1 and the value of settings level 2, so /settings followed by 63 steps points at level
// 65, the first one over the limit of 64.
std::vector<Hostile> HostileTable() {
    return {
        {"number beyond a double in an object", R"({"objects": [], "settings": {"fog": 1e999}})",
         "/settings/fog: number out of range"},
        {"number beyond a double in a list", R"({"objects": [{"name": "A", "position": [0, -1e400, 0]}]})",
         "/objects/0/position/1: number out of range"},
        {"lists nested 200000 deep", "{\"objects\": [], \"settings\": " + Nested("[", "]", 200000) + "}",
         "/settings" + Nested("/0", "", 63, "") + ": nested deeper than 64 levels"},
        {"objects nested 200000 deep", "{\"objects\": [], \"settings\": " + Nested("{\"a\": ", "}", 200000) + "}",
         "/settings" + Nested("/a", "", 63, "") + ": nested deeper than 64 levels"},
    };
}

// WithParamInterface adds the table row to a fixture that is already a test class; TestWithParam
// would bring in a second ::testing::Test base.
class HostileFiles : public RuntimeTest, public ::testing::WithParamInterface<Hostile> {};

// The readers of outside JSON (plain, scenes, input scripts) each refuse the file in the same line.
void ExpectEveryJsonReaderRefuses(const std::filesystem::path& file, const std::string& expected) {
    // ElementsAre with one element also checks the count: a reader that reports the same fault
    // twice, or adds a follow-up error, fails here.
    std::vector<std::string> errors;
    EXPECT_FALSE(ReadJsonFile(file, errors));
    EXPECT_THAT(errors, ElementsAre(expected));

    SceneLoader loader;
    EXPECT_FALSE(loader.LoadScene(file.string()));
    EXPECT_THAT(loader.errors(), ElementsAre(expected));

    // The vector still holds the line from ReadJsonFile, and the check below accepts exactly one.
    errors.clear();
    EXPECT_EQ(ScriptedInput::Load(file, errors), nullptr);
    EXPECT_THAT(errors, ElementsAre(expected));
}

TEST_P(HostileFiles, AreRefusedWithFileAndPointerByEveryReader) {
    const Hostile& c = GetParam();
    auto file = WriteFile("hostile.json", c.text);
    const std::string expected = file.string() + ": " + c.message;

    ExpectEveryJsonReaderRefuses(file, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFiles, ::testing::ValuesIn(HostileTable()),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string n = info.param.what;
                             // GoogleTest wants plain identifiers as test names, so "number beyond
                             // a double in a list" becomes number_beyond_a_double_in_a_list. Two
                             // rows whose descriptions differ only in punctuation would end up
                             // with the same name, which GoogleTest rejects. The cast is there
                             // because isalnum is undefined for negative char values.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(HostileJson, AKeyGivenTwiceIsNamedAndSoundFilesStillRead) {
    std::vector<std::string> errors;
    // The pointer leads through the list index to the repeated key itself, /a/0/b, and not merely
    // to the object that holds it.
    EXPECT_FALSE(ParseJson(R"({"a": [{"b": 1, "b": 2}]})", "f.json", errors));
    EXPECT_THAT(errors, ElementsAre("f.json: /a/0/b: key given twice"));
    errors.clear();
    // Exactly at the limit is still a file.
    auto deep = ParseJson(Nested("[", "]", kMaxJsonDepth), "f.json", errors);
    EXPECT_TRUE(deep) << ::testing::PrintToString(errors);
    // One level more tips it over, which together with the parse above pins the limit from both
    // sides.
    EXPECT_FALSE(ParseJson(Nested("[", "]", kMaxJsonDepth + 1), "f.json", errors));
}

using RuntimeTestWithFiles = RuntimeTest;

// --- templates that contain themselves ---------------------------------------------------------

class TemplateCycles : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Template names are looked up below this folder: "Egg" is read from
        // data/resources/Egg.json.
        Data::SetDir(dir_ / "data");
        WriteFile("data/resources/Egg.json", R"({"object": {"name": "Egg", "children": [{"template": "Egg"}]}})");
        // Hen and Chick close the loop across two files, and Chick names Hen only inside a nested
        // child. Comparing a template with its direct children would miss it.
        WriteFile("data/resources/Hen.json", R"({"object": {"name": "Hen", "children": [{"template": "Chick"}]}})");
        WriteFile(
            "data/resources/Chick.json",
            R"({"object": {"name": "Chick", "children": [{"name": "Inside", "children": [{"template": "Hen"}]}]}})");
        // A template may still point at itself through a field: that is a reference, not a copy.
        WriteFile(
            "data/resources/Boomerang.json",
            R"({"object": {"name": "Boomerang", "components": [{"type": "Probe", "target": {"template": "Boomerang"}}]}})");
    }
};

TEST_F(TemplateCycles, ACopyOfItselfIsRefusedAndAReferenceToItselfIsNot) {
    EXPECT_EQ(Resources::Load("Egg"), nullptr);
    EXPECT_EQ(log_.Count("Egg.json: /object/children/0/template: template 'Egg' contains itself (Egg > Egg)"), 1);
    // Loading starts at Hen, but the error names Chick.json, the file whose entry closes the loop,
    // and the chain in brackets lists the templates in the order they were entered.
    EXPECT_EQ(Resources::Load("Hen"), nullptr);
    EXPECT_EQ(log_.Count("Chick.json: /object/children/0/children/0/template: template 'Hen' contains itself "
                         "(Hen > Chick > Hen)"),
              1);
    GameObject* boomerang = Resources::Load("Boomerang");
    ASSERT_NE(boomerang, nullptr);
    // The field must hold the loaded template itself. A second object with the same content would
    // mean the reference had been expanded into a copy.
    EXPECT_EQ(boomerang->GetComponent<testing_support::Probe>()->target.get(), boomerang);
}

// --- the executable -----------------------------------------------------------------------------

struct RunResult {
    int status;  // exit status, or -1 for a signal
    std::string output;
};

// Runs the executable through the shell and collects stdout and stderr together, so tests can
// match complaints from either stream. A timeout of 0 means no limit; otherwise the timeout
// command ends a run that takes too long and exits with 124, which none of the tests here expect.
RunResult Brumblet(const std::string& args, int timeoutSeconds = 0) {
    RunResult r{-1, ""};
    std::string cmd = (timeoutSeconds > 0 ? "timeout " + std::to_string(timeoutSeconds) + " " : std::string()) +
                      std::string(BRUMBLET_EXE) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) r.output += buf;
    // If popen failed, -1 is not a normal exit either, so the result keeps status -1 with no
    // output and the caller's status check fails.
    int status = p ? pclose(p) : -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST_F(TemplateCycles, ValidateRefusesHostileFilesWithStatusOne) {
    const std::string data = " --data " + (dir_ / "data").string();
    for (const Hostile& c : HostileTable()) {
        SCOPED_TRACE(c.what);
        auto file = WriteFile("hostile.json", c.text);
        RunResult r = Brumblet("--validate " + file.string() + data);
        EXPECT_EQ(r.status, 1);
        // The whole output is compared, so any extra line on stdout or stderr fails the test, not
        // just a wrong message.
        EXPECT_EQ(r.output, file.string() + ": " + c.message + "\n");
    }
    RunResult egg = Brumblet("--validate " + (dir_ / "data/resources/Egg.json").string() + data);
    EXPECT_EQ(egg.status, 1);
    EXPECT_THAT(egg.output, HasSubstr("template 'Egg' contains itself"));
}

// A device, a pipe or a folder named as a scene, a script or settings is refused before a byte is
// read, with one line naming it, instead of filling the memory or waiting for a writer for ever.
struct SpecialFile {
    const char* what;
    // Creates the entry inside the given folder and returns its path. It is a function because the
    // fixture's folder is not known when the table is built.
    std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
    std::string why;
};

std::vector<SpecialFile> SpecialFiles() {
    return {
        {"endless device", [](const std::filesystem::path&) { return std::filesystem::path("/dev/zero"); },
         "is a device, not a regular file"},
        {"pipe without a writer",
         [](const std::filesystem::path& dir) {
             auto p = dir / "pipe.json";
             // Opening a pipe for reading normally blocks until someone opens it for writing, so a
             // reader has to look at the file type before it opens. EXPECT is used because ASSERT
             // returns without a value, which a lambda returning a path does not allow.
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         "is a named pipe, not a regular file"},
        {"folder",
         [](const std::filesystem::path& dir) {
             auto p = dir / "folder.json";
             std::filesystem::create_directory(p);
             return p;
         },
         "is a folder, not a file"},
        {"link to nothing",
         [](const std::filesystem::path& dir) {
             auto p = dir / "gone.json";
             // The target comes first and the link second. The target is never created, so the
             // link itself exists while following it finds nothing.
             std::filesystem::create_symlink(dir / "nowhere.json", p);
             return p;
         },
         "is a symbolic link to something that does not exist"},
    };
}

TEST_F(RuntimeTestWithFiles, SpecialFilesAreRefusedAtOnceByEveryReader) {
    for (const SpecialFile& c : SpecialFiles()) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = c.make(dir_);
        // The JSON readers put the root pointer "/" between path and reason. Settings::Load below
        // gives the reason without a pointer and adds that it falls back to the defaults.
        const std::string expected = file.string() + ": /: " + c.why;
        ExpectEveryJsonReaderRefuses(file, expected);

        std::vector<std::string> errors;
        EXPECT_FALSE(LoadBuildSettings(file.string(), {}, errors));
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors, ElementsAre(HasSubstr(c.why)));

        std::string message;
        Settings::Load(file, message);
        EXPECT_EQ(message, file.string() + ": " + c.why + "; the default settings are used");
    }
}

TEST(EndlessFiles, AreReadNoFurtherThanTheLimit) {
    // Up to the limit is read whole; one byte more is not.
    std::string out;
    std::istringstream exact(std::string(300000, 'x'));
    EXPECT_TRUE(ReadAtMost(exact, out, 300000));
    EXPECT_EQ(out.size(), 300000u);
    std::istringstream over(std::string(300001, 'x'));
    EXPECT_FALSE(ReadAtMost(over, out, 300000));
    // The string still held 300000 characters from the read before, so a refused read must also
    // clear what was there.
    EXPECT_TRUE(out.empty());

    // The process id keeps test processes running side by side out of each other's folder. This
    // test has no fixture to provide one, so it removes the folder itself at the end.
    auto dir = std::filesystem::path(::testing::TempDir()) / ("brumblet-cap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(dir / "big.json") << std::string(300001, ' ');
    std::string why;
    EXPECT_EQ(ReadOutsideFile(dir / "big.json", out, why, 300000), FileRead::Refused);
    // The size in the message is the limit in whole KiB, rounded down: 300000 / 1024 is 292.97.
    EXPECT_EQ(why, "is larger than 292 KiB, more than any such file can be; not read");
    EXPECT_EQ(ReadOutsideFile(dir / "big.json", out, why, 300001), FileRead::Ok);
    EXPECT_EQ(out.size(), 300001u);
    std::filesystem::remove_all(dir);
}

// The executable, given a pipe where it expects a file, says so and ends instead of waiting.
TEST_F(RuntimeTestWithFiles, APipeGivenToTheExecutableIsRefusedAndTheGameGoesOn) {
    const auto pipe = dir_ / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(dir_ / "config");
    // This second pipe sits where --config-dir leads the program to look for its settings.
    ASSERT_EQ(::mkfifo((dir_ / "config" / "settings.json").c_str(), 0600), 0);
    const std::string save = " --save-dir " + (dir_ / "save").string();
    struct Run {
        std::string args;
        int status;
        std::string says;
    };
    // A pipe given as the file to validate, the scene or the input script ends the run with status
    // 1. As the settings file it costs only the settings: the defaults are used and the run ends
    // with 0.
    const Run runs[] = {
        {"--validate " + pipe.string(), 1, pipe.string() + ": /: is a named pipe, not a regular file"},
        {"--headless --frames 1 --scene " + pipe.string() + save, 1,
         pipe.string() + ": /: is a named pipe, not a regular file"},
        {"--headless --frames 1 --scene none --input " + pipe.string() + save, 1,
         pipe.string() + ": /: is a named pipe, not a regular file"},
        {"--headless --frames 1 --config-dir " + (dir_ / "config").string() + save, 0,
         (dir_ / "config" / "settings.json").string() +
             ": is a named pipe, not a regular file; the default settings are used"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.args);
        // A hang would be the fault itself; the time-out only keeps the suite going.
        RunResult got = Brumblet(r.args, 60);
        EXPECT_EQ(got.status, r.status) << got.output;
        EXPECT_THAT(got.output, HasSubstr(r.says));
    }
}

TEST(HeadlessOptions, AFrameTooShortIsRefusedAndALongOneIsCappedAloud) {
    RunResult tiny = Brumblet("--headless --frames 1 --dt 1e-9 --scene none");
    // Status 2 marks a refused option, as opposed to 1 for a refused file.
    EXPECT_EQ(tiny.status, 2);
    EXPECT_THAT(tiny.output, HasSubstr("--dt 1e-09 is too small"));
    auto dir = std::filesystem::path(::testing::TempDir()) / ("brumblet-dt-" + std::to_string(::getpid()));
    // Headless, 5 s is accepted but shortened to 0.3333 s per frame, and the run must say so and
    // still succeed.
    RunResult longFrame = Brumblet("--headless --frames 2 --dt 5 --save-dir " + dir.string());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(longFrame.status, 0) << longFrame.output;
    EXPECT_THAT(longFrame.output, HasSubstr("each frame advances the game by 0.3333 s"));
}

TEST(WindowOptions, AFixedFrameTimeOutsideAFramesRangeIsRefusedBeforeAWindowOpens) {
    // 0.5 is refused here rather than capped as in a headless run. nan compares false with both
    // bounds, so a check like dt <= 0 or dt > 0.333 would let it through.
    for (const char* dt : {"0", "-1", "0.5", "nan"}) {
        RunResult run = Brumblet(std::string("--frames 1 --dt ") + dt + " --scene none");
        EXPECT_EQ(run.status, 2) << dt << ": " << run.output;
        EXPECT_THAT(run.output, HasSubstr("--dt in a window must be above 0 and at most 0.333 s")) << dt;
    }
}

}  // namespace
