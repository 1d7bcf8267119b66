#pragma once

#include "engine/core/Engine.h"

#include <string>

class TaskController;
class BotController;
class MonoPull;
class WinScreen;

// The hub of the level scene: wires its services, shows score popups, pays a completed mission
// and moves between scenes.
class MainConroller : public engine::Behaviour {
public:
    static engine::Ref<MainConroller> Instance;
    engine::Ref<TaskController> taskController;
    engine::Ref<BotController> botController;
    engine::Ref<engine::GameObject> player;
    engine::Ref<MonoPull> pull;
    engine::Ref<WinScreen> winMenu;
    bool pause = false;

    void PopupMessage(const std::string& message, engine::Transform& gameObjectTransform, engine::Vec3 popupPosition,
                      engine::Color color);
    void ShowWinMenu();
    void Pause();
    void Play();
    void Restart();
    void Menu();
    void NextLevel();
    void LoadLast();
    void OpenGameURL();
    void OpenFreeGamesURL();
    engine::Routine DelayedAd();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool won_ = false;  // this run of the level has been paid
};
