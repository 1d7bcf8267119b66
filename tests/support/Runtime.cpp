/*
 * Gives each runtime test reset engine state and a temporary folder of its own, and implements the
 * behaviour whose callbacks append to one shared list. SetUp clears that list after resetting the
 * world, so anything the reset itself writes there is dropped too.
 */
#include "tests/support/Runtime.h"

#include <fstream>
#include <unistd.h>

namespace testing_support {
using namespace engine;

// Built on first call and shared by the whole process; callers append and clear through the
// reference.
std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}

// The colon is part of the prefix, so "a" does not pick up "ab:Awake".
std::vector<std::string> JournalOf(const std::string& label) {
    std::vector<std::string> out;
    for (auto& e : Journal())
        if (e.rfind(label + ":", 0) == 0) out.push_back(e);
    return out;
}

void Probe::Awake() { Journal().push_back(label + ":Awake"); }
void Probe::OnEnable() { Journal().push_back(label + ":OnEnable"); }
void Probe::Start() { Journal().push_back(label + ":Start"); }
void Probe::Update() {
    if (recordFrames) Journal().push_back(label + ":Update");
}
void Probe::LateUpdate() {
    if (recordFrames) Journal().push_back(label + ":LateUpdate");
}
void Probe::FixedUpdate() {
    if (recordFrames) Journal().push_back(label + ":FixedUpdate");
}
void Probe::OnDisable() { Journal().push_back(label + ":OnDisable"); }
void Probe::OnDestroy() { Journal().push_back(label + ":OnDestroy"); }
Routine Probe::Tick() {
    // The loop has no end: one entry on each resumption, then a wait for the next frame.
    for (;;) {
        Journal().push_back(label + ":Tick");
        co_await NextFrame();
    }
}

ENGINE_COMPONENT(Probe) {
    type.Field("label", &Probe::label)
        .Field("number", &Probe::number)
        .Field("target", &Probe::target)
        .Field("peer", &Probe::peer)
        .Field("targets", &Probe::targets)
        .Field("recordFrames", &Probe::recordFrames)
        .Method("Ping", &Probe::Ping)
        .Routine("Tick", &Probe::Tick);
}

void RuntimeTest::SetUp() {
    World::Reset();
    Registry::ResetClassState();
    Random::InitState(0);
    LayerMask::LoadNames(Data::Dir() / "layers.json");
    Journal().clear();
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("brumblet-") + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    // Parameterised and typed tests have "/" in their names, which would otherwise become nested
    // folders.
    for (char& c : name)
        if (c == '/' || c == '<' || c == '>' || c == ' ') c = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

void RuntimeTest::TearDown() {
    World::Reset();
    // Undoes any data folder a test switched to.
    Data::SetDir(BRUMBLET_DATA_DIR);
    std::error_code ec;
    // The error_code overload keeps a failed delete from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
}

void RuntimeTest::RunFrames(int n, double dt) {
    for (int i = 0; i < n; ++i) World::Frame(dt);
}

std::filesystem::path RuntimeTest::WriteFile(const std::string& name, const std::string& text) {
    auto p = dir_ / name;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the semicolon, so the text is written before the path is
    // returned.
    std::ofstream(p) << text;
    return p;
}

}  // namespace testing_support
