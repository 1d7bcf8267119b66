/*
 * A rocket's life runs here in two phases split by `block`: in flight, and burst. Start sets a
 * flight timer; the first accepted contact in OnTriggerEnter sets `block`, widens the trigger and
 * swaps that timer for the blast's. From then on OnTriggerStay sorts what lies in the zone by tag
 * and passes it to the scoring helpers, which pay through Control, show popups and feed the
 * mission counts.
 */
#include "game/weapons/ProjectileLogic.h"

#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/ManAI.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/player/Control.h"
#include "game/services/AudioM.h"
#include "game/world/ItemInfo.h"

#include <string>

using namespace engine;

namespace {

// The enumerator's value serves as the index into the names; a value outside the list, such as -1,
// comes out as its digits.
std::string ItemTypeName(ItemType type) {
    auto names = EnumNames(type);
    int n = static_cast<int>(type);
    return n >= 0 && n < int(names.size()) ? names[size_t(n)] : std::to_string(n);
}

// Null when no level is running or it has no task controller, so callers test the result.
TaskController* Tasks() {
    MainConroller* level = MainConroller::Instance.get();
    return level ? level->taskController.get() : nullptr;
}

}  // namespace

void ProjectileLogic::Start() { Invoke("DestroyProjectile", kFlightSeconds); }

bool ProjectileLogic::FromShooter(const Collider& other) const {
    return shooter_ && other.transform().IsChildOf(shooter_->transform());
}

void ProjectileLogic::OnTriggerEnter(Collider& other) {
    // Testing `block` keeps a second contact from spawning another explosion and timer.
    if (other.CompareTag("Player") || block || FromShooter(other)) return;
    block = true;
    if (auto* zone = GetComponent<CapsuleCollider>()) zone->radius = kBlastRadius;
    // The blast stays where the rocket burst instead of flying on with it, and the rocket's
    // body is gone from sight.
    if (auto* rb = GetComponent<Rigidbody>()) {
        rb->velocity(Vec3(0));
        rb->isKinematic = true;
    }
    for (Renderer* r : GetComponentsInChildren<Renderer>()) r->enabled(false);
    // The flight timer must go first: a rocket bursting at 29.5 s would otherwise vanish at 30 s,
    // halfway through its one-second blast.
    CancelInvoke("DestroyProjectile");
    if (explosionTemplate) World::Instantiate(*explosionTemplate, transform().position(), transform().rotation());
    Invoke("DestroyProjectile", kBlastSeconds);
}

void ProjectileLogic::OnTriggerStay(Collider& other) {
    if (!block) return;
    GameObject& go = other.gameObject();
    if (go.CompareTag("IsDynamic")) {
        Rigidbody* rb = go.GetComponent<Rigidbody>();
        // A prop standing in place may have no body, as after ItemRegeneration puts it back, so
        // one is added to carry the push.
        if (!rb) rb = go.AddComponent<Rigidbody>();
        // The velocity is set, not added, so repeated steps don't build up speed: with pushPower
        // 2, an offset of (3, 4, 0) gives (1.2, 1.6, 0).
        rb->velocity(Vector3::Normalize(go.transform().position() - transform().position()) * pushPower);
        hittedItem = go.GetComponent<ItemInfo>();
        AddScores(hittedItem.get());
    } else if (go.CompareTag("Men")) {
        // Counted once for each pedestrian this blast knocks down, not on every step it stays.
        bool knockedDown = false;
        // The health test comes before Push, while HitMessage gets the health left after it.
        if (auto* man = go.GetComponent<PeopleAI>(); man && man->health > 0) {
            man->Push(3);
            HitMessage(man->health);
            AudioM::PlaySound(man->soundOnHit);
            knockedDown = true;
        }
        // An object carrying both kinds of pedestrian is handled twice, but the shared flag still
        // counts one kill.
        if (auto* man = go.GetComponent<PeopleAISimple>(); man && man->health > 0) {
            man->Push(3);
            HitMessage(man->health);
            AudioM::PlaySound(man->SoundOnHit);
            knockedDown = true;
        }
        hittedItem = go.GetComponent<ItemInfo>();
        AddScores(hittedItem.get());
        if (TaskController* tasks = Tasks(); tasks && knockedDown)
            tasks->CurrentBazookaKill(tasks->CurrentBazookaKill() + 1);
    } else if (go.CompareTag("Bot")) {
        if (auto* bot = go.GetComponent<ManAI>()) {
            // Health drops before the message, so HitBotMessage judges the result: 150 becomes 50
            // and shows "-100", while 100 becomes 0 and counts as a kill.
            bot->healthCurrent -= 100;
            HitBotMessage(*bot, 100);
        }
    }
}

// Without a level or player the popup is dropped; callers add the score separately, so points
// still count.
void ProjectileLogic::Popup(const std::string& message, Vec3 offset, Color color) {
    MainConroller* level = MainConroller::Instance.get();
    if (level && level->player) level->PopupMessage(message, level->player->transform(), offset, color);
}

// OnTriggerStay calls this repeatedly for the same item; the item's own `block` makes it pay once,
// until something such as ItemRegeneration clears it.
void ProjectileLogic::AddScores(ItemInfo* item) {
    if (!item || item->block) return;
    Control::AddScore(item->scores);
    item->block = true;
    if (!item->soundOnHit.empty()) AudioM::PlaySound(item->soundOnHit);
    float a = Random::value();
    float b = Random::value();
    Popup("+" + std::to_string(item->scores), Vec3(2 * a - 1, 2, b), Color::yellow);
    if (TaskController* tasks = Tasks()) tasks->IncrementItem(item->itemType);
}

// The 120 points are paid whatever the health; charHealth only decides whether the kill popup
// follows.
void ProjectileLogic::HitMessage(int charHealth) {
    Control::AddScore(120);
    Popup("+" + std::to_string(120), Vector3::up * 3.0f, Color::yellow);
    if (charHealth <= 0) Popup("Human Killed", Vector3::up * 2.0f, Color::red);
}

void ProjectileLogic::HitBotMessage(ManAI& bot, int damage) {
    if (bot.healthCurrent <= 0) {
        // A bot already switched off neither pays nor shows a popup.
        if (!bot.isOn) return;
        Popup(ItemTypeName(bot.itemType) + "Killed", Vector3::up * 2.0f, Color::red);
        Control::AddScore(bot.scoresForKilling);
        Popup("+" + std::to_string(bot.scoresForKilling), Vector3::up * 3.0f, Color::yellow);
    } else if (bot.isOn) {
        Popup("-" + std::to_string(damage), Vector3::up * 2.0f, Color::red);
    }
}

void ProjectileLogic::DestroyProjectile() { World::Destroy(&gameObject()); }

// Named as a friend in the header, so it can register private members. Invoke and CancelInvoke
// find DestroyProjectile by the string given here, so the spellings must match.
struct ProjectileLogicFields {
    static void Describe(TypeBuilder<ProjectileLogic>& type) {
        type.Field("pushPower", &ProjectileLogic::pushPower)
            .Field("hittedItem", &ProjectileLogic::hittedItem)
            .Field("explosionTemplate", &ProjectileLogic::explosionTemplate)
            .Field("block", &ProjectileLogic::block)
            .Method("DestroyProjectile", &ProjectileLogic::DestroyProjectile);
    }
};

ENGINE_COMPONENT(ProjectileLogic) { ProjectileLogicFields::Describe(type); }
