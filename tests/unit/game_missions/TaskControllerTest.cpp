// The mission tracker's counters: which counter each kind moves, the properties and their event.
#include "game/missions/TaskController.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <limits>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GoogleTest uses this to print a kind in failure messages, by name where there is one.
void PrintTo(ItemType kind, std::ostream* os) {
    int n = static_cast<int>(kind);
    // The range check must come before the lookup, since n indexes the name table. Kind 43 is one
    // past the end and prints as ItemType(43).
    if (n >= 0 && n < kItemTypeCount)
        *os << EnumNames(kind)[n];
    else
        *os << "ItemType(" << n << ")";
}

namespace {

// One row ties a property's name to its kind and its two accessors, so that tests can loop over
// the properties instead of repeating the same checks for each.
struct Counter {
    const char* property;
    ItemType kind;  // what a write raises
    // Plain function pointers are enough because the lambdas in the macro capture nothing.
    int (*read)(const TaskController&);
    void (*write)(TaskController&, int);
};

// P serves both as text and as the method name: t.P() picks the getter overload and t.P(v) the
// setter. COUNTER(CurrentCoins, Coin) gives the name "CurrentCoins", the kind ItemType::Coin, and
// calls to CurrentCoins.
#define COUNTER(P, K)                                                                                             \
    Counter {                                                                                                     \
#P, ItemType::K, [](const TaskController& t) { return t.P(); }, [](TaskController & t, int v) { t.P(v); } \
    }

// The 32 properties in declaration order, each with the kind that a write raises.
const Counter kCounters[] = {
    COUNTER(CurrentPee, Peeing),
    COUNTER(CurrentFuelAutomat, FuelAutomat),
    COUNTER(CurrentHealthPack, HealthPack),
    COUNTER(CurrentBazookaFire, BazookaFire),
    COUNTER(CurrentDog, Dog),
    COUNTER(CurrentMan, Man),
    COUNTER(CurrentBench, Bench),
    COUNTER(CurrentFence, Fence),
    COUNTER(CurrentBox, Box),
    COUNTER(CurrentCoins, Coin),
    COUNTER(CurrentCatKik, Cat),
    COUNTER(CurrentMushroom, Mushroom),
    COUNTER(Currentlamp, Lamp),
    COUNTER(CurrentGeek, Geek),
    COUNTER(CurrentBazookaKill, BazookaKill),
    COUNTER(CurrentHippy, Hippy),
    COUNTER(CurrentNadgrob, Nadgrob),
    COUNTER(CurrentZombi, Zombi),
    COUNTER(CurrentBin, Bin),
    COUNTER(CurrentEmo, Emo),
    COUNTER(CurrentRoker, Roker),
    COUNTER(CurrentHudrant, Hudrant),
    COUNTER(CurrentOld, Old),
    COUNTER(CurrentMankik, Mankik),
    COUNTER(CurrentKlumba, Klumba),
    COUNTER(currentZontik, Zontik),
    COUNTER(currentWorker, Worker),
    COUNTER(currentPozarn, Pozarn),
    COUNTER(currentKingkong, Kingkong),
    COUNTER(currentBicers, Bicers),
    COUNTER(currentGodzila, Godzila),
    COUNTER(currentSvetofor, Svetofor),
};

// Every kind with the number scene data stores for it and the property IncrementItem moves.
struct Kind {
    int number;
    const char* name;
    ItemType kind;
    // When set, the text must match a property name in kCounters exactly, because the test
    // compares it with what NonZero prints.
    const char* counter;  // null: not counted
};

// Rows must stay in number order without gaps, as the test checks each number against its row
// index.
const Kind kKinds[] = {
    {0, "Man", ItemType::Man, "CurrentMan"},
    {1, "Woman", ItemType::Woman, nullptr},
    {2, "Bench", ItemType::Bench, "CurrentBench"},
    {3, "Fence", ItemType::Fence, "CurrentFence"},
    {4, "Pole", ItemType::Pole, nullptr},
    {5, "Box", ItemType::Box, "CurrentBox"},
    {6, "Barrel", ItemType::Barrel, nullptr},
    {7, "Bottle", ItemType::Bottle, nullptr},
    {8, "Coin", ItemType::Coin, "CurrentCoins"},
    {9, "Default", ItemType::Default, nullptr},
    {10, "Bin", ItemType::Bin, "CurrentBin"},
    {11, "Dumpster", ItemType::Dumpster, nullptr},
    {12, "Cabbage", ItemType::Cabbage, nullptr},
    {13, "HealthPack", ItemType::HealthPack, "CurrentHealthPack"},
    {14, "Bazooka", ItemType::Bazooka, nullptr},
    {15, "Dog", ItemType::Dog, "CurrentDog"},
    {16, "BazookaFire", ItemType::BazookaFire, "CurrentBazookaFire"},
    {17, "Mushroom", ItemType::Mushroom, "CurrentMushroom"},
    {18, "FuelAutomat", ItemType::FuelAutomat, "CurrentFuelAutomat"},
    {19, "Peeing", ItemType::Peeing, "CurrentPee"},
    {20, "No", ItemType::No, nullptr},
    {21, "Grave", ItemType::Grave, nullptr},
    {22, "Klumba", ItemType::Klumba, "CurrentKlumba"},
    {23, "Lamp", ItemType::Lamp, "Currentlamp"},
    {24, "Svetofor", ItemType::Svetofor, "currentSvetofor"},
    {25, "Zontik", ItemType::Zontik, "currentZontik"},
    {26, "Hezlong", ItemType::Hezlong, nullptr},
    {27, "Cat", ItemType::Cat, "CurrentCatKik"},
    {28, "Geek", ItemType::Geek, "CurrentGeek"},
    {29, "Hippy", ItemType::Hippy, "CurrentHippy"},
    {30, "Nadgrob", ItemType::Nadgrob, "CurrentNadgrob"},
    {31, "Zombi", ItemType::Zombi, "CurrentZombi"},
    {32, "Emo", ItemType::Emo, "CurrentEmo"},
    {33, "Roker", ItemType::Roker, "CurrentRoker"},
    {34, "Mankik", ItemType::Mankik, "CurrentMankik"},
    {35, "BazookaKill", ItemType::BazookaKill, "CurrentBazookaKill"},
    {36, "Hudrant", ItemType::Hudrant, "CurrentHudrant"},
    {37, "Old", ItemType::Old, "CurrentOld"},
    {38, "Worker", ItemType::Worker, "currentWorker"},
    {39, "Pozarn", ItemType::Pozarn, "currentPozarn"},
    {40, "Kingkong", ItemType::Kingkong, "currentKingkong"},
    {41, "Bicers", ItemType::Bicers, "currentBicers"},
    {42, "Godzila", ItemType::Godzila, "currentGodzila"},
};

class Counters : public RuntimeTest {
protected:
    // Each call creates another tracker with its counters at 0 and leaves earlier ones in the
    // world. Clearing heard_ keeps their events out of the next expectation.
    TaskController* NewTracker() {
        auto* t = GameObject::Create("Tasks")->AddComponent<TaskController>();
        heard_.clear();
        t->ItemIncremented.Subscribe([this](ItemType k) { heard_.push_back(k); });
        return t;
    }
    // Counters that are not 0, as "Property=value".
    static std::vector<std::string> NonZero(const TaskController& t) {
        // Looks at every row of kCounters, so a match against a single entry also proves that the
        // other counters are still 0.
        std::vector<std::string> out;
        for (const Counter& c : kCounters)
            if (int v = c.read(t)) out.push_back(std::string(c.property) + "=" + std::to_string(v));
        return out;
    }
    std::vector<ItemType> heard_;
};

TEST_F(Counters, EachKindMovesOnlyItsOwnCounterByOnePerReport) {
    // Must hold before the loop, which uses the row index to look up names in a table of
    // kItemTypeCount entries.
    ASSERT_EQ(std::size(kKinds), static_cast<size_t>(kItemTypeCount));
    int counted = 0;
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& row = kKinds[i];
        SCOPED_TRACE(row.name);
        // Scene data stores these numbers and may name them.
        EXPECT_EQ(row.number, static_cast<int>(i));
        EXPECT_EQ(static_cast<int>(row.kind), row.number);
        EXPECT_STREQ(EnumNames(row.kind)[i], row.name);

        TaskController* t = NewTracker();
        // Two reports tell adding one apart from setting the counter to 1: the result must be 2,
        // with one event for each report.
        t->IncrementItem(row.kind);
        t->IncrementItem(row.kind);
        if (row.counter) {
            ++counted;
            EXPECT_THAT(NonZero(*t), ElementsAre(std::string(row.counter) + "=2"));
            EXPECT_THAT(heard_, ElementsAre(row.kind, row.kind));
        } else {
            // A kind without a counter is accepted silently: nothing moves and no event is raised.
            EXPECT_THAT(NonZero(*t), IsEmpty());
            EXPECT_THAT(heard_, IsEmpty());
        }
    }
    // 43 kinds less the 11 rows with a null counter leaves 32, one for each property. A row that
    // lost its counter name by mistake would show here.
    EXPECT_EQ(counted, 32);
}

