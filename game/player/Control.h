#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "game/player/Indicator.h"
#include "game/player/ScreenFader.h"

#include <string>

class Char_TP;
class StatisticBox;

// The player controller of a level: vitals, gold and level, pause, lose screens and the
// per-frame reading of the on-screen controls.
class Control : public engine::Behaviour {
public:
    // Class-level state, shared by the whole game.
    static bool Pause;
    static bool Jump;
    static int score;
    static engine::Ref<Control> control;
    static int health;
    static int satiety;
    static int energy;
    static constexpr int MAX_BAZOOKA_AMMO = 5;
    static int bazookaAmmo;

    engine::AudioClip* Butt = nullptr;
    engine::AudioClip* Toot = nullptr;
    engine::Ref<engine::Camera> GUICam;
    bool Quit = false;
    engine::Ref<ScreenFader> screenFader;
    engine::Ref<engine::GameObject> resume, quit;
    engine::Ref<engine::GameObject> menu;  // the pause panel's way back to the main menu
    engine::Ref<engine::GameObject> joystick1;
    float x11 = 0, y11 = 0;
    bool in1 = false;
    engine::Ref<engine::GameObject> LevelUp;
    engine::Ref<engine::Text> LevelUpText;
    engine::Ref<engine::Text> coinsText;
    engine::Ref<engine::GameObject> bazookaButton;
    engine::Ref<engine::GameObject> bazooka;
    engine::Ref<engine::Text> ammoText;
    engine::Ref<engine::GameObject> tutorial;
    engine::Ref<engine::GameObject> LoseMenu;
    engine::Ref<engine::GameObject> LoseMenu2;
    engine::Ref<engine::Text> loseText;  // the lose card's text, which says what happened
    std::string soundOnHit;
    std::string soundOnAttack;
    std::string soundOnJump;
    float dalayedGameOver = 0;
    engine::Ref<Indicator> healthIndicator, satietyIndicator, energyIndicator;
    engine::Ref<Char_TP> char_TP;
    engine::Ref<StatisticBox> statistics;  // opened from the pause panel
    engine::Event<> HealthHasChanged, SatietyHasChanged, EnergyHasChanged, AmmoHasChanged;
    float timer = 0;
    bool showJoyst = true;
    bool jumpNow = false;

    static int Health() { return health; }
    static void Health(int value);
    static int Satiety() { return satiety; }
    static void Satiety(int value);
    static int Energy() { return energy; }
    static void Energy(int value);
    static int BazookaAmmo() { return bazookaAmmo; }
    static void BazookaAmmo(int value);

    static void AddHP(int hp);
    // What harmed the brumblet, so that a lose card can say what happened.
    enum class Harm { Other, Starved, RunOver, Drowned, Beaten };
    static void AddHP(int hp, Harm harm);
    static constexpr float kLevelUpSeconds = 3.0f;  // the level-up panel shows this long
    static void AddSatiety(int s);
    static void AddEnergy(int s);
    static void AddAmmo(int s);
    static void AddScore(int aH);

    void SetPause(bool pause);
    void GameOver();
    void GameOverTime();
    void PlayerJump();
    // The in-game menu: the pause with its buttons, as the pause button opens it.
    void OpenMenu();
    void AddScores(int score);

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    void LoseMessage();
    engine::Routine DelayedAd();
    engine::Routine Cr_EnergyConsume();
    void OpenLoseScreen(engine::Ref<engine::GameObject>& screen);
    void CheckTutorialCompletion();
    void ChangeHealthIndicator();
    void ChangeSatietyIndicator();
    void ChangeEnergyIndicator();
    void ChangeAmmoText();
    void ClickAction();
    void OpenPausePanel();
    void ClosePausePanel();
    bool CardShown() const;
    void ExplainLoss();
    engine::Routine CloseLevelUp();
    Harm pendingHarm_ = Harm::Other;  // of the damage being dealt now
    Harm loss_ = Harm::Other;         // of the vital that reached zero
    void MoveToDepth(engine::GameObject* go, float z);
    void ShowRenderers(engine::GameObject* go, bool show);
    void PlayOnOwnSource(engine::AudioClip* clip);
    static void LoseOnZero();
};
