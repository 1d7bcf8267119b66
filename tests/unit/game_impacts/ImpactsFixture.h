// The level fixture with the brumblet's body and the things it runs into: the shared level scene
// (tests/fixtures/level/level.json) extended by impacts.json of this folder, written to a
// temporary file and loaded through the real frame loop.
#pragma once

#include "engine/physics/Physics.h"
#include "engine/ui/UI.h"
#include "tests/support/LevelFixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace game_test {

class ImpactsTest : public LevelTest {
protected:
    static nlohmann::json ReadJson(const std::filesystem::path& path) {
        std::ifstream in(path);
        return nlohmann::json::parse(in);
    }
    static nlohmann::json* FindIn(nlohmann::json& objects, const std::string& name) {
        for (auto& o : objects)
            if (o.value("name", "") == name) return &o;
        return nullptr;
    }
    static nlohmann::json* Component(nlohmann::json& object, const std::string& type) {
        for (auto& c : object["components"])
            if (c.value("type", "") == type) return &c;
        return nullptr;
    }

    // The shared level scene with this folder's additions.
    static nlohmann::json Scene() {
        auto scene = ReadJson(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json");
        auto extra = ReadJson(std::filesystem::path(__FILE__).parent_path() / "impacts.json");
        auto& objects = scene["objects"];

        auto* services = FindIn(objects, "Services");
        auto* sounds = FindIn((*services)["children"], "Sounds");
        auto& clips = (*Component(*sounds, "AudioM"))["clips"];
        for (auto& clip : extra["clips"]) clips.push_back(clip);

        auto* player = FindIn(objects, "Player");
        (*player)["position"] = extra["player"]["position"];
        (*player)["rotation"] = extra["player"]["rotation"];
        Component(*player, "Control")->update(extra["player"]["control"]);
        for (auto& c : extra["player"]["components"]) (*player)["components"].push_back(c);

        auto* hud = FindIn(objects, "HUD");
        for (auto& o : extra["hud"]) (*hud)["children"].push_back(o);
        for (auto& o : extra["objects"]) objects.push_back(o);
        return scene;
    }

    bool LoadImpactsLevel() {
        auto file = WriteFile("impacts_level.json", Scene().dump(1));
        return engine::World::LoadSceneNow(file.string());
    }

    // An object by its path, active or not.
    static engine::GameObject* Object(const std::string& path) {
        for (engine::GameObject* go : engine::World::SceneObjects())
            if (engine::World::PathOf(*go) == path) return go;
        return nullptr;
    }

    // A press and release on the middle of the attack button, then a frame more.
    void TapAttack() {
        engine::GameObject* button = Object("HUD/AttackButton");
        ASSERT_NE(button, nullptr);
        engine::Vec2 at = button->GetComponent<engine::RectTransform>()->screenRect().center();
        int next = engine::Time::frameCount() + 1;
        input->Down(next, at);
        input->Up(next + 1, at);
        RunFrames(3);
    }
};

}  // namespace game_test
