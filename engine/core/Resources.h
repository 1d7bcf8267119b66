// Templates loaded by name from data/resources/NAME.json, kept for the whole run.
#pragma once

#include <string_view>

namespace engine {

class GameObject;

class Resources {
public:
    // The template's root object (outside the scene), or null after one error line.
    static GameObject* Load(std::string_view name);
    static void UnloadAll();
};

}  // namespace engine
