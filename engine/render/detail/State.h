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

// What the view builder keeps of a mesh renderer from frame to frame, beside the live list: its
// layer, and its world bounds with the transform's change count they were worked out at.
struct KeptBounds {
    const Transform* transform = nullptr;
    uint64_t placement = 0;  // 0: not worked out yet
    Vec3 center{0, 0, 0};
    float radius = 0;
    Vec3 modelCenter{0, 0, 0};  // the model's bounds, in the renderer's space
    float modelRadius = 0;
    int layer = 0;
    bool modelStale = true;  // a mesh or its parts may have been written since
    // Still for a few frames: its transform is watched instead of read every frame.
    bool resting = false;
    uint8_t stillFrames = 0;
    int movedFrame = 0;  // the frame its bounds last changed: long still, its shadow is kept
};

struct MeshList : LiveList<MeshRenderer> {
    std::vector<KeptBounds> kept;  // kept[i] belongs to items[i]
    uint64_t meshWritesSeen = 0, layerWritesSeen = 0;
    void Add(MeshRenderer* r) {
        if (r->slot_ != UINT32_MAX) return;
        LiveList::Add(r);
        KeptBounds k;
        k.transform = &r->transform();
        k.layer = r->gameObject().layer();
        kept.push_back(k);
    }
    void Remove(MeshRenderer* r) {
        if (r->slot_ == UINT32_MAX) return;
        kept[r->slot_] = kept.back();
        kept.pop_back();
        LiveList::Remove(r);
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
    MeshList meshes;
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
    bool keepStillShadows = true;
    bool cullHidden = true;

    std::unique_ptr<Backend> backend;
    std::vector<TextureSlot> textures;  // Texture::id - 1
    std::vector<std::pair<std::weak_ptr<const Picture>, uint32_t>> pictures;
};
State& S();

// The backend handle of a texture id (0 for none or unknown).
uint32_t TextureHandle(uint32_t id);

}  // namespace engine::render
