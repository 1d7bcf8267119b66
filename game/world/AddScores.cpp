/*
 * Pays the player who enters the trigger and then deals with the pick-up itself. The non-zero
 * values are handed to Control in turn, with a popup for each, and points, health and ammo also
 * advance a mission count. After that come the sound, the optional hiding and the optional return.
 */
#include "game/world/AddScores.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/Control.h"
#include "game/services/AudioM.h"

#include <string>

using namespace engine;

namespace {
// The popups rise from this far along the pick-up's own up axis.
constexpr Vec3 kPopupOffset{0, 4, 0};

// Does nothing without a level; the payment does not depend on it, since the callers go to Control
// directly.
void Popup(const std::string& message, Transform& at, Color color) {
    if (MainConroller* level = MainConroller::Instance.get()) level->PopupMessage(message, at, kPopupOffset, color);
}

void Count(ItemType item) {
    MainConroller* level = MainConroller::Instance.get();
    if (level && level->taskController) level->taskController->IncrementItem(item);
}
}  // namespace

GameObject* AddScores::ReturnObject() { return &gameObject(); }

void AddScores::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    // Each value is paid as it is when it is not 0, a negative one included.
    if (score != 0) {
        Control::AddScore(score);
        Popup("+" + std::to_string(score), transform(), Color::white);
        // Counts pick-ups, not points: a score of 50 still adds a single Coin. A pick-up with both
        // score and hp set gives two popups and two counts.
        Count(ItemType::Coin);
    }
    if (hp != 0) {
        Control::AddHP(hp);
        Popup("+" + std::to_string(hp) + " Health", transform(), Color::red);
        Count(ItemType::HealthPack);
    }
    if (ammo != 0) {
        Control::AddAmmo(ammo);
        Popup("Bazooka +" + std::to_string(ammo) + " shoots", transform(), Color::blue);
        Count(ItemType::Bazooka);
    }
    // Food has a popup but no mission count, unlike the three values above.
    if (satiety != 0) {
        Control::AddSatiety(satiety);
        Popup("+" + std::to_string(satiety) + " Food", transform(), Color(0.55f, 0.95f, 0.35f, 1));
    }
    AudioM::PlaySound(soundOnHit);
    if (setInactiveAfterUse) gameObject().SetActive(false);
    // With regenerate set but setInactiveAfterUse off, the pick-up stays in place and pays again
    // on the next entry; the delayed call then changes nothing.
    if (regenerate) Invoke("Regenerate", kRegenerateDelay);
}

// There is no spent flag to reset: being active is all a pick-up needs to pay again.
void AddScores::Regenerate() { gameObject().SetActive(true); }

struct AddScoresFields {
    static void Describe(TypeBuilder<AddScores>& type) {
        type.Field("score", &AddScores::score)
            .Field("hp", &AddScores::hp)
            .Field("ammo", &AddScores::ammo)
            .Field("setInactiveAfterUse", &AddScores::setInactiveAfterUse)
            .Field("regenerate", &AddScores::regenerate)
            .Field("soundOnHit", &AddScores::soundOnHit)
            .Field("satiety", &AddScores::satiety)
            .Method("Regenerate", &AddScores::Regenerate);
    }
};

ENGINE_COMPONENT(AddScores) { AddScoresFields::Describe(type); }
