#pragma once

#include "engine/core/Engine.h"

#include <string>

// A place that completes the mission when a thing with the given tag arrives.
class CheckQuestItem : public engine::Behaviour {
public:
    std::string tagName;
    void OnTriggerEnter(engine::Collider& other) override;
};
