/*
 * Keeps the brumblet's vitals, ammunition and gold in class-wide values and runs the in-game
 * screen around them. The setters clamp a value, open the lose screen when health or satiety
 * reaches zero, and raise events that redraw the bars. Update handles the pause panel's buttons
 * while paused, and the touches, the pause key and the energy regeneration otherwise; LateUpdate
 * then recentres the joystick. Awake has to set the shared `control` pointer before the setters
 * can reach the scene's objects, and pausing works through both the Pause flag and the time scale.
 */
#include "game/player/Control.h"

#include "engine/audio/Audio.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/store/PlayerPrefs.h"
#include "game/level/MainConroller.h"
#include "game/level/SettingsPanel.h"
#include "game/level/StatisticBox.h"
#include "game/level/WinScreen.h"
#include "game/player/Char_TP.h"
#include "game/player/JoystickTest.h"
#include "game/player/UI.h"
#include "game/services/AudioM.h"
#include "game/services/GMAdsManager.h"
#include "game/services/PlayerData.h"

#include <fmt/format.h>

#include <algorithm>

using namespace engine;

// These belong to the class, not to a scene's object, so they outlive a scene change until Awake
// and Start write them again.
bool Control::Pause = false;
bool Control::Jump = false;
int Control::score = 0;
Ref<Control> Control::control;
int Control::health = 100;
int Control::satiety = 0;
int Control::energy = 0;
int Control::bazookaAmmo = 0;

// --- vitals ---------------------------------------------------------------------------------------

namespace {
// The shared setter rule: a vital above its maximum snaps back to it whatever is asked; at zero
// or below it stops at 0. A raise stops at the maximum too: a pick-up at full health or the
// regeneration at full energy never shows more than the bar can hold.
int SetVital(int current, int requested, int maximum, bool& reachedZero) {
    reachedZero = false;
    // This test comes before the one for zero: with current 120, maximum 100 and requested -5 the
    // result is 100 and reachedZero stays false. With current 95 and requested 105 the last line
    // gives 100.
    if (current > maximum) return maximum;
    if (requested <= 0) {
        reachedZero = true;
        return 0;
    }
    return std::min(requested, maximum);
}
}  // namespace

// A nonzero dalayedGameOver holds the lose screen back; the vital itself still stays at 0.
void Control::LoseOnZero() {
    if (control && control->dalayedGameOver == 0) control->LoseMessage();
}

void Control::Health(int value) {
    bool zero;
    health = SetVital(health, value, PlayerData::maxHealth, zero);
    // The cause has to be stored before LoseOnZero, because LoseMessage picks its text from loss_.
    // pendingHarm_ is Harm::Other unless the call came through the AddHP that names a harm.
    if (zero && control) control->loss_ = control->pendingHarm_;
    if (zero) LoseOnZero();
    if (control) control->HealthHasChanged.Invoke();
}

void Control::Satiety(int value) {
    bool zero;
    satiety = SetVital(satiety, value, PlayerData::maxHunger, zero);
    if (zero && control) control->loss_ = Harm::Starved;
    if (zero) LoseOnZero();
    if (control) control->SatietyHasChanged.Invoke();
}

void Control::Energy(int value) {
    bool zero;
    // Unlike health and satiety, energy may reach 0 without losing the game, so `zero` goes unused
    // here.
    energy = SetVital(energy, value, PlayerData::maxEnegry, zero);
    if (control) control->EnergyHasChanged.Invoke();
}

void Control::BazookaAmmo(int value) {
    bazookaAmmo = Mathf::Clamp(value, 0, MAX_BAZOOKA_AMMO);
    if (control) control->AmmoHasChanged.Invoke();
}

void Control::AddHP(int hp) {
    Health(health + hp);
    if (hp < 0 && control) AudioM::PlaySound(control->soundOnHit);
}
void Control::AddHP(int hp, Harm harm) {
    // Health runs inside this call and reads pendingHarm_, so the harm is set just before and put
    // back to Other just after. Otherwise a later loss of health without a named cause would be
    // explained by this one.
    if (control) control->pendingHarm_ = harm;
    AddHP(hp);
    if (control) control->pendingHarm_ = Harm::Other;
}

