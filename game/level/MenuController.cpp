/*
 * Turns menu button presses into a scene load or a level list. Awake records how the scene drew
 * each level button; OpenLevels then paints progress over that look, and ClearData puts the
 * recorded look back after wiping the save. Choosing a scene either loads it at once as level 0 or
 * remembers its name until a level button supplies the number. Both routes end in the two-argument
 * LoadLevel, which publishes the level through PlayerData and raises the loading screen, taking it
 * down again if no scene change follows.
 */
#include "game/level/MenuController.h"

#include "engine/store/PlayerPrefs.h"
#include "game/level/URLsManager.h"
#include "game/services/PlayerData.h"

#include <array>
#include <filesystem>

using namespace engine;

std::span<const char* const> EnumNames(GameRegime) {
    // The order must follow the values of GameRegime, since a name's index stands for its value.
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<const char*, 2> names = {"Missions", "Free"};
    return names;
}

void MenuPicture::Fields(StructBuilder<MenuPicture>& b) {
    b.Field("sprite", &MenuPicture::sprite).Field("color", &MenuPicture::color);
}

namespace {
void Show(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

// A scene given by name that is not among the game's data: the one thing that can go wrong with
// the menu's scene buttons, said in one line while the menu stays usable.
bool MissingSceneName(const std::string& scene) {
    // "a.json" counts as a path, while a bare ".json" does not, because more than five characters
    // are required.
    const bool pathLike =
        scene.find('/') != std::string::npos || (scene.size() > 5 && scene.compare(scene.size() - 5, 5, ".json") == 0);
    if (pathLike || !Data::IsSafeName(scene)) return false;  // the loader says what is wrong
    // With an error code the check does not throw; a failed lookup gives false, so the scene then
    // counts as missing.
    std::error_code ec;
    return !std::filesystem::is_regular_file(Data::ScenePath(scene), ec);
}
}  // namespace

void MenuController::Awake() {
    // One entry per button, even for an empty reference, so that index i means the same level here
    // as in lvl_buttons. This has to happen before OpenLevels first repaints the buttons, or the
    // painted look would be recorded as the original.
    sceneLooks_.assign(lvl_buttons.size(), {});
    for (size_t i = 0; i < lvl_buttons.size(); ++i) {
        SceneLook& look = sceneLooks_[i];
        if (Button* button = lvl_buttons[i].get()) {
            look.interactable = button->interactable;
            if (Image* image = button->GetComponent<Image>()) look.picture = {image->sprite, image->color};
        }
        // The lock and number lists may be shorter than the button list or have gaps; such a level
        // is recorded as unlocked and unnumbered.
        look.locked = i < levelLockImages.size() && levelLockImages[i] && levelLockImages[i]->enabled();
        look.numbered = i < lvlText.size() && lvlText[i] && lvlText[i]->activeSelf();
    }
}

void MenuController::SetGameRegimeFree() { gameRegime = GameRegime::Free; }

void MenuController::SetGameRegimeMissions() { gameRegime = GameRegime::Missions; }

void MenuController::OnSceneChonsen(const std::string& sceneName) {
    // Kept for the mission route, where the level button pressed later passes only a number.
    levelName = sceneName;
    if (gameRegime == GameRegime::Free) {
        LoadLevel(0, sceneName);
    } else {
        OpenLevels();
        Show(levelsContainer, true);
    }
}

// Makes the button clickable as well as repainting it. An index outside the list is ignored, so
// callers may pass a highest level beyond the number of buttons.
void MenuController::Dress(int index, const MenuPicture& picture) {
    if (index < 0 || index >= int(lvl_buttons.size())) return;
    Button* button = lvl_buttons[size_t(index)].get();
    if (!button) return;
    button->interactable = true;
    if (Image* image = button->GetComponent<Image>()) {
        image->sprite = picture.sprite;
        image->color = picture.color;
    }
}

// Reverses everything OpenLevels changes on a level: clickability, picture, lock and number. It
// relies on the looks recorded in Awake and does nothing without them.
void MenuController::UndressLevels() {
    for (size_t i = 0; i < sceneLooks_.size() && i < lvl_buttons.size(); ++i) {
        const SceneLook& look = sceneLooks_[i];
        if (Button* button = lvl_buttons[i].get()) {
            button->interactable = look.interactable;
            if (Image* image = button->GetComponent<Image>()) {
                image->sprite = look.picture.sprite;
                image->color = look.picture.color;
            }
        }
        if (i < levelLockImages.size() && levelLockImages[i]) levelLockImages[i]->enabled(look.locked);
        if (i < lvlText.size()) Show(lvlText[i], look.numbered);
    }
}

void MenuController::OpenLevels() {
    // With highestLevel 3, buttons 0 to 2 get the completed look, then button 2 is repainted as
    // the opened one below. With highestLevel 0 the loop is skipped, the level is raised to 1 and
    // button 0 is painted as opened.
    const int n = openAllLevels ? kLevelCount : PlayerData::highestLevel;
    for (int i = 0; i < n; ++i) {
        Dress(i, lvl_completed);
        if (i < int(levelLockImages.size()) && levelLockImages[size_t(i)]) levelLockImages[size_t(i)]->enabled(false);
        if (i < int(lvlText.size())) Show(lvlText[size_t(i)], true);
    }
    // Not saved here: the first level is always open.
    if (PlayerData::highestLevel < 1) PlayerData::highestLevel += 1;
    Dress(PlayerData::highestLevel - 1, lvl_opened);
}

void MenuController::LoadLevel(int lvl) { LoadLevel(lvl, levelName); }

void MenuController::LoadLevel(int lvl, const std::string& scene) {
    Show(loadingScreen, true);
    // Set before the load because components of the new scene read it as they start; Timer, for
    // one, picks its time limit by it.
    PlayerData::missionLevel = lvl;
    if (MissingSceneName(scene)) {
        Log::Error("scene '{}' is not in {}; the menu stays", scene, (Data::Dir() / "scenes").string());
        Show(loadingScreen, false);
        return;
    }
    World::LoadScene(scene);
    // Covers a load that is refused for a reason the file check above did not catch.
    StartCoroutine(WatchTheLoad());
}

Routine MenuController::WatchTheLoad() {
    // A scene that loads ends the menu, and this routine with it, at the end of this frame.
    co_await NextFrame();
    Show(loadingScreen, false);
}

// The order matters: the store is emptied before LoadData reads it again, and the buttons are
// reset last. The level list is not repainted with progress until OpenLevels runs again.
void MenuController::ClearData() {
    PlayerPrefs::DeleteAll();
    // Erasing is meant to last even if the game is killed before its next save.
    PlayerPrefs::Save();
    // The running game goes on from a fresh save at once, as a restart would: the defaults in
    // memory and in the store, and the level list as the scene made it.
    if (PlayerData::instance) PlayerData::instance->LoadData();
    UndressLevels();
}

void MenuController::LoadFreeGamesURL() {
    Log::Info("FreeGamesURL");
    if (URLsManager::instance) URLsManager::instance->OpenFreeGamesURL();
}

void MenuController::RateUsURL() {
    Log::Info("GameURL");
    if (URLsManager::instance) URLsManager::instance->OpenGameURL();
}

void MenuController::CloseLevels() { Show(levelsContainer, false); }

void MenuController::ShowClearDataDialog() { Show(clearDataDialog, true); }

void MenuController::HideClearDataDialog() { Show(clearDataDialog, false); }

ENGINE_COMPONENT(MenuController) {
    type.Field("lvl_opened", &MenuController::lvl_opened)
        .Field("lvl_completed", &MenuController::lvl_completed)
        .Field("lvl_buttons", &MenuController::lvl_buttons)
        .Field("levelsContainer", &MenuController::levelsContainer)
        .Field("openAllLevels", &MenuController::openAllLevels)
        .Field("gameRegime", &MenuController::gameRegime)
        .Field("levelName", &MenuController::levelName)
        .Field("loadingScreen", &MenuController::loadingScreen)
        .Field("levelLockImages", &MenuController::levelLockImages)
        .Field("lvlText", &MenuController::lvlText)
        .Field("clearDataDialog", &MenuController::clearDataDialog)
        .Method("SetGameRegimeFree", &MenuController::SetGameRegimeFree)
        .Method("SetGameRegimeMissions", &MenuController::SetGameRegimeMissions)
        .Method("OpenLevels", &MenuController::OpenLevels)
        .Method("ClearData", &MenuController::ClearData)
        .Method("LoadFreeGamesURL", &MenuController::LoadFreeGamesURL)
        .Method("RateUsURL", &MenuController::RateUsURL)
        .Method("CloseLevels", &MenuController::CloseLevels)
        .Method("ShowClearDataDialog", &MenuController::ShowClearDataDialog)
        .Method("HideClearDataDialog", &MenuController::HideClearDataDialog);
    PersistentCall::AddMethod(type, "OnSceneChonsen", &MenuController::OnSceneChonsen);
    // LoadLevel is overloaded, so the cast selects the version taking just the level number, which
    // uses the remembered scene name.
    PersistentCall::AddMethod(type, "LoadLevel",
                              static_cast<void (MenuController::*)(int)>(&MenuController::LoadLevel));
}
