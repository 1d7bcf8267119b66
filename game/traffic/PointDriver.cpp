/*
 * Drives a pair of objects round a loop of numbered points. Start stores the points' positions
 * once, and parks the driver if the path, start index or cars are unusable. Each fixed step aims
 * car1 at the current point and moves it forward, with car2 following. The index advances on
 * trigger contact, not on distance.
 */
#include "game/traffic/PointDriver.h"

#include "game/player/Control.h"

#include <string>

using namespace engine;

void PointDriver::Start() {
    path.clear();
    // The numbering must have no gap: with 0, 1 and 3 present, the path holds two points.
    for (int k = 0;; ++k) {
        GameObject* point = World::Find(prefix_ + std::to_string(k));
        if (!point) break;
        path.push_back(point->transform().position());
    }
    i = start;
    const int n = int(path.size());
    parked_ = n == 0 || start < 0 || start >= n || !car1 || !car2;
    if (!parked_) return;
    if (!car1 || !car2)
        Log::Warning("{} on '{}': car1 or car2 is not set; it stays parked",
                     prefix_ == "point" ? "CarDriver" : "CarDriver1", gameObject().name());
    else if (n == 0)
        Log::Warning("{} on '{}': no point named {}0 in the scene; it stays parked",
                     prefix_ == "point" ? "CarDriver" : "CarDriver1", gameObject().name(), prefix_);
    else
        Log::Warning("{} on '{}': start {} is outside its {} points; it stays parked",
                     prefix_ == "point" ? "CarDriver" : "CarDriver1", gameObject().name(), start, n);
}

void PointDriver::FixedUpdate() {
    if (parked_ || Control::Pause) return;
    const int n = int(path.size());
    Transform& leader = car1->transform();
    // With three points, rising order wraps from 3 to 0 and falling order from -1 to 2.
    const bool wrapped = step_ > 0 ? i >= n : i < 0;
    if (wrapped) {
        // The step after the last point keeps the heading it had.
        i = step_ > 0 ? 0 : n - 1;
    } else {
        const Vec3 toPoint = path[size_t(i)] - leader.position();
        if (Vector3::SqrMagnitude(toPoint) > 0) leader.rotation(Quaternion::LookRotation(toPoint, Vector3::up));
    }
    // speedMove is a distance per fixed step, not per second.
    leader.position(leader.position() + leader.forward() * speedMove);
    Transform& body = car2->transform();
    body.localPosition(leader.localPosition());
    body.rotation(Quaternion::Slerp(body.rotation(), leader.rotation(), speedRotation));
}

void PointDriver::OnTriggerEnter(Collider& other) {
    // Only the current point counts, so one touched out of turn changes nothing.
    if (other.gameObject().name() == prefix_ + std::to_string(i)) i += step_;
}