void Control::AddSatiety(int s) { Satiety(satiety + s); }
void Control::AddEnergy(int s) { Energy(energy + s); }
void Control::AddAmmo(int s) { BazookaAmmo(bazookaAmmo + s); }

void Control::AddScore(int aH) {
    // Saturating: the stored gold never wraps round to a negative save.
    score = int(std::clamp<int64_t>(int64_t(score) + aH, -PlayerData::kMaxGold, PlayerData::kMaxGold));
    if (control && control->coinsText) control->coinsText->text = std::to_string(score);
    // Saved before the early returns below, so that gold earned while missionLevel is not 0 is
    // stored too; levels rise only while it is 0.
    if (PlayerData::instance) PlayerData::instance->SaveData();
    if (PlayerData::missionLevel != 0) return;
    if (PlayerData::playerLevel == 0) {
        PlayerData::playerLevel = 1;
        if (PlayerData::instance) PlayerData::instance->SaveData();
    }
    // The next level is due at playerLevel * 500 gold: at level 2, 999 gives 0 and stops here,
    // while 1000 goes on. The 64-bit product cannot overflow at high levels, and a call that adds
    // nothing raises no level.
    if (aH == 0 || score / (int64_t(PlayerData::playerLevel) * 500) == 0) return;
    if (control && control->LevelUp) {
        // The panel must be active before CloseLevelUp starts, since that routine ends as soon as
        // it finds the panel off.
        control->LevelUp->SetActive(true);
        control->StartCoroutine(control->CloseLevelUp());
    }
    AudioM::PlaySound("level_up");
    Log::Info("Ad on level up");
    if (control) control->StartCoroutine(control->DelayedAd());
    // A large gain skips levels: at level 1 with 1200 gold, 1200 / 500 lifts the level to 2 and
    // the next line makes it 3, so the next one is due at 1500. The cap is applied before adding
    // 1, so the result stays within kMaxPlayerLevel.
    if (PlayerData::playerLevel < score / 500) PlayerData::playerLevel = score / 500;
    PlayerData::playerLevel = std::min(PlayerData::playerLevel, PlayerData::kMaxPlayerLevel - 1) + 1;
    if (control && control->LevelUpText)
        control->LevelUpText->text = "New Level: " + std::to_string(PlayerData::playerLevel);
    // playerLevel has changed since the save above, hence a second one.
    if (PlayerData::instance) PlayerData::instance->SaveData();
}

void Control::AddScores(int s) { AddScore(s); }

// --- bars -------------------------------------------------------------------------------------------

void Control::ChangeHealthIndicator() {
    // The casts keep the fraction: 75 of 100 gives 0.75, where dividing whole numbers would give
    // 0.
    if (healthIndicator) healthIndicator->Value(float(health) / float(PlayerData::maxHealth));
}
void Control::ChangeSatietyIndicator() {
    if (satietyIndicator) satietyIndicator->Value(float(satiety) / float(PlayerData::maxHunger));
}
void Control::ChangeEnergyIndicator() {
    if (energyIndicator) energyIndicator->Value(float(energy) / float(PlayerData::maxEnegry));
}
void Control::ChangeAmmoText() {
    // The weapon and its button exist for the player only while there is ammunition; the text is
    // written at 0 as well.
    bool show = bazookaAmmo > 0;
    if (bazookaButton) bazookaButton->SetActive(show);
    if (bazooka) bazooka->SetActive(show);
    if (ammoText) ammoText->text = fmt::format("{}/{}", bazookaAmmo, MAX_BAZOOKA_AMMO);
}

// --- pause and losing -------------------------------------------------------------------------------

void Control::MoveToDepth(GameObject* go, float z) {
    // Callers pass references that the scene may have left empty, so null is skipped. Only z
    // changes: the pause buttons sit at -5 while the panel is open and at 3 when it is closed.
    if (!go) return;
    Vec3 p = go->transform().position();
    go->transform().position(Vec3(p.x, p.y, z));
}

void Control::ShowRenderers(GameObject* go, bool show) {
    if (!go) return;
    for (Renderer* r : go->GetComponents<Renderer>()) r->enabled(show);
}