TEST_F(Counters, WritingAPropertyStoresThenRaisesItsKindEvenWhenUnchanged) {
    for (const Counter& c : kCounters) {
        SCOPED_TRACE(c.property);
        TaskController* t = NewTracker();
        std::vector<int> seen;  // the value a listener reads inside the raise
        // Reads the property during the event, which shows whether the value was stored before the
        // raise. The listener refers to this pass's seen list, so its tracker must not be written
        // to after the pass ends.
        t->ItemIncremented.Subscribe([&seen, t, &c](ItemType) { seen.push_back(c.read(*t)); });

        // The second 7 changes nothing but must still raise, and the 3 shows that a write replaces
        // the value and may lower it. Adding instead would end at 17.
        c.write(*t, 7);
        c.write(*t, 7);
        c.write(*t, 3);
        EXPECT_THAT(NonZero(*t), ElementsAre(std::string(c.property) + "=3"));
        EXPECT_THAT(heard_, ElementsAre(c.kind, c.kind, c.kind));
        EXPECT_THAT(seen, ElementsAre(7, 7, 3));
    }
}

TEST_F(Counters, ListenersHearEachCountInOrderAndNestedReportsRunInsideTheRaise) {
    TaskController* t = NewTracker();
    std::vector<std::string> calls;
    // Notes who was called, for which kind, and both counters at that moment, so one string checks
    // order and state together. The kind indexes the name table and must be within it.
    auto record = [&](const char* who, ItemType k) {
        calls.push_back(std::string(who) + ":" + EnumNames(k)[static_cast<int>(k)] + " coins=" +
                        std::to_string(t->CurrentCoins()) + " fuel=" + std::to_string(t->CurrentFuelAutomat()));
    };
    // Reports a second kind from inside a raise. Only HealthPack triggers it, so the nested
    // Mushroom report does not nest again.
    t->ItemIncremented.Subscribe([&](ItemType k) {
        record("a", k);
        if (k == ItemType::HealthPack) t->IncrementItem(ItemType::Mushroom);
    });
    t->ItemIncremented.Subscribe([&](ItemType k) { record("b", k); });

    // What one explosion reports.
    t->IncrementItem(ItemType::Coin);
    t->IncrementItem(ItemType::FuelAutomat);
    // Both listeners hear the coin while fuel is still 0: the first report finishes completely
    // before the second one counts.
    EXPECT_THAT(calls, ElementsAre("a:Coin coins=1 fuel=0", "b:Coin coins=1 fuel=0", "a:FuelAutomat coins=1 fuel=1",
                                   "b:FuelAutomat coins=1 fuel=1"));

    calls.clear();
    t->IncrementItem(ItemType::HealthPack);
    // The nested report reaches both listeners before the outer one moves on, so b hears Mushroom
    // ahead of HealthPack although HealthPack was counted first.
    EXPECT_THAT(calls, ElementsAre("a:HealthPack coins=1 fuel=1", "a:Mushroom coins=1 fuel=1",
                                   "b:Mushroom coins=1 fuel=1", "b:HealthPack coins=1 fuel=1"));
    EXPECT_EQ(t->CurrentHealthPack(), 1);
    EXPECT_EQ(t->CurrentMushroom(), 1);
}

