// The web: the page's script (engine/app/web/persist.js) owns the copy to IndexedDB, so that the
// game and the page's own moments (hidden, closing) share one queue.
#ifdef __EMSCRIPTEN__

#include "engine/store/Persist.h"

#include "engine/core/Log.h"

#include <emscripten/emscripten.h>

// 2: under Node, whose file system is the real, lasting one.
EM_JS(int, engine_store_persist, (), {
    if (typeof process == "object" && process.versions && process.versions.node) return 2;
    if (typeof Module == "undefined" || typeof Module["persistFiles"] != "function") return 0;
    Module["persistFiles"]();
    return 1;
});

namespace engine::store {

void PersistFiles() {
    static bool warned = false;
    if (engine_store_persist() == 0 && !warned) {
        warned = true;
        Log::Warning("saved files are kept in memory only: the page does not copy them to lasting storage");
    }
}

}  // namespace engine::store

#endif  // __EMSCRIPTEN__
