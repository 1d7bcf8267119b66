/*
 * Numbers the kinds of things that can be counted and gives their names in the same order, so that
 * a number and a name lead to the same kind.
 */
#pragma once

#include <span>

// The kinds of countable deeds and things; scene data stores the numbers, so they never move.
enum class ItemType : int {
    Man = 0,
    Woman = 1,
    Bench = 2,
    Fence = 3,
    Pole = 4,
    Box = 5,
    Barrel = 6,
    Bottle = 7,
    Coin = 8,
    Default = 9,
    Bin = 10,
    Dumpster = 11,
    Cabbage = 12,
    HealthPack = 13,
    Bazooka = 14,
    Dog = 15,
    BazookaFire = 16,
    Mushroom = 17,
    FuelAutomat = 18,
    Peeing = 19,
    No = 20,
    Grave = 21,
    Klumba = 22,
    Lamp = 23,
    Svetofor = 24,
    Zontik = 25,
    Hezlong = 26,
    Cat = 27,
    Geek = 28,
    Hippy = 29,
    Nadgrob = 30,
    Zombi = 31,
    Emo = 32,
    Roker = 33,
    Mankik = 34,
    BazookaKill = 35,
    Hudrant = 36,
    Old = 37,
    Worker = 38,
    Pozarn = 39,
    Kingkong = 40,
    Bicers = 41,
    Godzila = 42,
};

// One more than the highest number, 42; it has to grow with each kind added at the end.
inline constexpr int kItemTypeCount = 43;

// Names by number, so scene data may write "Bin" as well as 10.
inline std::span<const char* const> EnumNames(ItemType) {
    // Position is the number: names[10] is "Bin". A name left out would shift those after it and
    // leave a null at the end. Being static, the array outlives the call, so the returned span
    // stays valid.
    static constexpr const char* names[kItemTypeCount] = {
        "Man",         "Woman",    "Bench",       "Fence",       "Pole",    "Box",        "Barrel",  "Bottle",
        "Coin",        "Default",  "Bin",         "Dumpster",    "Cabbage", "HealthPack", "Bazooka", "Dog",
        "BazookaFire", "Mushroom", "FuelAutomat", "Peeing",      "No",      "Grave",      "Klumba",  "Lamp",
        "Svetofor",    "Zontik",   "Hezlong",     "Cat",         "Geek",    "Hippy",      "Nadgrob", "Zombi",
        "Emo",         "Roker",    "Mankik",      "BazookaKill", "Hudrant", "Old",        "Worker",  "Pozarn",
        "Kingkong",    "Bicers",   "Godzila",
    };
    return names;
}
