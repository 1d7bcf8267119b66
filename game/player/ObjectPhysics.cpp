#include "game/player/ObjectPhysics.h"

#include "engine/input/Input.h"
#include "game/level/MainConroller.h"
#include "game/missions/ItemType.h"
#include "game/missions/TaskController.h"
#include "game/npc/ManAI.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/services/AudioM.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/CarHit.h"
#include "game/world/ItemInfo.h"

#include <string>

using namespace engine;

namespace {

// A value without a name comes out as its number: with 5 names, type 7 gives "7" instead of
// reading past the end.
std::string ItemTypeName(ItemType type) {
    auto names = EnumNames(type);
    int n = static_cast<int>(type);
    return n >= 0 && n < int(names.size()) ? names[size_t(n)] : std::to_string(n);
}

void Count(ItemType type) {
    if (MainConroller::Instance && MainConroller::Instance->taskController)
        MainConroller::Instance->taskController->IncrementItem(type);
}

// The touched collider may be only a part of the car, so the search climbs to the CarAI and looks
// through everything under it. A disabled CarHit does not count, and the contact is then handled
// here.
bool HasKnockOutVolume(Collider& car) {
    CarAI* ai = car.GetComponentInParent<CarAI>();
    GameObject& root = ai ? ai->gameObject() : car.gameObject();
    CarHit* hit = root.GetComponentInChildren<CarHit>();
    return hit && hit->enabled();
}

// Men and dogs stand about 2 units off and strike from within 2.5 (they start from within 3), out
// of the touch trigger's small sphere; the brumblet's kick reaches as far as they start.
constexpr float kStrikeReach = 3.0f;

bool Alive(const Collider& c) {
    const GameObject& go = c.gameObject();
    if (c.CompareTag("Bot")) {
        const ManAI* bot = go.GetComponent<ManAI>();
        return bot && bot->isOn;
    }
    if (const PeopleAI* man = go.GetComponent<PeopleAI>()) return man->health > 0;
    if (const PeopleAISimple* man = go.GetComponent<PeopleAISimple>()) return man->health > 0;
    return true;
}

// KnockBack sets 1 to hold the lose screen back; the contact code sets 0 to let the next damage
// open it.
void HoldLoseScreen(float value) {
    if (Control::control) Control::control->dalayedGameOver = value;
}

}  // namespace

// --- lifecycle ----------------------------------------------------------------------------------

void ObjectPhysics::Start() {
    character = GetComponent<Char_TP>();
    // The level controller's player; without a level controller, this object (the same one in
    // every level scene).
    if (MainConroller::Instance && MainConroller::Instance->player)
        playerTransform = &MainConroller::Instance->player->transform();
    else
        playerTransform = &transform();
    initialRotation = playerTransform->rotation();
}

// --- contacts -----------------------------------------------------------------------------------

void ObjectPhysics::Update() {
    // On a desktop the attack has keys too, as the walk has W, A, S, D; never through a pause,
    // a win or a lose screen, nor while the brumblet lies knocked over.
    if (!Input::GetKeyDown(KeyCode::F) && !Input::GetKeyDown(KeyCode::Return)) return;
    if (Time::timeScale() <= 0 || (character && !character->enabled())) return;
    HitEnemy();
}

void ObjectPhysics::OnTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();

    // A car with a knock-out volume knocks the brumblet out through it instead: one contact, one
    // knock.
    if (go.CompareTag("Car") && !HasKnockOutVolume(other)) {
        // The contact takes its 20 health in two steps of 10: the first under KnockBack's hold,
        // the second after the release.
        KnockBack(other, 1200, 30);
        Control::AddHP(-10, Control::Harm::RunOver);
        StartCoroutine(ReturnControl());
        HoldLoseScreen(0);
        if (CarAI* car = other.GetComponentInParent<CarAI>()) car->StopAndGo(3);
        // With the hold released, this second damage opens the lose screen at 0.
        Control::AddHP(-10, Control::Harm::RunOver);
    }

    if (go.CompareTag("Train")) {
        KnockBack(other, 1700, 400);
        Control::AddHP(-1000, Control::Harm::RunOver);
        StartCoroutine(ReturnControl());
        // The lose screen waits until the flight has been seen; a second car of the same train
        // hitting the flying brumblet opens no second one.
        if (!trainLossPending_) {
            trainLossPending_ = true;
            StartCoroutine(LoseAfterTrainFlight());
        }
    }

    if (go.CompareTag("Water")) {
        // No ReturnControl here, unlike the car and the train: this contact gives back neither the
        // control nor the normal time scale.
        SetFrobbinRagdoll(true);
        if (auto* rb = GetComponent<Rigidbody>()) rb->AddForce(transform().forward() * 500.0f);
        if (auto* mover = GetComponent<CharacterController>()) mover->enabled(false);
        Control::AddHP(-1000, Control::Harm::Drowned);
        Time::timeScale(0.3f);
        Control::AddHP(-1000, Control::Harm::Drowned);
    }

    if (go.CompareTag("IsDynamic")) {
        PlayDeathA();
        Rigidbody* rb = go.GetComponent<Rigidbody>();
        if (!rb) rb = go.AddComponent<Rigidbody>();
        // Normalizing leaves only the direction to the positions: a prop 3 units away along x
        // starts at (2, 0, 0) with the default pushPower. A further contact shoves it again, but
        // AddScores pays once.
        rb->velocity(Vector3::Normalize(go.transform().position() - transform().position()) * pushPower);
        hittedItem = go.GetComponent<ItemInfo>();
        AddScores(hittedItem.get());
    }
}

