/*
 * Counts the player's deeds and decides when the mission is done. A deed enters through
 * IncrementItem, whose counter property calls Store; that raises ItemIncremented, and
 * CheckMission, subscribed in Awake, compares the counter with the level's goal and raises
 * MissionCompleted. CompleteMission is the direct way for quest triggers and also unlocks, saves
 * and shows the win screen. The object itself stands at the mission's zone: its sphere is the
 * trigger and its position is what the arrow points to. Awake must pad the tables before
 * SetMission reads them.
 */
#include "game/missions/TaskController.h"

#include "engine/physics/Physics.h"
#include "game/level/WinScreen.h"
#include "game/missions/TextManager.h"
#include "game/services/AudioM.h"
#include "game/services/PlayerData.h"

#include <limits>

using namespace engine;

namespace {

// A counter that has somehow reached the top stays there rather than overflowing.
int Next(int value) { return value == std::numeric_limits<int>::max() ? value : value + 1; }

}  // namespace

namespace {
// What each mission counts and how many it needs, by level (0, the free regime, counts nothing).
struct Goal {
    // Getter and setter share a name; this const signature without arguments is what picks the
    // getter.
    int (TaskController::*counter)() const;
    int target;
};
// The row number is the level: row 1 asks for 15 coins, row 2 for 3 of CurrentCatKik. Rows must
// not be missing, because the array would be filled up with null counters that CheckMission would
// then call. Row 0 is null on purpose and is never reached there.
const Goal kGoals[TaskController::kLevelCount] = {
    {nullptr, 0},
    {&TaskController::CurrentCoins, 15},
    {&TaskController::CurrentCatKik, 3},
    {&TaskController::CurrentMushroom, 1},
    {&TaskController::Currentlamp, 5},
    {&TaskController::CurrentGeek, 3},
    {&TaskController::CurrentCoins, 20},
    {&TaskController::CurrentBazookaKill, 9},
    {&TaskController::CurrentHippy, 2},
    {&TaskController::CurrentNadgrob, 30},
    {&TaskController::CurrentZombi, 1},
    {&TaskController::CurrentBin, 10},
    {&TaskController::CurrentEmo, 7},
    {&TaskController::CurrentMushroom, 2},
    {&TaskController::CurrentGeek, 2},
    {&TaskController::CurrentHudrant, 5},
    {&TaskController::CurrentCoins, 10},
    {&TaskController::CurrentBazookaFire, 10},
    {&TaskController::CurrentOld, 15},
    {&TaskController::CurrentKlumba, 10},
    {&TaskController::currentKingkong, 1},
    {&TaskController::currentZontik, 5},
    {&TaskController::currentWorker, 5},
    {&TaskController::CurrentMankik, 20},
    {&TaskController::CurrentMushroom, 3},
    {&TaskController::currentPozarn, 5},
    {&TaskController::CurrentCoins, 30},
    {&TaskController::CurrentMankik, 30},
    {&TaskController::currentBicers, 3},
    {&TaskController::currentSvetofor, 10},
    {&TaskController::currentGodzila, 1},
};

// Has to come before any cast to size_t, which would turn a negative level into a huge index.
bool InLevelRange(int level) { return level >= 0 && level < TaskController::kLevelCount; }
}  // namespace

void TaskController::Awake() {
    // The mission set-up indexes the tables by level, so they are made whole first.
    PadLevelTables();
    // Sets ID, which the arrow's coroutine tests as soon as it runs.
    SetMission(PlayerData::missionLevel);
    if (!positions.empty() && !radiuses.empty()) StartCoroutine(CrUpdateArrow());
    // In the free regime the counters still rise, but nobody compares them with a goal.
    if (PlayerData::missionLevel >= 1 && PlayerData::missionLevel <= PlayerData::kMissionCount) {
        ItemIncremented.Subscribe([this](ItemType) { CheckMission(); });
        subscribed_ = true;
    }
}

// The listener added in Awake holds a bare this and must not outlive the object.
void TaskController::OnDestroy() { ItemIncremented.Clear(); }

