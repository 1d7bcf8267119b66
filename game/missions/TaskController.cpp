#include "game/missions/TaskController.h"

#include <limits>

using namespace engine;

namespace {

// A counter that has somehow reached the top stays there rather than overflowing.
int Next(int value) { return value == std::numeric_limits<int>::max() ? value : value + 1; }

}  // namespace

void TaskController::Awake() {
    // The mission set-up indexes the tables by level, so they are made whole first.
    PadLevelTables();
}

void TaskController::IncrementItem(ItemType item) {
    int n = static_cast<int>(item);
    if (n < 0 || n >= kItemTypeCount) {
        Log::Warning("TaskController: unknown item kind {} is not counted", n);
        return;
    }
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
    case ItemType::Hezlong:
        break;  // kinds without a counter
    }
}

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
void TaskController::currentZontik(int value) { Store(CurrentZontik, value, ItemType::Zontik); }
void TaskController::currentWorker(int value) { Store(CurrentWorker, value, ItemType::Worker); }
void TaskController::currentPozarn(int value) { Store(CurrentPozarn, value, ItemType::Pozarn); }
void TaskController::currentKingkong(int value) { Store(CurrentKingkong, value, ItemType::Kingkong); }
void TaskController::currentBicers(int value) { Store(CurrentBicers, value, ItemType::Bicers); }
void TaskController::currentGodzila(int value) { Store(CurrentGodzila, value, ItemType::Godzila); }
void TaskController::currentSvetofor(int value) { Store(CurrentSvetofor, value, ItemType::Svetofor); }

void TaskController::Store(int& counter, int value, ItemType kind) {
    counter = value;
    ItemIncremented.Invoke(kind);
}

void TaskController::PadLevelTables() {
    std::string shortLists;
    auto pad = [&shortLists](auto& list, const char* name) {
        if (list.size() >= static_cast<size_t>(kLevelCount)) return;
        shortLists += fmt::format("{}{} ({})", shortLists.empty() ? "" : ", ", name, list.size());
        list.resize(kLevelCount);
    };
    pad(positions, "positions");
    pad(radiuses, "radiuses");
    pad(rewards, "rewards");
    pad(special_names, "special_names");
    pad(descriptions, "descriptions");
    if (!shortLists.empty())
        Log::Warning("TaskController '{}': per-level lists need {} entries, levels 0 to 30; {} filled with "
                     "levels that have no zone, no reward and no texts",
                     name(), kLevelCount, shortLists);
}

// Registers the private counters too, so that the state dump shows them.
struct TaskControllerFields {
    static void Describe(TypeBuilder<TaskController>& type) {
        type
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

BRUMBLET_COMPONENT(TaskController) { TaskControllerFields::Describe(type); }
