#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"
#include "game/services/PlayerData.h"

#include <span>
#include <string>
#include <vector>

enum class GameRegime { Missions = 0, Free = 1 };
std::span<const char* const> EnumNames(GameRegime);

// The look a level button is given: a sprite by name (empty for a plain colour) and its colour.
// It goes to the image on the button's own object; the scene points the button's targetGraphic
// at another image, so that the button's state tints never cover the picture.
struct MenuPicture {
    std::string sprite;
    engine::Color color = engine::Color::white;
    static void Fields(engine::StructBuilder<MenuPicture>& b);
};

// The main menu: the regime, the playing scene, the list of the 30 missions unlocked up to the
// highest level, the store links and erasing the saved progress. Every operation is bound to a
// button of the menu scene.
class MenuController : public engine::Behaviour {
public:
    static constexpr int kLevelCount = PlayerData::kMissionCount;

    MenuPicture lvl_opened;
    MenuPicture lvl_completed;
    std::vector<engine::Ref<engine::Button>> lvl_buttons;  // button i is level i + 1
    engine::Ref<engine::GameObject> levelsContainer;
    bool openAllLevels = false;  // debug: every level counts as completed
    GameRegime gameRegime = GameRegime::Free;
    std::string levelName;
    engine::Ref<engine::GameObject> loadingScreen;
    std::vector<engine::Ref<engine::Image>> levelLockImages;  // per level button, its lock
    std::vector<engine::Ref<engine::GameObject>> lvlText;     // per level button, its number
    // The menu's own panels: the question asked before the progress is erased.
    engine::Ref<engine::GameObject> clearDataDialog;

    void SetGameRegimeFree();
    void SetGameRegimeMissions();
    void OnSceneChonsen(const std::string& sceneName);
    void OpenLevels();
    void LoadLevel(int lvl);
    void LoadLevel(int lvl, const std::string& scene);
    void ClearData();
    void LoadFreeGamesURL();
    void RateUsURL();

    // Navigation between the menu's panels.
    void CloseLevels();
    void ShowClearDataDialog();
    void HideClearDataDialog();

    void Awake() override;

private:
    // A level button as the scene made it: what a fresh save shows above the first level.
    struct SceneLook {
        bool interactable = false;
        MenuPicture picture;
        bool locked = false;
        bool numbered = false;
    };
    std::vector<SceneLook> sceneLooks_;

    void Dress(int index, const MenuPicture& picture);
    void UndressLevels();
    // Still running a frame after a load was asked for: the scene was refused, the menu stays.
    engine::Routine WatchTheLoad();
};