// Not cleared when the character walks away, so HitEnemy has to check the distance before it
// strikes.
void ObjectPhysics::OnTriggerStay(Collider& other) {
    if (other.CompareTag("Men") || other.CompareTag("Bot")) npcCollider = &other;
}

// --- scoring ------------------------------------------------------------------------------------

void ObjectPhysics::Popup(const std::string& message, float up, Color color) {
    if (MainConroller::Instance) MainConroller::Instance->PopupMessage(message, transform(), Vector3::up * up, color);
}

void ObjectPhysics::AddScores(ItemInfo* item) {
    if (!item || item->block) return;
    Control::AddScore(item->scores);
    item->block = true;
    if (!item->soundOnHit.empty()) AudioM::PlaySound(item->soundOnHit);
    Popup("+" + std::to_string(item->scores), 1.5f, Color::white);
    Count(item->itemType);
}

void ObjectPhysics::HitEnemy() {
    // The attack button lies under the pause panel and the cards, and stays on screen while the
    // brumblet is knocked out: none of that strikes, nor spends energy.
    if (Control::Pause || !gameObject().activeInHierarchy() || (character && !character->enabled())) return;
    if (!character || !character->CanHit()) return;
    if (Control::control) AudioM::PlaySound(Control::control->soundOnAttack);
    // One who stands off to strike never touches the trigger: the nearest one in reach is hit.
    if (!npcCollider || !DoesDistanceToPlayerMatch() || !Alive(*npcCollider))
        if (Collider* near = NearestInReach()) npcCollider = near;

    if (npcCollider && npcCollider->CompareTag("Men") && DoesDistanceToPlayerMatch()) {
        GameObject& go = npcCollider->gameObject();
        if (auto* man = go.GetComponent<PeopleAI>(); man && man->health > 0) {
            man->Push(1);
            HitMessage(man->health);
            AudioM::PlaySound(man->soundOnHit);
        }
        if (auto* man = go.GetComponent<PeopleAISimple>(); man && man->health > 0) {
            man->Push(1);
            HitMessage(man->health);
            AudioM::PlaySound(man->SoundOnHit);
        }
        hittedItem = go.GetComponent<ItemInfo>();
        AddScores(hittedItem.get());
    }

    if (npcCollider && npcCollider->CompareTag("Bot") && DoesDistanceToPlayerMatch()) {
        if (auto* bot = npcCollider->gameObject().GetComponent<ManAI>()) {
            bot->healthCurrent -= damage;
            HitBotMessage(*bot, damage);
        }
    }
}

// Strictly under 4 units, height included: 3.9 matches, 4 does not.
bool ObjectPhysics::DoesDistanceToPlayerMatch() {
    if (!npcCollider) return false;
    return Vector3::Distance(npcCollider->transform().position(), transform().position()) < 4;
}

Collider* ObjectPhysics::NearestInReach() {
    const Vec3 at = transform().position();
    Collider* best = nullptr;
    float bestDistance = kStrikeReach;
    for (Collider* c : Physics::OverlapSphere(at, kStrikeReach)) {
        if (!c || !(c->CompareTag("Men") || c->CompareTag("Bot")) || !Alive(*c)) continue;
        const float d = Vector3::Distance(c->transform().position(), at);
        if (d < bestDistance) bestDistance = d, best = c;
    }
    return best;
}

void ObjectPhysics::HitMessage(int charHealth) {
    Control::AddScore(40);
    Popup("+" + std::to_string(40), 3, Color::yellow);
    // The number shown is the butt's damage, not the 1 point the push took.
    Popup(charHealth <= 0 ? std::string("Killed") : "-" + std::to_string(damage), 2, Color::red);
}

