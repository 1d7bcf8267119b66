/*
 * Counts physics steps, then replaces this copy with a new object made from the objname template.
 */
#include "game/player/Respavn.h"

#include "game/perf/Hide.h"

using namespace engine;

void Respavn::Start() { t = 0; }

void Respavn::FixedUpdate() {
    if (done_) return;
    t += 1;
    if (t <= kSteps) return;
    done_ = true;
    GameObject* back = World::Instantiate(objname, reP, Quaternion::Euler(reR));
    if (back) {
        back->name(objname);
        // The list must point to the new object before the copy is destroyed, or it would keep a
        // dead entry.
        for (Ref<GameObject>& man : Hide::men)
            if (man.get() == &gameObject()) man = back;
    }
    World::Destroy(&gameObject());
}

ENGINE_COMPONENT(Respavn) {
    type.Field("t", &Respavn::t)
        .Field("reP", &Respavn::reP)
        .Field("reR", &Respavn::reR)
        .Field("objname", &Respavn::objname);
}