void TaskController::SetMission(int id) {
    // Stored even when out of range, which is why CompleteMission and CrUpdateArrow test ID again
    // before indexing with it.
    ID = id;
    if (!InLevelRange(id)) {
        // Nothing the menu or the next-level button offers; a level without entries has no zone.
        Log::Error("TaskController: level {} has no mission", id);
        if (auto* zone = GetComponent<SphereCollider>()) zone->enabled(false);
        if (arrow) arrow->gameObject().SetActive(false);
        // Leaves before the tables are read; the briefing text stays as it was.
        return;
    }
    auto* zone = GetComponent<SphereCollider>();
    // A radius of 0 marks a level without a zone, which is also what padding gives.
    if (radiuses[size_t(id)] != 0) {
        if (zone) zone->enabled(true);
        if (arrow) arrow->gameObject().SetActive(true);
        // Moves the tracker itself, and with it the trigger sphere and the arrow's aim. A level
        // with no position set keeps the place it had.
        if (Transform* p = positions[size_t(id)].get()) transform().position(p->position());
        if (zone) zone->radius = radiuses[size_t(id)];
        Log::Info("{}", radiuses[size_t(id)]);
    } else {
        if (zone) zone->enabled(false);
        if (arrow) arrow->gameObject().SetActive(false);
    }
    std::string text = descriptions[size_t(id)];
    // The texts carry a backslash followed by the letter n as two characters; each pair becomes
    // one line break. The search can resume at the same spot, since a line break doesn't match the
    // pattern.
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) text.replace(at, 2, "\n");
    if (textManager) textManager->ShowText(text);
}

void TaskController::CheckMission() {
    int level = PlayerData::missionLevel;
    // Keeps level 0, with its null counter, and levels outside the table away from the call below.
    if (level < 1 || level > PlayerData::kMissionCount) return;
    // Chosen by the saved level, not by ID. On level 1 the 15th coin raises the event, and so does
    // the 16th.
    const Goal& goal = kGoals[level];
    int count = (this->*goal.counter)();
    if (progressText) progressText->text = std::to_string(count);
    // No latch: every later deed completes it again, as the win flow expects.
    if (count >= goal.target) MissionCompleted.Invoke();
}

void TaskController::CompleteMission() {
    // Listeners run before the unlock, the save and the win screen. One that called
    // CompleteMission itself would raise the event again without end.
    MissionCompleted.Invoke();
    // The unlock comes first in the condition, so it is tried even without a PlayerData instance;
    // the save follows only if it reports true.
    if (PlayerData::UnlockNextMission() && PlayerData::instance) PlayerData::instance->SaveData();
    AudioM::PlaySound("event");
    // Takes the reward by ID, the level last given to SetMission. A reward of 0 still shows the
    // panel.
    if (win_screen && InLevelRange(ID)) win_screen->Show(rewards[size_t(ID)]);
}

Routine TaskController::CrUpdateArrow() {
    for (;;) {
        // Tested each frame, so the loop ends once the level has no zone. Awake is the only place
        // that starts it.
        if (!InLevelRange(ID) || radiuses[size_t(ID)] == 0) co_return;
        if (arrow) {
            arrow->LookAt(transform().position());
            Vec3 e = arrow->eulerAngles();
            // LookAt turns the arrow on all axes; x is then fixed at 60 and only the other two are
            // kept, so angles of 12, 90, 0 become 60, 90, 0.
            arrow->eulerAngles(Vec3(60, e.y, e.z));
        }
        // Gives the frame back; without it the loop would never let the game go on.
        co_await NextFrame();
    }
}

void TaskController::OnTriggerEnter(Collider& other) {
    // Inside the zone the arrow has nothing left to point to; OnTriggerExit turns it on again.
    // Colliders without the Player tag change nothing.
    if (other.CompareTag("Player") && arrow) arrow->gameObject().SetActive(false);
}

void TaskController::OnTriggerExit(Collider& other) {
    if (other.CompareTag("Player") && arrow) arrow->gameObject().SetActive(true);
}

