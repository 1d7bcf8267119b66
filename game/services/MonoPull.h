#pragma once

#include "engine/core/Engine.h"

#include <map>
#include <string>
#include <vector>

// One pooled copy and whether it is handed out.
struct PullNode {
    engine::Ref<engine::GameObject> obj;
    bool active = false;
};

// The level's object pool: per key a template and its copies, handed out and taken back.
class MonoPull : public engine::Behaviour {
public:
    static engine::Ref<MonoPull> Instance;
    std::map<std::string, std::vector<PullNode>> hash;
    std::map<std::string, engine::Ref<engine::GameObject>> aux;

    void Init();
    engine::GameObject* Pop(const std::string& key);
    void Return(engine::GameObject* obj, const std::string& key);
    void Return(engine::GameObject* obj);

private:
    PullNode* Extend(const std::string& key);
};