TEST_F(Counters, KindsOutsideTheTableAreLoggedAndIgnored) {
    TaskController* t = NewTracker();
    // 43 is the first number past the last kind, -1 lies below the first, and 1000 is far outside.
    // Each must leave its own log line and change no counter.
    for (int n : {43, -1, 1000}) t->IncrementItem(static_cast<ItemType>(n));
    EXPECT_THAT(NonZero(*t), IsEmpty());
    EXPECT_THAT(heard_, IsEmpty());
    EXPECT_EQ(log_.Count("unknown item kind 43"), 1);
    EXPECT_EQ(log_.Count("unknown item kind -1"), 1);
    EXPECT_EQ(log_.Count("unknown item kind 1000"), 1);
}

TEST_F(Counters, ACounterAtTheTopStaysThereAndStillRaises) {
    TaskController* t = NewTracker();
    // This write raises Coin too, which accounts for the first of the two events expected below.
    t->CurrentCoins(std::numeric_limits<int>::max());
    // Adding one here would overflow a signed int, so the counter is held at its maximum while
    // listeners are still told.
    t->IncrementItem(ItemType::Coin);
    EXPECT_EQ(t->CurrentCoins(), std::numeric_limits<int>::max());
    EXPECT_THAT(heard_, ElementsAre(ItemType::Coin, ItemType::Coin));
}

}  // namespace
