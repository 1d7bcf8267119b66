// Physics messages: trigger and contact callbacks on every behaviour of an active object.
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/core/WorldState.h"

#include <algorithm>
#include <functional>

namespace engine {

using namespace detail;
using detail::Core;

void World::SendTrigger(GameObject& to, Collider& other, MessagePhase phase) { Core::SendTrigger(to, other, phase); }
void World::SendCollision(GameObject& to, const Collision& col, MessagePhase phase) {
    Core::SendCollision(to, col, phase);
}

namespace {
// Physics messages reach every behaviour of an active object, enabled or not.
template <class F>
void EachBehaviour(GameObject& to, const std::vector<std::unique_ptr<Component>>& components, F&& f) {
    if (!to.activeInHierarchy()) return;
    // Walks by index and reads the size again each turn. If a callback appends to this vector, its
    // storage may move and iterators would dangle; an index stays good, and the appended behaviour
    // gets the message too.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        // The type's flag stands in for a dynamic_cast: components that are not behaviours are
        // passed over, and the static_cast relies on it.
        if (c->type().isBehaviour) f(*static_cast<Behaviour*>(c));
    }
}
}  // namespace

void Core::SendTrigger(GameObject& to, Collider& other, MessagePhase phase) {
    EachBehaviour(to, to.components_, [&](Behaviour& b) {
        switch (phase) {
            case MessagePhase::Enter: b.OnTriggerEnter(other); break;
            case MessagePhase::Stay: b.OnTriggerStay(other); break;
            case MessagePhase::Exit: b.OnTriggerExit(other); break;
        }
    });
}

void Core::SendCollision(GameObject& to, const Collision& col, MessagePhase phase) {
    // The same Collision goes by reference to each behaviour in list order.
    EachBehaviour(to, to.components_, [&](Behaviour& b) {
        switch (phase) {
            case MessagePhase::Enter: b.OnCollisionEnter(col); break;
            case MessagePhase::Stay: b.OnCollisionStay(col); break;
            case MessagePhase::Exit: b.OnCollisionExit(col); break;
        }
    });
}

}  // namespace engine
