// A person's hands on the controls, and a tap that records what reaches the game.
#pragma once

#include "engine/input/Input.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace autoplay_test {

// A person's hands: a list of events by frame.
class Person final : public engine::InputSource {
public:
    std::multimap<int, engine::InputEvent> events;
    void Poll(int frame, std::vector<engine::InputEvent>& out) override {
        auto [a, b] = events.equal_range(frame);
        for (auto it = a; it != b; ++it) out.push_back(it->second);
    }
    void Key(int frame, bool down, engine::KeyCode key) {
        engine::InputEvent e;
        e.kind = down ? engine::InputEvent::Kind::KeyDown : engine::InputEvent::Kind::KeyUp;
        e.key = key;
        events.insert({frame, e});
    }
};

// Records what reaches the game, frame by frame.
class Tap final : public engine::InputSource {
public:
    explicit Tap(std::unique_ptr<engine::InputSource> inner) : inner_(std::move(inner)) {}
    void Poll(int frame, std::vector<engine::InputEvent>& out) override {
        const size_t from = out.size();
        inner_->Poll(frame, out);
        for (size_t i = from; i < out.size(); ++i) seen.push_back({frame, out[i]});
    }
    static inline std::vector<std::pair<int, engine::InputEvent>> seen;

    static int Count(engine::InputEvent::Kind kind, int fromFrame, int toFrame) {
        int n = 0;
        for (auto& [f, e] : seen) n += f >= fromFrame && f < toFrame && e.kind == kind;
        return n;
    }

private:
    std::unique_ptr<engine::InputSource> inner_;
};

}  // namespace autoplay_test
