#include "game/world/ItemRegeneration.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/world/ItemInfo.h"

#include <limits>

using namespace engine;

void ItemRegeneration::Start() {
    initialPosition = transform().position();
    initialRotation = transform().rotation();
    StartCoroutine(CheckIfItemBroken());
}

Routine ItemRegeneration::CheckIfItemBroken() {
    // The checks fall at whole multiples of the period after the start, not a period after the
    // frame that happened to run the last one, so frame lengths never add up to a drift.
    double due = Time::timeAsDouble();
    for (;;) {
        const float period = timeForRegeneration;  // read anew for each wait
        if (!(period > 0) && !badPeriodReported_) {
            Log::Warning("'{}': timeForRegeneration {} is not a positive number of seconds; it is checked every frame",
                         gameObject().name(), period);
            badPeriodReported_ = true;
        }
        due += period > 0 ? period : 0;
        if (due < Time::timeAsDouble()) due = Time::timeAsDouble();
        co_await WaitSeconds(float(due - Time::timeAsDouble()));

        // Only the position counts: a prop that was only turned stays as it is.
        if (!Vector3::Equal(transform().position(), initialPosition) && DistanceToPlayer() > regenerateIfPlayerFarThen)
            RegenerateItem();
    }
}

float ItemRegeneration::DistanceToPlayer() const {
    const MainConroller* level = MainConroller::Instance.get();
    // Without a player nobody stands near the prop.
    if (!level || !level->player) return std::numeric_limits<float>::infinity();
    return Vector3::Distance(transform().position(), level->player->transform().position());
}

void ItemRegeneration::RegenerateItem() {
    // The hit gave the prop a body; standing in place it carries none.
    if (Rigidbody* body = GetComponent<Rigidbody>()) World::Destroy(body);
    transform().SetPositionAndRotation(initialPosition, initialRotation);
    if (ItemInfo* info = GetComponent<ItemInfo>()) info->block = false;
}

struct ItemRegenerationFields {
    static void Describe(TypeBuilder<ItemRegeneration>& type) {
        type.Field("timeForRegeneration", &ItemRegeneration::timeForRegeneration)
            .Field("regenerateIfPlayerFarThen", &ItemRegeneration::regenerateIfPlayerFarThen)
            .Routine("CheckIfItemBroken", &ItemRegeneration::CheckIfItemBroken);
    }
};

ENGINE_COMPONENT(ItemRegeneration) { ItemRegenerationFields::Describe(type); }