namespace {
// Needed for a pause because Char_TP::Update returns early while Pause is set and never gets to
// its own silencing; the steps would keep their last volume.
void SetLocomotionVolume(Char_TP* locomotion, float volume) {
    if (locomotion && locomotion->audioSource) locomotion->audioSource->volume(volume);
}
}  // namespace

void Control::SetPause(bool pause) {
    // Update raises showJoyst again only in unpaused frames, so clearing it here keeps the
    // joystick from being updated for the whole pause.
    showJoyst = false;
    if (pause) {
        Pause = true;
        if (screenFader) screenFader->fadeState = ScreenFader::FadeState::Pause;
        MoveToDepth(resume.get(), -5);
        MoveToDepth(quit.get(), -5);
        MoveToDepth(menu.get(), -5);
        Time::timeScale(0);
        SetLocomotionVolume(char_TP.get(), 0);
    } else {
        Pause = false;
        Time::timeScale(1);
        if (screenFader) screenFader->fadeState = ScreenFader::FadeState::Out;
        MoveToDepth(resume.get(), 3);
        MoveToDepth(quit.get(), 3);
        MoveToDepth(menu.get(), 3);
        SetLocomotionVolume(char_TP.get(), 1);
    }
}

// The game is paused first, so the screen opens over a standing world. DelayedAd still finishes
// because it adds up unscaled time, and dalayedGameOver returns to 0 to let a later loss through.
void Control::OpenLoseScreen(Ref<GameObject>& screen) {
    SetPause(true);
    AudioM::PlaySound("game_over");
    if (screen) screen->SetActive(true);
    dalayedGameOver = 0;
    StartCoroutine(DelayedAd());
}

void Control::LoseMessage() {
    ExplainLoss();
    OpenLoseScreen(LoseMenu);
}

void Control::ExplainLoss() {
    if (!loseText) return;
    // loss_ was set by Health or Satiety when the vital reached zero. GameOver can also get here
    // without either, and then the text follows the cause last stored.
    switch (loss_) {
        case Harm::Starved: loseText->text = "Your brumblet starved.\nLook for food as you go!"; break;
        case Harm::RunOver: loseText->text = "Your brumblet was run over.\nMind the cars and the trains!"; break;
        case Harm::Drowned: loseText->text = "Your brumblet drowned.\nKeep out of the water!"; break;
        case Harm::Beaten: loseText->text = "Your brumblet was beaten up.\nStrike first, grab health packs!"; break;
        case Harm::Other: loseText->text = "Your brumblet is worn out.\nHave another go!"; break;
    }
}

void Control::GameOver() {
    if (dalayedGameOver == 0) LoseMessage();
}

// Opens the second card without looking at dalayedGameOver and without writing loseText.
void Control::GameOverTime() { OpenLoseScreen(LoseMenu2); }

Routine Control::DelayedAd() {
    // Counts real time, so the advertisement comes during the pause.
    float elapsed = 0;
    while (elapsed < 2.0f) {
        elapsed += Time::unscaledDeltaTime();
        co_await NextFrame();
    }
    Log::Info("Ad");
    if (GMAdsManager::Instance) GMAdsManager::Instance->ShowInterstitial();
}

Routine Control::CloseLevelUp() {
    // The panel goes after a few seconds of real time, so also through a pause, or at a tap.
    float shown = 0;
    // Skipping one frame keeps the press that was made in the very frame of the level-up from
    // closing the panel before it is seen.
    co_await NextFrame();
    // The loop also ends when other code switches the panel off.
    while (LevelUp && LevelUp->activeSelf()) {
        shown += Time::unscaledDeltaTime();
        if (shown >= kLevelUpSeconds || Input::GetMouseButtonDown(0)) {
            LevelUp->SetActive(false);
            break;
        }
        co_await NextFrame();
    }
}

// Despite the name it is satiety that falls, by 1 after each wait of 5 seconds: 100 points last
// about 500 seconds without food. The setter turns the last point into a loss by starvation.
Routine Control::Cr_EnergyConsume() {
    for (;;) {
        if (Pause) {
            co_await WaitSeconds(1);
            continue;
        }
        co_await WaitSeconds(5);
        Satiety(satiety - 1);
    }
}

