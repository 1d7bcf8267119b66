/*
 * Implements the helpers the pedestrian classes build on: loading path points, guarded animator
 * and voice setters, and the delayed revival. ReadPath fills containers owned by the caller, and
 * the voice depends on the distance to the level controller's player.
 */
#include "game/npc/Pedestrian.h"

#include "game/level/MainConroller.h"
#include "game/perf/Vector2Opti.h"

#include <limits>

using namespace engine;

namespace {

constexpr float kStartPointRadius = 5;
constexpr float kVoiceRange = 10;
constexpr float kVoiceVolume = 0.15f;

// A parent comes before its children: A with child A1, followed by B, gives A, A1, B.
void CollectBelow(const Transform& root, std::vector<Vec3>& out) {
    for (Transform* child : root.children()) {
        out.push_back(child->position());
        CollectBelow(*child, out);
    }
}

}  // namespace

void Pedestrian::ReadPath(const Transform* path, Vec3 start, std::vector<Vec3>& points, int& indexStart) const {
    if (path) {
        points.clear();
        CollectBelow(*path, points);
    }
    const int count = int(points.size());
    // Has no early exit, so with points 2 and 7 both in range the start is 7.
    for (int i = 0; i < count; ++i)
        if (Vector2Opti::Distance(points[size_t(i)], start) < kStartPointRadius) indexStart = i;
    // An empty path leaves indexStart unchecked, so callers must test it before indexing.
    if (count > 0 && (indexStart < 0 || indexStart >= count)) {
        Log::Warning("pedestrian '{}': indexStart {} is not a point of its path of {}; it starts at point 0",
                     gameObject().name(), indexStart, count);
        indexStart = 0;
    }
}

void Pedestrian::SetSwitch(int value) {
    if (animator) animator->SetInteger("switch", value);
}

void Pedestrian::SetAnimSpeed(float value) {
    if (animator) animator->speed = value;
}

void Pedestrian::SetVoice(float volume) {
    if (audioSource) audioSource->volume(volume);
}

void Pedestrian::SetVoice(float volume, float pitch) {
    if (!audioSource) return;
    audioSource->volume(volume);
    audioSource->pitch(pitch);
}

void Pedestrian::VoiceNearPlayer(float pitch) {
    if (DistanceToPlayer() < kVoiceRange)
        SetVoice(kVoiceVolume, pitch);
    else
        SetVoice(0);
}

float Pedestrian::DistanceToPlayer() const {
    MainConroller* level = MainConroller::Instance.get();
    GameObject* player = level ? level->player.get() : nullptr;
    // Infinity keeps the voice silent and also passes any "far enough away" test.
    if (!player) return std::numeric_limits<float>::infinity();
    return Vector3::Distance(player->transform().position(), transform().position());
}

void Pedestrian::RequestRevival(float delay) {
    // The derived class must register a method under this exact name. The check lets callers
    // repeat the request every tick without stacking calls.
    if (!IsInvoking("RegenerateChar")) Invoke("RegenerateChar", delay);
}
