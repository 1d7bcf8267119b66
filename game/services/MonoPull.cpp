/*
 * Keeps groups of ready copies and hands them out by group name. Init must run first: it reads the
 * groups from the child objects, storing each group's first child as the template in aux and the
 * rest as free copies in hash. Pop lends a free copy or makes one from the template, and Return
 * marks it free and hides it.
 */
#include "game/services/MonoPull.h"

using namespace engine;

Ref<MonoPull> MonoPull::Instance;

void MonoPull::Init() {
    Instance = this;
    hash.clear();
    aux.clear();
    for (Transform* group : transform().children()) {
        const std::string& key = group->gameObject().name();
        if (hash.count(key)) {
            Log::Error("pool '{}': two groups are named '{}'; the second is ignored", gameObject().name(), key);
            continue;
        }
        auto& list = hash[key];
        // The key already stands in hash but not in aux, so a later Pop finds the kind, yet Extend
        // has nothing to copy and the call ends in null.
        if (group->childCount() == 0) {
            Log::Error("pool '{}': group '{}' has no template", gameObject().name(), key);
            continue;
        }
        aux[key] = &group->GetChild(0)->gameObject();
        // Starts at 1 because child 0 is the template, which is copied but never lent.
        for (int i = 1; i < group->childCount(); ++i) list.push_back({&group->GetChild(i)->gameObject(), false});
    }
}

PullNode* MonoPull::Extend(const std::string& key) {
    auto t = aux.find(key);
    if (t == aux.end() || !t->second) return nullptr;
    GameObject* original = t->second.get();
    GameObject* copy = World::Instantiate(*original, original->transform().parent());
    copy->SetActive(false);
    auto& list = hash[key];
    list.push_back({copy, false});
    return &list.back();
}

GameObject* MonoPull::Pop(const std::string& key) {
    auto it = hash.find(key);
    if (it == hash.end()) {
        Log::Error("pool '{}' has no kind '{}'", gameObject().name(), key);
        return nullptr;
    }
    PullNode* node = nullptr;
    // Copies destroyed elsewhere leave an empty obj and are passed over.
    for (auto& n : it->second)
        if (!n.active && n.obj) {
            node = &n;
            break;
        }
    if (!node) node = Extend(key);
    if (!node) {
        Log::Error("pool '{}' cannot make a '{}': its template is gone", gameObject().name(), key);
        return nullptr;
    }
    node->active = true;
    node->obj->SetActive(true);
    return node->obj.get();
}

void MonoPull::Return(GameObject* obj, const std::string& key) {
    auto it = hash.find(key);
    if (it != hash.end()) {
        for (auto& n : it->second)
            if (n.obj.get() == obj) {
                n.active = false;
                obj->SetActive(false);
                return;
            }
    }
    Log::Error("pool '{}': '{}' is not one of its '{}'", gameObject().name(), obj ? obj->name() : "null", key);
}

void MonoPull::Return(GameObject* obj) {
    // Finds the kind by a search through the groups, then leaves the work to the other Return; a
    // caller that knows the key saves this search.
    for (auto& [key, list] : hash)
        for (auto& n : list)
            if (n.obj.get() == obj) return Return(obj, key);
    Log::Error("pool '{}': '{}' is not one of its copies", gameObject().name(), obj ? obj->name() : "null");
}

ENGINE_COMPONENT(MonoPull) { type.Method("Init", &MonoPull::Init).ClassField("Instance", &MonoPull::Instance); }
