#include "game/player/Pee.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/Control.h"
#include "game/services/AudioM.h"

using namespace engine;

namespace {
// Goes by the object's name, so a collider on a differently named part of the brumblet does not
// switch the button.
bool IsPlayerBody(const Collider& c) { return c.gameObject().name() == "PLAYER"; }
TaskController* Tracker() {
    MainConroller* level = MainConroller::Instance.get();
    return level ? level->taskController.get() : nullptr;
}
}  // namespace

void Pee::OnTriggerEnter(Collider& other) {
    if (IsPlayerBody(other) && peeButton) peeButton->SetActive(true);
}

void Pee::OnTriggerExit(Collider& other) {
    if (IsPlayerBody(other) && peeButton) peeButton->SetActive(false);
}

void Pee::PlayerPee() {
    if (Control::Pause) return;  // the button may lie under the pause panel
    AudioM::PlaySound("pee");
    if (peeParticles) peeParticles->SetActive(true);
    if (TaskController* tasks = Tracker()) tasks->CurrentPee(tasks->CurrentPee() + 1);
    StartCoroutine(Peeing());
}

// Every press has its own routine: leaving the zone does not stop it, and two presses complete
// twice.
Routine Pee::Peeing() {
    co_await WaitSeconds(kPeeSeconds);
    if (peeParticles) peeParticles->SetActive(false);
    if (TaskController* tasks = Tracker()) tasks->CompleteMission();
}

ENGINE_COMPONENT(Pee) {
    type.Field("peeButton", &Pee::peeButton)
        .Field("peeParticles", &Pee::peeParticles)
        .Method("PlayerPee", &Pee::PlayerPee);
}
