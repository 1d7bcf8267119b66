// Test support: a fixture that starts every test from a fresh world, and a behaviour that
// records the callbacks it receives.
#pragma once

#include "engine/core/Engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Every callback of every Probe, in order: "label:Callback".
std::vector<std::string>& Journal();
// Journal entries that start with a prefix, or contain a fragment.
std::vector<std::string> JournalOf(const std::string& label);

// Records its lifecycle in the journal; also holds references, for copy and load tests.
class Probe : public engine::Behaviour {
public:
    std::string label = "probe";
    int number = 0;
    engine::Ref<engine::GameObject> target;
    engine::Ref<Probe> peer;
    std::vector<engine::Ref<engine::GameObject>> targets;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Ping() { Journal().push_back(label + ":Ping"); }
    engine::Routine Tick();

    bool recordFrames = false;  // Update/LateUpdate/FixedUpdate go to the journal only when set
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void RunFrames(int n, double dt = 0.02);
    // Writes a file under a fresh temporary folder and returns its path.
    std::filesystem::path WriteFile(const std::string& name, const std::string& text);
    std::filesystem::path dir_;
    engine::LogCapture log_;
};

}  // namespace testing_support