void Control::CheckTutorialCompletion() {
    // The flag means "the tutorial has been seen": without one to show it stays unwritten, so
    // that a tutorial added later is still shown once.
    if (PlayerPrefs::GetInt("Help") == 0 && tutorial) {
        tutorial->SetActive(true);
        PlayerPrefs::SetInt("Help", 1);
    }
}

// --- lifecycle ----------------------------------------------------------------------------------------

void Control::Awake() {
    // Set first, because the static setters called below reach the events and the bars through
    // this pointer.
    control = this;
    score = PlayerData::scores;
    // These values are written before the subscriptions, so none of this object's bar handlers
    // runs for them. The health bar is therefore drawn directly below, while the satiety and
    // energy bars follow at their next change.
    health = PlayerData::maxHealth;
    Satiety(PlayerData::maxHunger);
    energy = PlayerData::maxEnegry;
    if (healthIndicator) healthIndicator->Value(float(health) / float(PlayerData::maxHealth));
    EnergyHasChanged.Subscribe(this, &Control::ChangeEnergyIndicator);
    SatietyHasChanged.Subscribe(this, &Control::ChangeSatietyIndicator);
    HealthHasChanged.Subscribe(this, &Control::ChangeHealthIndicator);
    AmmoHasChanged.Subscribe(this, &Control::ChangeAmmoText);
    // Comes after the subscription on purpose: the event runs ChangeAmmoText, which hides the
    // bazooka and its button and writes the zero count.
    BazookaAmmo(0);
    StartCoroutine(Cr_EnergyConsume());
    CheckTutorialCompletion();
}

void Control::Start() {
    // Pause is class-wide, so a scene loaded out of a pause would otherwise begin with the
    // brumblet standing still; a jump request left over is dropped likewise.
    Pause = false;
    Jump = false;
    Quit = false;
}

// --- the frame ------------------------------------------------------------------------------------------

void Control::PlayOnOwnSource(AudioClip* clip) {
    if (auto* source = GetComponent<AudioSource>(); source && clip) source->PlayOneShot(clip);
}

void Control::ClickAction() {
    PlayOnOwnSource(Butt);
    // Using up the click here stops the later button checks of the same frame from acting on it
    // again.
    UI::button.reset();
    UI::butt = 0;
}

void Control::OpenPausePanel() {
    Pause = true;
    if (screenFader) screenFader->fadeState = ScreenFader::FadeState::Pause;
    // Unlike SetPause, the panel also switches the buttons' renderers, so both the depth and the
    // visibility have to be restored on closing.
    for (GameObject* b : {resume.get(), quit.get(), menu.get()}) {
        MoveToDepth(b, -5);
        ShowRenderers(b, true);
    }
    Time::timeScale(0);
}

void Control::ClosePausePanel() {
    Pause = false;
    Time::timeScale(1);
    if (screenFader) screenFader->fadeState = ScreenFader::FadeState::Out;
    for (GameObject* b : {resume.get(), quit.get(), menu.get()}) {
        MoveToDepth(b, 3);
        ShowRenderers(b, false);
    }
}

// While one of these cards is up, Update lets the pause key neither open nor close the panel.
// Settings windows are not covered here; the callers ask SettingsPanel::AnyOpen as well.
bool Control::CardShown() const {
    auto up = [](const Ref<GameObject>& card) { return card && card->activeInHierarchy(); };
    // The tutorial's cards take Escape for themselves.
    if (up(LoseMenu) || up(LoseMenu2) || up(tutorial)) return true;
    MainConroller* level = MainConroller::Instance.get();
    return level && level->winMenu && level->winMenu->gameObject().activeInHierarchy();
}

void Control::PlayerJump() {
    // A jump costs 10 energy: 9 is refused, 10 is accepted and leaves 0. The energy goes with the
    // request; Char_TP::Update takes up the Jump flag and decides whether the brumblet stands on
    // ground.
    if (energy <= 9 || jumpNow) return;
    showJoyst = false;
    Jump = true;
    AddEnergy(-10);
}

void Control::OpenMenu() { OpenPausePanel(); }

