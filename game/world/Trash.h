#pragma once

#include "engine/anim/Anim.h"
#include "engine/core/Engine.h"

// A bin or container whose lid keeps flapping: its rig gets the trigger "Attack" every frame.
class Trash : public engine::Behaviour {
public:
    void Start() override;
    void Update() override;

private:
    friend struct TrashFields;
    engine::Ref<engine::Animator> anim;
};
