#pragma once

#include "engine/core/Engine.h"
#include "game/npc/IInterractible.h"

#include <string>

// The spawner's record of one object it has placed: made on the first spawn, reused after.
struct NPCNode {
    engine::Ref<engine::GameObject> obj;
    std::string pull_key;
    bool inited = false;
    // The object's IInterractible, held weakly through its component (the interface is no
    // engine object of its own); NPC() gives it back as the interface.
    engine::Ref<engine::Component> npc;

    engine::Vec3 position() const { return obj ? obj->transform().position() : engine::Vector3::zero; }
    IInterractible* NPC() const { return dynamic_cast<IInterractible*>(npc.get()); }
};