void TaskController::IncrementItem(ItemType item) {
    int n = static_cast<int>(item);
    // An ItemType can hold any int, for example 43 from scene data, and such a value would pass
    // through the switch unnoticed.
    if (n < 0 || n >= kItemTypeCount) {
        Log::Warning("TaskController: unknown item kind {} is not counted", n);
        return;
    }
    // Each counted kind reads its getter, adds one through Next and writes by the setter, never
    // the field, since the setter is what raises ItemIncremented. With 14 coins, another Coin
    // stores 15 and the goal is checked at once. There is no default, so a compiler can warn when
    // a new kind is missing here.
    switch (item) {
        case ItemType::Man: CurrentMan(Next(CurrentMan())); break;
        case ItemType::Bench: CurrentBench(Next(CurrentBench())); break;
        case ItemType::Fence: CurrentFence(Next(CurrentFence())); break;
        case ItemType::Box: CurrentBox(Next(CurrentBox())); break;
        case ItemType::Coin: CurrentCoins(Next(CurrentCoins())); break;
        case ItemType::Bin: CurrentBin(Next(CurrentBin())); break;
        case ItemType::HealthPack: CurrentHealthPack(Next(CurrentHealthPack())); break;
        case ItemType::Dog: CurrentDog(Next(CurrentDog())); break;
        case ItemType::BazookaFire: CurrentBazookaFire(Next(CurrentBazookaFire())); break;
        case ItemType::Mushroom: CurrentMushroom(Next(CurrentMushroom())); break;
        case ItemType::FuelAutomat: CurrentFuelAutomat(Next(CurrentFuelAutomat())); break;
        case ItemType::Peeing: CurrentPee(Next(CurrentPee())); break;
        case ItemType::Klumba: CurrentKlumba(Next(CurrentKlumba())); break;
        case ItemType::Lamp: Currentlamp(Next(Currentlamp())); break;
        case ItemType::Svetofor: currentSvetofor(Next(currentSvetofor())); break;
        case ItemType::Zontik: currentZontik(Next(currentZontik())); break;
        case ItemType::Cat: CurrentCatKik(Next(CurrentCatKik())); break;
        case ItemType::Geek: CurrentGeek(Next(CurrentGeek())); break;
        case ItemType::Hippy: CurrentHippy(Next(CurrentHippy())); break;
        case ItemType::Nadgrob: CurrentNadgrob(Next(CurrentNadgrob())); break;
        case ItemType::Zombi: CurrentZombi(Next(CurrentZombi())); break;
        case ItemType::Emo: CurrentEmo(Next(CurrentEmo())); break;
        case ItemType::Roker: CurrentRoker(Next(CurrentRoker())); break;
        case ItemType::Mankik: CurrentMankik(Next(CurrentMankik())); break;
        case ItemType::BazookaKill: CurrentBazookaKill(Next(CurrentBazookaKill())); break;
        case ItemType::Hudrant: CurrentHudrant(Next(CurrentHudrant())); break;
        case ItemType::Old: CurrentOld(Next(CurrentOld())); break;
        case ItemType::Worker: currentWorker(Next(currentWorker())); break;
        case ItemType::Pozarn: currentPozarn(Next(currentPozarn())); break;
        case ItemType::Kingkong: currentKingkong(Next(currentKingkong())); break;
        case ItemType::Bicers: currentBicers(Next(currentBicers())); break;
        case ItemType::Godzila: currentGodzila(Next(currentGodzila())); break;
        // These raise no event either, so they never lead to a goal check.
        case ItemType::Woman:
        case ItemType::Pole:
        case ItemType::Barrel:
        case ItemType::Bottle:
        case ItemType::Default:
        case ItemType::Dumpster:
        case ItemType::Cabbage:
        case ItemType::Bazooka:
        case ItemType::No:
        case ItemType::Grave:
        case ItemType::Hezlong: break;  // kinds without a counter
    }
}

