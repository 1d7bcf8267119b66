// Test support: a fresh world with the renderer's module on a 1280x720 drawable (the null
// backend, so views are built and culled but nothing is drawn).
#pragma once

#include "engine/render/RenderModule.h"
#include "tests/support/Runtime.h"

namespace testing_support {

class RenderedWorldTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        engine::World::AddModule(&engine::render::Module());
        engine::render::SetDrawableSize(1280, 720);
    }
    void TearDown() override {
        RuntimeTest::TearDown();
        engine::World::RemoveModule(&engine::render::Module());
    }
};

}  // namespace testing_support
