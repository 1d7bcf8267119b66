// Records what an input source delivers, frame by frame, and writes it as an input script
// (the format ScriptedInput reads), so that a game played in a window can be replayed headless.
#pragma once

#include "engine/input/Input.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Recorder final : public InputSource {
public:
    // Wraps a source (null: records nothing but still writes an empty script).
    Recorder(std::unique_ptr<InputSource> inner, std::filesystem::path file);
    ~Recorder() override;  // writes what is not written yet

    void Poll(int frame, std::vector<InputEvent>& out) override;
    bool touchScreen() const override { return inner_ && inner_->touchScreen(); }
    InputSource* inner() const { return inner_.get(); }

    // The recording so far as a script.
    Json ToJson() const;
    // Writes the script; false (with one error line) when the file cannot be written.
    bool Save();

private:
    std::unique_ptr<InputSource> inner_;
    std::filesystem::path file_;
    std::vector<std::pair<int, InputEvent>> events_;
    bool saved_ = false;
};

// One event in script form: {"frame": N, "type": ..., ...}.
Json InputEventToJson(int frame, const InputEvent& e);

}  // namespace engine
