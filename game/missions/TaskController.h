#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"
#include "game/missions/ItemType.h"
#include "game/services/PlayerData.h"

#include <string>
#include <vector>

// The mission tracker: the level's deed counters, its per-level tables and the mission events.
class TextManager;
class WinScreen;

class TaskController : public engine::Behaviour {
    // One counter per counted kind, 0 at every scene load and never saved. Only the properties
    // write them, so that every change is heard through ItemIncremented.
    int currentPee = 0;
    int currentFuelAutomat = 0;
    int currentHealthPack = 0;
    int currentBazookaFire = 0;
    int currentDog = 0;
    int currentMan = 0;
    int currentBench = 0;
    int currentFence = 0;
    int currentBox = 0;
    int currentCoins = 0;
    int currentCatKik = 0;
    int currentMushroom = 0;
    int currentLamp = 0;
    int currentGeek = 0;
    int currentBazookaKill = 0;
    int currentHippy = 0;
    int currentNadgrob = 0;
    int currentZombi = 0;
    int currentBin = 0;
    int currentEmo = 0;
    int currentRoker = 0;
    int currentHudrant = 0;
    int currentOld = 0;
    int currentMankik = 0;
    int currentKlumba = 0;
    int CurrentZontik = 0;
    int CurrentWorker = 0;
    int CurrentPozarn = 0;
    int CurrentKingkong = 0;
    int CurrentBicers = 0;
    int CurrentGodzila = 0;
    int CurrentSvetofor = 0;

public:
    // Level 0 is the free regime, then the missions; each table has an entry per level.
    static constexpr int kLevelCount = PlayerData::kMissionCount + 1;

    std::vector<engine::Ref<engine::Transform>> positions = std::vector<engine::Ref<engine::Transform>>(kLevelCount);
    std::vector<float> radiuses = std::vector<float>(kLevelCount);
    std::vector<int> rewards = std::vector<int>(kLevelCount);
    std::vector<std::string> special_names = std::vector<std::string>(kLevelCount);
    std::vector<std::string> descriptions = std::vector<std::string>(kLevelCount);

    // The kind whose counter was just written.
    engine::Event<ItemType> ItemIncremented;
    engine::Event<> MissionCompleted;

    engine::Ref<engine::Text> progressText;
    engine::Ref<WinScreen> win_screen;
    engine::Ref<TextManager> textManager;
    engine::Ref<engine::Transform> arrow;
    int ID = 0;

    void Awake() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    // Sets up the mission of a level: its zone and arrow, and its briefing.
    void SetMission(int id);
    // Finishes the current mission at once; the quest triggers call it.
    void CompleteMission();

    // Counts one deed of a kind; kinds without a counter are ignored.
    void IncrementItem(ItemType item);

    // Writing a counter stores the value, then raises ItemIncremented with its kind, even when
    // the value is unchanged.
    int CurrentPee() const { return currentPee; }
    void CurrentPee(int value);
    int CurrentFuelAutomat() const { return currentFuelAutomat; }
    void CurrentFuelAutomat(int value);
    int CurrentHealthPack() const { return currentHealthPack; }
    void CurrentHealthPack(int value);
    int CurrentBazookaFire() const { return currentBazookaFire; }
    void CurrentBazookaFire(int value);
    int CurrentDog() const { return currentDog; }
    void CurrentDog(int value);
    int CurrentMan() const { return currentMan; }
    void CurrentMan(int value);
    int CurrentBench() const { return currentBench; }
    void CurrentBench(int value);
    int CurrentFence() const { return currentFence; }
    void CurrentFence(int value);
    int CurrentBox() const { return currentBox; }
    void CurrentBox(int value);
    int CurrentCoins() const { return currentCoins; }
    void CurrentCoins(int value);
    int CurrentCatKik() const { return currentCatKik; }
    void CurrentCatKik(int value);
    int CurrentMushroom() const { return currentMushroom; }
    void CurrentMushroom(int value);
    int Currentlamp() const { return currentLamp; }
    void Currentlamp(int value);
    int CurrentGeek() const { return currentGeek; }
    void CurrentGeek(int value);
    int CurrentBazookaKill() const { return currentBazookaKill; }
    void CurrentBazookaKill(int value);
    int CurrentHippy() const { return currentHippy; }
    void CurrentHippy(int value);
    int CurrentNadgrob() const { return currentNadgrob; }
    void CurrentNadgrob(int value);
    int CurrentZombi() const { return currentZombi; }
    void CurrentZombi(int value);
    int CurrentBin() const { return currentBin; }
    void CurrentBin(int value);
    int CurrentEmo() const { return currentEmo; }
    void CurrentEmo(int value);
    int CurrentRoker() const { return currentRoker; }
    void CurrentRoker(int value);
    int CurrentHudrant() const { return currentHudrant; }
    void CurrentHudrant(int value);
    int CurrentOld() const { return currentOld; }
    void CurrentOld(int value);
    int CurrentMankik() const { return currentMankik; }
    void CurrentMankik(int value);
    int CurrentKlumba() const { return currentKlumba; }
    void CurrentKlumba(int value);
    int currentZontik() const { return CurrentZontik; }
    void currentZontik(int value);
    int currentWorker() const { return CurrentWorker; }
    void currentWorker(int value);
    int currentPozarn() const { return CurrentPozarn; }
    void currentPozarn(int value);
    int currentKingkong() const { return CurrentKingkong; }
    void currentKingkong(int value);
    int currentBicers() const { return CurrentBicers; }
    void currentBicers(int value);
    int currentGodzila() const { return CurrentGodzila; }
    void currentGodzila(int value);
    int currentSvetofor() const { return CurrentSvetofor; }
    void currentSvetofor(int value);

private:
    friend struct TaskControllerFields;
    // The level's condition: shows its counter and completes at the target, on every count.
    void CheckMission();
    engine::Routine CrUpdateArrow();
    bool subscribed_ = false;
    void Store(int& counter, int value, ItemType kind);
    void PadLevelTables();
};
