// Private state of the render module shared by its files: the live components by kind, the
// screen, textures and the backend.
#pragma once

#include "engine/render/Draw2D.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/render/detail/Frame.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::render {

// Renderers of one kind, kept in a list that enabling adds to and disabling removes from (by
// swapping with the last), so a frame walks only live ones.
template <class T>
struct LiveList {
    std::vector<T*> items;
    void Add(T* r) {
        if (r->slot_ != UINT32_MAX) return;
        r->slot_ = uint32_t(items.size());
        items.push_back(r);
    }
    void Remove(T* r) {
        if (r->slot_ == UINT32_MAX) return;
        T* last = items.back();
        items[r->slot_] = last;
        last->slot_ = r->slot_;
        items.pop_back();
        r->slot_ = UINT32_MAX;
    }
};

struct TextureSlot {
    std::string name;  // empty for textures made from pixels
    int width = 0, height = 0;
    uint32_t handle = 0;  // the backend's
    bool live = false;
};

struct State {
    std::vector<Camera*> cameras;  // in the order they were enabled
    LiveList<MeshRenderer> meshes;
    LiveList<SpriteRenderer> sprites;
    LiveList<TextMesh> texts;
    LiveList<ParticleSystem> particles;
    std::vector<Light*> lights;
    std::vector<MotionBlur*> blurs;

    int screenWidth = 1280, screenHeight = 720;
    bool fullscreen = false;
    int sleepTimeout = SleepTimeout::SystemSetting;
    WindowHooks hooks;
    Quality quality;
    int renderedFrame = 0;
    bool referencePath = false;  // benchmarks' baseline: the renderer before its speed work

    std::unique_ptr<Backend> backend;
    std::vector<TextureSlot> textures;  // Texture::id - 1
    std::vector<std::pair<std::weak_ptr<const Picture>, uint32_t>> pictures;
};
State& S();

// The backend handle of a texture id (0 for none or unknown).
uint32_t TextureHandle(uint32_t id);

}  // namespace engine::render
