#include "game/traffic/WaypointNew.h"

#include "engine/physics/Physics.h"
#include "game/traffic/NodeSearch.h"
#include "game/traffic/WaypointFields.h"

using namespace engine;

ENGINE_COMPONENT(WaypointNew) { DescribeWaypoint(type); }

void WaypointNew::Awake() {
    if (trafficNode) InvokeRepeating("TrafficLightCheck", 1, 5);
}

void WaypointNew::Start() {
    if (!manual) {
        // Every direction searched gets a slot; the added ones start empty, which car walkers
        // already cope with.
        const std::size_t need = node_search::SlotsNeeded(VertNode);
        if (possibleNodes.size() < need) {
            Log::Warning("car waypoint '{}': possibleNodes has {} slots but the search needs {}; it is grown to {}",
                         gameObject().name(), possibleNodes.size(), need, need);
            possibleNodes.resize(need);
        }
        node_search::Search(gameObject(), searchRange, VertNode,
                            [this](std::size_t slot, GameObject& found) { possibleNodes[slot] = &found; });
    }

    if (!noCollisions) {
        if (Rigidbody* body = GetComponent<Rigidbody>())
            body->detectCollisions = false;
        else
            Log::Warning("car waypoint '{}': noCollisions is off but there is no Rigidbody to switch off",
                         gameObject().name());
    }
}

void WaypointNew::TrafficLightCheck() {
    // Car nodes keep their authored red flag; the schedule is kept so both node kinds run alike.
}
