// Test support: the engine's runners playing this game (its description set for the test).
#pragma once

#include "engine/app/App.h"
#include "game/GameInfo.h"
#include "tests/support/Runtime.h"

namespace testing_support {

class GameRuntimeTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        engine::App::SetGame(game::Describe());
    }
    void TearDown() override {
        engine::App::SetGame({});
        RuntimeTest::TearDown();
    }
};

}  // namespace testing_support
