#pragma once

#include "engine/anim/Anim.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"

#include <vector>

// What both pedestrian kinds share: reading the path at start, the animation and voice setters
// that tolerate a missing animator or source, and the merged revival request.
class Pedestrian : public engine::Behaviour {
protected:
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::AudioSource> audioSource;

    // Reads the points below `path` (every transform at any depth, depth first, without `path`
    // itself) into `points`; without a path the scene's own points are kept. Then picks the
    // start: the last point within 5 units (on the ground plane) of `start`, else the scene's
    // `indexStart`, which falls back to 0 with one warning when it is not a point of the path.
    void ReadPath(const engine::Transform* path, engine::Vec3 start, std::vector<engine::Vec3>& points,
                  int& indexStart) const;

    void SetSwitch(int value);
    void SetAnimSpeed(float value);
    void SetVoice(float volume);
    void SetVoice(float volume, float pitch);
    // The voice while walking or fleeing: `pitch` within 10 units of the player, silent beyond.
    void VoiceNearPlayer(float pitch);
    // The 3D distance from the player, or infinity without a level controller or a player.
    float DistanceToPlayer() const;
    // Schedules RegenerateChar after `delay`, unless one is already pending. Delayed calls run on
    // inactive objects too, which is how a deactivated pedestrian comes back.
    void RequestRevival(float delay);
};