// The damage is already taken off here: from 2 health a blow of 2 leaves 0 and pays
// scoresForKilling, from 3 it leaves 1 and shows "-2". A man that is not on loses the health
// without popup or points.
void ObjectPhysics::HitBotMessage(ManAI& bot, int damage) {
    if (!bot.isOn) return;
    if (bot.healthCurrent <= 0) {
        Popup(ItemTypeName(bot.itemType) + "Killed", 2, Color::red);
        Control::AddScore(bot.scoresForKilling);
        Popup("+" + std::to_string(bot.scoresForKilling), 3, Color::yellow);
    } else {
        Popup("-" + std::to_string(damage), 2, Color::red);
    }
}

void ObjectPhysics::PlayDeathA() {
    auto* source = GetComponent<AudioSource>();
    if (source && deathA) source->PlayOneShot(deathA);
}

void ObjectPhysics::PlayA() {
    if (++tick < 2) return;
    tick = 0;
    PlayDeathA();
}

// --- ragdoll and recovery -------------------------------------------------------------------------

void ObjectPhysics::KnockBack(Collider& other, float force, float torque) {
    // The ragdoll comes first, because a kinematic body does not answer to forces.
    SetFrobbinRagdoll(true);
    if (auto* rb = GetComponent<Rigidbody>()) {
        Vec3 away = Vector3::Normalize(transform().position() - other.transform().position());
        // The quarter of up lifts the throw: pushed level along x with force 1200, the brumblet
        // gets (1200, 300, 0).
        rb->AddForce((away + Vector3::up / 4.0f) * force);
        rb->AddTorque(Random::onUnitSphere() * torque);
    }
    Time::timeScale(0.1f);
    HoldLoseScreen(1);
}

// Swaps what moves the brumblet, so that the two never pull against each other: true hands it to
// the rigidbody, false gives it back to Char_TP and the CharacterController. Update reads a
// disabled Char_TP as lying down.
void ObjectPhysics::SetFrobbinRagdoll(bool setRagdoll) {
    if (auto* rb = GetComponent<Rigidbody>()) {
        rb->useGravity = setRagdoll;
        rb->isKinematic = !setRagdoll;
    }
    if (auto* sphere = GetComponent<SphereCollider>()) sphere->isTrigger = !setRagdoll;
    if (auto* source = GetComponent<AudioSource>()) source->enabled(!setRagdoll);
    Char_TP* locomotion = character ? character.get() : GetComponent<Char_TP>();
    if (locomotion) locomotion->enabled(!setRagdoll);
    if (auto* mover = GetComponent<CharacterController>()) mover->enabled(!setRagdoll);
    if (!setRagdoll) StartCoroutine(SetFrobbinOnFeet());
}

Routine ObjectPhysics::ReturnControl() {
    // Game time: at the knock-back's scale of 0.1 this is about 7 s for the person playing.
    co_await WaitSeconds(0.7f);
    SetFrobbinRagdoll(false);
    Time::timeScale(1);
}

Routine ObjectPhysics::LoseAfterTrainFlight() {
    // Shorter than ReturnControl's 0.7 s, so the lose screen comes while the brumblet is still a
    // ragdoll.
    co_await WaitSeconds(kTrainFlightSeconds);
    trainLossPending_ = false;
    HoldLoseScreen(0);
    // Health stands at 0: this damage opens the lose screen, as the car contact's second one does.
    Control::AddHP(-1000, Control::Harm::RunOver);
}

// Takes only the tilt from the start rotation and keeps the present heading: a brumblet that
// started level and lies at (70, 200, 15) stands up at (0, 200, 0).
Routine ObjectPhysics::SetFrobbinOnFeet() {
    co_await NextFrame();
    Transform& player = playerTransform ? *playerTransform : transform();
    Vec3 start = Quaternion::EulerAngles(initialRotation);
    player.eulerAngles(Vec3(start.x, player.eulerAngles().y, start.z));
}

// --- registration -------------------------------------------------------------------------------

struct ObjectPhysicsFields {
    // The struct is a friend of the class, which lets it register the private PlayA.
    static void Describe(TypeBuilder<ObjectPhysics>& type) {
        type.Field("pushPower", &ObjectPhysics::pushPower)
            .Field("deathA", &ObjectPhysics::deathA)
            .Field("damage", &ObjectPhysics::damage)
            .Field("character", &ObjectPhysics::character)
            .Field("hittedItem", &ObjectPhysics::hittedItem)
            .Field("npcCollider", &ObjectPhysics::npcCollider)
            .Field("initialRotation", &ObjectPhysics::initialRotation)
            .Field("playerTransform", &ObjectPhysics::playerTransform)
            .Field("tick", &ObjectPhysics::tick)
            .Method("HitEnemy", &ObjectPhysics::HitEnemy)
            .Method("PlayA", &ObjectPhysics::PlayA);
    }
};

ENGINE_COMPONENT(ObjectPhysics) { ObjectPhysicsFields::Describe(type); }
