/*
 * Copies the configured distances into the Camera on the same object, at start and again every
 * frame, so a change to the list takes effect while running.
 */
#include "game/perf/CullDistances.h"

#include "engine/render/Render.h"

#include <algorithm>

using namespace engine;

ENGINE_COMPONENT(CullDistances) { type.Field("distances", &CullDistances::distances); }

void CullDistances::Start() { Apply(); }

void CullDistances::Update() { Apply(); }

void CullDistances::Apply() {
    Camera* cam = GetComponent<Camera>();
    if (!cam) {
        if (!reported_) Log::Warning("CullDistances on '{}': there is no Camera on the object", gameObject().name());
        reported_ = true;
        return;
    }
    LayerDistances& out = cam->layerCullDistances;
    // One flag serves both warnings, so a component logs at most one of them.
    if (distances.size() > out.size() && !reported_) {
        Log::Warning("CullDistances on '{}': {} distances for {} layers; those past the last layer are ignored",
                     gameObject().name(), distances.size(), out.size());
        reported_ = true;
    }
    // Layers without an entry keep the far distance.
    const size_t n = std::min(distances.size(), out.size());
    std::copy_n(distances.begin(), n, out.begin());
    // With three distances, entries 0 to 2 are copied and the rest become 0.
    std::fill(out.begin() + std::ptrdiff_t(n), out.end(), 0.0f);
}