// The setters differ only in their counter and kind, and the two must match, as the kind is what
// listeners are told. The value is taken as it comes: writing CurrentCoins(20) directly is checked
// against the goal just like a counted coin.
void TaskController::CurrentPee(int value) { Store(currentPee, value, ItemType::Peeing); }
void TaskController::CurrentFuelAutomat(int value) { Store(currentFuelAutomat, value, ItemType::FuelAutomat); }
void TaskController::CurrentHealthPack(int value) { Store(currentHealthPack, value, ItemType::HealthPack); }
void TaskController::CurrentBazookaFire(int value) { Store(currentBazookaFire, value, ItemType::BazookaFire); }
void TaskController::CurrentDog(int value) { Store(currentDog, value, ItemType::Dog); }
void TaskController::CurrentMan(int value) { Store(currentMan, value, ItemType::Man); }
void TaskController::CurrentBench(int value) { Store(currentBench, value, ItemType::Bench); }
void TaskController::CurrentFence(int value) { Store(currentFence, value, ItemType::Fence); }
void TaskController::CurrentBox(int value) { Store(currentBox, value, ItemType::Box); }
void TaskController::CurrentCoins(int value) { Store(currentCoins, value, ItemType::Coin); }
void TaskController::CurrentCatKik(int value) { Store(currentCatKik, value, ItemType::Cat); }
void TaskController::CurrentMushroom(int value) { Store(currentMushroom, value, ItemType::Mushroom); }
void TaskController::Currentlamp(int value) { Store(currentLamp, value, ItemType::Lamp); }
void TaskController::CurrentGeek(int value) { Store(currentGeek, value, ItemType::Geek); }
void TaskController::CurrentBazookaKill(int value) { Store(currentBazookaKill, value, ItemType::BazookaKill); }
void TaskController::CurrentHippy(int value) { Store(currentHippy, value, ItemType::Hippy); }
void TaskController::CurrentNadgrob(int value) { Store(currentNadgrob, value, ItemType::Nadgrob); }
void TaskController::CurrentZombi(int value) { Store(currentZombi, value, ItemType::Zombi); }
void TaskController::CurrentBin(int value) { Store(currentBin, value, ItemType::Bin); }
void TaskController::CurrentEmo(int value) { Store(currentEmo, value, ItemType::Emo); }
void TaskController::CurrentRoker(int value) { Store(currentRoker, value, ItemType::Roker); }
void TaskController::CurrentHudrant(int value) { Store(currentHudrant, value, ItemType::Hudrant); }
void TaskController::CurrentOld(int value) { Store(currentOld, value, ItemType::Old); }
void TaskController::CurrentMankik(int value) { Store(currentMankik, value, ItemType::Mankik); }
void TaskController::CurrentKlumba(int value) { Store(currentKlumba, value, ItemType::Klumba); }
// From here the capitals are swapped: the field is CurrentZontik and the property currentZontik,
// the reverse of those above.
void TaskController::currentZontik(int value) { Store(CurrentZontik, value, ItemType::Zontik); }
void TaskController::currentWorker(int value) { Store(CurrentWorker, value, ItemType::Worker); }
void TaskController::currentPozarn(int value) { Store(CurrentPozarn, value, ItemType::Pozarn); }
void TaskController::currentKingkong(int value) { Store(CurrentKingkong, value, ItemType::Kingkong); }
void TaskController::currentBicers(int value) { Store(CurrentBicers, value, ItemType::Bicers); }
void TaskController::currentGodzila(int value) { Store(CurrentGodzila, value, ItemType::Godzila); }
void TaskController::currentSvetofor(int value) { Store(CurrentSvetofor, value, ItemType::Svetofor); }

void TaskController::Store(int& counter, int value, ItemType kind) {
    // Must precede the event, because CheckMission reads the counter back: the other way round,
    // the 15th coin would still be seen as 14.
    counter = value;
    ItemIncremented.Invoke(kind);
}

