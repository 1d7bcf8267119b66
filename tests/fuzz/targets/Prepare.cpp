/*
 * Does the shared set-up once, through a static initialiser; SetDir must run before Dir() builds
 * the layers.json path.
 */
#include "engine/core/Data.h"
#include "engine/core/Log.h"
#include "tests/fuzz/FuzzTarget.h"

void fuzz::Prepare() {
    static const bool ready = [] {
        engine::Log::SetQuiet(true);
        engine::Data::SetDir(BRUMBLET_DATA_DIR);
        engine::LayerMask::LoadNames(engine::Data::Dir() / "layers.json");
        return true;
    }();
    (void)ready;
}