void Control::Honk() {
    showJoyst = false;
    PlayOnOwnSource(Toot);
}

void Control::Update() {
    UI::ButtonPick(GUICam.get(), 0);
    // Refreshed each frame because gold does not always come through AddScore: CharHit adds to
    // score directly.
    if (coinsText) coinsText->text = std::to_string(score);
    // Escape and a gamepad's Start open and close the pause panel; a win or lose card has
    // buttons of its own and is not closed by them.
    const bool pauseKey = Input::GetKeyDown(KeyCode::Escape) || Input::GetGamepadButtonDown(GamepadButton::Start);
    // The branch is chosen once per frame, so one key press cannot close the panel and open it
    // again. In the checks below a button's name alone only idles the joystick; the action waits
    // for UI::butt to be 1.
    if (Pause) {
        if (UI::button == "resume_btn") {
            showJoyst = false;
            if (UI::butt == 1) {
                ClickAction();
                ClosePausePanel();
            }
        }
        // Pause is tested again because the resume button may have closed the panel just above.
        // Quit blocks the key during the fade that leads out of the scene.
        if (pauseKey && Pause && !Quit && !CardShown() && !SettingsPanel::AnyOpen()) {
            showJoyst = false;
            PlayOnOwnSource(Butt);
            ClosePausePanel();
        }
        if (UI::button == "menu_btn" && Pause && !Quit) {
            showJoyst = false;
            if (UI::butt == 1) {
                ClickAction();
                if (MainConroller::Instance) {
                    MainConroller::Instance->Menu();
                } else {
                    Log::Error("the pause panel's Menu button needs a level controller");
                }
            }
        }
        if (UI::button == "stats_btn") {
            showJoyst = false;
            if (UI::butt == 1) {
                ClickAction();
                if (statistics) statistics->Show();
            }
        }
        if (UI::button == "quit_btn") {
            showJoyst = false;
            if (UI::butt == 1) {
                ClickAction();
                // Only marks the wish to leave; the scene is loaded further down once the fade has
                // ended. Time runs again, but Pause stays true, so Char_TP::Update keeps the
                // brumblet still meanwhile.
                Quit = true;
                Time::timeScale(1);
                MoveToDepth(resume.get(), -1);
                MoveToDepth(quit.get(), -1);
                MoveToDepth(menu.get(), -1);
                if (screenFader) screenFader->fadeState = ScreenFader::FadeState::In;
            }
        }
    } else {
        // Both flags start afresh in each unpaused frame, and the touches below may change them.
        // in1 left false makes LateUpdate recentre the joystick.
        in1 = false;
        showJoyst = true;
        const int halfWidth = Screen::width() / 2;
        for (const Touch& touch : Input::touches()) {
            if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) continue;
            RaycastHit hit;
            // This local `control` is the touched screen object and hides the class's own
            // `control` inside the loop.
            GameObject* control = UI::ControlAt(GUICam.get(), touch.position, &hit);
            // Tested before the check for a hit, so a touch on an empty spot counts too. On a
            // screen 1920 wide, one touch beyond x 960 idles the joystick for the frame, even with
            // another finger on the left half.
            if (touch.position.x > float(halfWidth)) showJoyst = false;
            if (!control) continue;
            const std::string& name = control->name();
            if (name == "joystick_11") {
                // The hit point plus fixed offsets becomes the local position of joystick1: a hit
                // at (-3, -100) puts it at (2, 2), with its depth kept.
                x11 = hit.point.x + 5;
                y11 = hit.point.y + 102;
                if (joystick1) {
                    Vec3 lp = joystick1->transform().localPosition();
                    joystick1->transform().localPosition(Vec3(x11, y11, lp.z));
                }
                in1 = true;
            } else if (name == "jump_btn") {
                PlayerJump();
            } else if (name == "toot_btn") {
                Honk();
            }
        }
        if (UI::button == "pause_btn") {
            showJoyst = false;
            if (UI::butt == 1) {
                ClickAction();
                OpenPausePanel();
            }
        }
        // Pause is read again because the pause button may have opened the panel just above;
        // without that the key would open it a second time.
        if (pauseKey && !Pause && !CardShown() && !SettingsPanel::AnyOpen()) {
            showJoyst = false;
            PlayOnOwnSource(Butt);
            OpenPausePanel();
        }
        // A window the player looked away from pauses as the pause button does; only the pause
        // panel resumes it.
        if (!Input::hasFocus() && !Pause) OpenMenu();
        // Gives back 5 energy per unpaused second, so a jump's 10 return in about two. Starting
        // again from 0 drops the part beyond the second, and the setter stops the gain at the
        // maximum.
        timer += Time::deltaTime();
        if (timer >= 1.0f) {
            timer = 0;
            AddEnergy(5);
        }
    }
    // Stands outside the branches above because Pause is still true during the exit fade.
    // Requiring Quit keeps a fade that ended for another reason from loading the scene, and
    // clearing it first makes the load happen once.
    if (screenFader && screenFader->fadeState == ScreenFader::FadeState::InEnd && Quit) {
        Quit = false;
        World::LoadScene("suburbScene");
    }
    // Has to come after the touch and button checks, as each of them may still clear showJoyst for
    // this frame.
    if (showJoyst && JoystickTest::joy) JoystickTest::joy->UpdateC();
}