void TaskController::PadLevelTables() {
    std::string shortLists;
    // Generic, because the lists hold different types: references, floats, ints and strings.
    auto pad = [&shortLists](auto& list, const char* name) {
        // Longer lists are left alone; nothing is ever cut.
        if (list.size() >= static_cast<size_t>(kLevelCount)) return;
        // Notes the size before resize changes it, so the warning tells how many entries there
        // were, as in "radiuses (12), rewards (5)".
        shortLists += fmt::format("{}{} ({})", shortLists.empty() ? "" : ", ", name, list.size());
        // The new entries are zero or empty, which SetMission reads as a level with no zone and no
        // briefing.
        list.resize(kLevelCount);
    };
    pad(positions, "positions");
    pad(radiuses, "radiuses");
    pad(rewards, "rewards");
    pad(special_names, "special_names");
    pad(descriptions, "descriptions");
    // One warning covers all the short lists together.
    if (!shortLists.empty())
        Log::Warning(
            "TaskController '{}': per-level lists need {} entries, levels 0 to {}; {} filled with "
            "levels that have no zone, no reward and no texts",
            name(), kLevelCount, PlayerData::kMissionCount, shortLists);
}

// Registers the private counters too, so that the state dump shows them.
struct TaskControllerFields {
    // The counters are private and the header befriends this struct alone, so their registration
    // has to live here. A new counted kind needs its number and name in ItemType.h, a field with
    // getter and setter, a case in IncrementItem and a line here.
    static void Describe(TypeBuilder<TaskController>& type) {
        type.Field("progressText", &TaskController::progressText)
            .Field("win_screen", &TaskController::win_screen)
            .Field("textManager", &TaskController::textManager)
            .Field("arrow", &TaskController::arrow)
            .Field("ID", &TaskController::ID)
            .Method("CompleteMission", &TaskController::CompleteMission)
            .Field("currentPee", &TaskController::currentPee)
            .Field("currentFuelAutomat", &TaskController::currentFuelAutomat)
            .Field("currentHealthPack", &TaskController::currentHealthPack)
            .Field("currentBazookaFire", &TaskController::currentBazookaFire)
            .Field("currentDog", &TaskController::currentDog)
            .Field("currentMan", &TaskController::currentMan)
            .Field("currentBench", &TaskController::currentBench)
            .Field("currentFence", &TaskController::currentFence)
            .Field("currentBox", &TaskController::currentBox)
            .Field("currentCoins", &TaskController::currentCoins)
            .Field("currentCatKik", &TaskController::currentCatKik)
            .Field("currentMushroom", &TaskController::currentMushroom)
            .Field("currentLamp", &TaskController::currentLamp)
            .Field("currentGeek", &TaskController::currentGeek)
            .Field("currentBazookaKill", &TaskController::currentBazookaKill)
            .Field("currentHippy", &TaskController::currentHippy)
            .Field("currentNadgrob", &TaskController::currentNadgrob)
            .Field("currentZombi", &TaskController::currentZombi)
            .Field("currentBin", &TaskController::currentBin)
            .Field("currentEmo", &TaskController::currentEmo)
            .Field("currentRoker", &TaskController::currentRoker)
            .Field("currentHudrant", &TaskController::currentHudrant)
            .Field("currentOld", &TaskController::currentOld)
            .Field("currentMankik", &TaskController::currentMankik)
            .Field("currentKlumba", &TaskController::currentKlumba)
            .Field("CurrentZontik", &TaskController::CurrentZontik)
            .Field("CurrentWorker", &TaskController::CurrentWorker)
            .Field("CurrentPozarn", &TaskController::CurrentPozarn)
            .Field("CurrentKingkong", &TaskController::CurrentKingkong)
            .Field("CurrentBicers", &TaskController::CurrentBicers)
            .Field("CurrentGodzila", &TaskController::CurrentGodzila)
            .Field("CurrentSvetofor", &TaskController::CurrentSvetofor)
            .Field("positions", &TaskController::positions)
            .Field("radiuses", &TaskController::radiuses)
            .Field("rewards", &TaskController::rewards)
            .Field("special_names", &TaskController::special_names)
            .Field("descriptions", &TaskController::descriptions);
    }
};

// Only forwards, since this body has no access to the private counters.
ENGINE_COMPONENT(TaskController) { TaskControllerFields::Describe(type); }
