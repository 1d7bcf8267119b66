#include "game/traffic/Waypoint.h"

#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/traffic/NodeSearch.h"
#include "game/traffic/WaypointFields.h"
#include "game/traffic/TrafficLight.h"

using namespace engine;

ENGINE_COMPONENT(Waypoint) { DescribeWaypoint(type); }

void Waypoint::Awake() {
    // The marker is only for editing the scene.
    if (Renderer* r = GetComponent<Renderer>()) r->enabled(false);

    if (trafficNode) InvokeRepeating("TrafficLightCheck", 1, 5);
}

void Waypoint::Start() {
    if (!manual) {
        // A short array does without the extra directions.
        node_search::Search(gameObject(), searchRange, VertNode, [this](std::size_t slot, GameObject& found) {
            if (possibleNodes.size() > slot) possibleNodes[slot] = &found;
        });
    }

    if (!noCollisions) {
        if (Rigidbody* body = GetComponent<Rigidbody>())
            body->detectCollisions = false;
        else
            Log::Warning("waypoint '{}': noCollisions is off but there is no Rigidbody to switch off",
                         gameObject().name());
    }
}

void Waypoint::TrafficLightCheck() {
    TrafficLight* light = trafficLight ? trafficLight->GetComponent<TrafficLight>() : nullptr;
    if (!light) {
        // Keeps its last flag; reported once so a broken crossing does not flood the log.
        if (!lightMissingReported_)
            Log::Warning("waypoint '{}': trafficLight {} no TrafficLight; redLight stays {}", gameObject().name(),
                         trafficLight ? "'" + trafficLight->name() + "' has" : "is not set, so there is", redLight);
        lightMissingReported_ = true;
        return;
    }
    lightMissingReported_ = false;
    redLight = light->redLight;
}
