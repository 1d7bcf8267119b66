/*
 * Update compares the player's height with floorY every frame and resets a fallen player to the
 * pose Start took. The other bodies are polled by Scan, which remembers them in seen_ as pairs of
 * body and position, so a body must be found above the floor once before it can be brought back.
 */
#include "game/world/FallCatcher.h"

#include <algorithm>

using namespace engine;

void FallCatcher::Start() {
    if (!player) player = World::Find("FROBBIN");
    if (!player) {
        Log::Warning("FallCatcher: no player to bring back");
        return;
    }
    playerStart_ = player->transform().position();
    playerTurn_ = player->transform().rotation();
}

void FallCatcher::Update() {
    if (player && player->transform().position().y < floorY) {
        Log::Info("the brumblet fell out of the world; it is put back at its start");
        player->transform().position(playerStart_);
        player->transform().rotation(playerTurn_);
        if (auto* body = player->GetComponent<Rigidbody>()) {
            body->velocity(Vector3::zero);
            body->angularVelocity(Vector3::zero);
        }
    }
    sinceScan_ += Time::deltaTime();
    if (sinceScan_ >= scanSeconds) {
        // The remainder is dropped, not carried over: with frames of 0.3 s and scanSeconds 1, a
        // scan comes every 1.2 s.
        sinceScan_ = 0;
        Scan();
    }
}

void FallCatcher::Scan() {
    // Entries whose body is gone are cleared first, so the list does not grow with dead ones.
    std::erase_if(seen_, [](const auto& s) { return !s.first; });
    for (Rigidbody* body : World::FindObjectsOfType<Rigidbody>()) {
        if (body->isKinematic || (player && body->transform().IsChildOf(player->transform()))) continue;
        auto it = std::find_if(seen_.begin(), seen_.end(), [body](const auto& s) { return s.first.get() == body; });
        const Vec3 at = body->transform().position();
        if (it == seen_.end()) {
            // A body first met below the floor is not recorded, as that position would become its
            // place of return; at floorY -25, one first met at -30 is left alone.
            if (at.y >= floorY) seen_.emplace_back(body, at);
            continue;
        }
        if (at.y >= floorY) continue;
        body->velocity(Vector3::zero);
        body->angularVelocity(Vector3::zero);
        body->transform().position(it->second);
    }
}

ENGINE_COMPONENT(FallCatcher) {
    type.Field("player", &FallCatcher::player)
        .Field("floorY", &FallCatcher::floorY)
        .Field("scanSeconds", &FallCatcher::scanSeconds);
}
