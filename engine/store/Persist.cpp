// Every platform but the web: written files already last.
#ifndef __EMSCRIPTEN__

#include "engine/store/Persist.h"

namespace engine::store {

void PersistFiles() {}

}  // namespace engine::store

#endif  // __EMSCRIPTEN__