void Control::LateUpdate() {
    UI::ButtonPick(GUICam.get(), 1);
    // With no finger on the joystick this frame it springs back to the centre; only its depth is
    // kept.
    if (!in1 && joystick1) {
        Vec3 lp = joystick1->transform().localPosition();
        joystick1->transform().localPosition(Vec3(0, 0, lp.z));
    }
}

// The strings are the keys under which these members are reached by name, so renaming one breaks
// data that uses it. loss_ and pendingHarm_ are left out and live only at run time.
ENGINE_COMPONENT(Control) {
    type.Field("Butt", &Control::Butt)
        .Field("Toot", &Control::Toot)
        .Field("GUICam", &Control::GUICam)
        .Field("Quit", &Control::Quit)
        .Field("screenFader", &Control::screenFader)
        .Field("resume", &Control::resume)
        .Field("quit", &Control::quit)
        .Field("menu", &Control::menu)
        .Field("joystick1", &Control::joystick1)
        .Field("x11", &Control::x11)
        .Field("y11", &Control::y11)
        .Field("in1", &Control::in1)
        .Field("LevelUp", &Control::LevelUp)
        .Field("LevelUpText", &Control::LevelUpText)
        .Field("coinsText", &Control::coinsText)
        .Field("bazookaButton", &Control::bazookaButton)
        .Field("bazooka", &Control::bazooka)
        .Field("ammoText", &Control::ammoText)
        .Field("tutorial", &Control::tutorial)
        .Field("LoseMenu", &Control::LoseMenu)
        .Field("LoseMenu2", &Control::LoseMenu2)
        .Field("loseText", &Control::loseText)
        .Field("soundOnHit", &Control::soundOnHit)
        .Field("soundOnAttack", &Control::soundOnAttack)
        .Field("soundOnJump", &Control::soundOnJump)
        .Field("dalayedGameOver", &Control::dalayedGameOver)
        .Field("healthIndicator", &Control::healthIndicator)
        .Field("satietyIndicator", &Control::satietyIndicator)
        .Field("energyIndicator", &Control::energyIndicator)
        .Field("char_TP", &Control::char_TP)
        .Field("statistics", &Control::statistics)
        .Field("timer", &Control::timer)
        .Field("showJoyst", &Control::showJoyst)
        .Field("jumpNow", &Control::jumpNow)
        .Method("GameOver", &Control::GameOver)
        .Method("GameOverTime", &Control::GameOverTime)
        .Method("PlayerJump", &Control::PlayerJump)
        .Method("OpenMenu", &Control::OpenMenu)
        .Method("Honk", &Control::Honk)
        .ClassField("Pause", &Control::Pause)
        .ClassField("Jump", &Control::Jump)
        .ClassField("score", &Control::score)
        .ClassField("control", &Control::control)
        .ClassField("health", &Control::health)
        .ClassField("satiety", &Control::satiety)
        .ClassField("energy", &Control::energy)
        .ClassField("bazookaAmmo", &Control::bazookaAmmo);
}
