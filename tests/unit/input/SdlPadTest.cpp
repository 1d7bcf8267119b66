// Gamepads through SDL itself: a virtual pad plugged in, pressed and pulled out while the game
// runs, with the window's source pumping SDL's events as the window runner does.
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "tests/support/Runtime.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {
using namespace engine;

class SdlPad : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        World::AddModule(&InputModule::Instance());
        Input::Reset();
        auto src = std::make_unique<SdlInput>();
        sdl_ = src.get();
        Input::SetSource(std::move(src));
    }
    void TearDown() override {
        Input::SetSource(nullptr);
        World::RemoveModule(&InputModule::Instance());
        SDL_Quit();
        RuntimeTest::TearDown();
    }
    // One frame: SDL's pending events go to the source first.
    void Frame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) sdl_->Handle(e);
        RunFrames(1);
    }
    SdlInput* sdl_ = nullptr;
};

TEST_F(SdlPad, APadPluggedInWhileRunningWorksAtOnceAndPullingItOutLetsGo) {
    Frame();
    EXPECT_EQ(sdl_->padCount(), 0);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    Frame();
    EXPECT_EQ(sdl_->padCount(), 1) << "opened on its arrival";

    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_X, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickUpdate();
    Frame();
    EXPECT_TRUE(Input::GetGamepadButtonDown(SDL_CONTROLLER_BUTTON_X));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);

    // Pulled out while held: nothing stays pressed.
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    Frame();
    EXPECT_EQ(sdl_->padCount(), 0);
    EXPECT_FALSE(Input::GetGamepadButton(SDL_CONTROLLER_BUTTON_X));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
}

}  // namespace
