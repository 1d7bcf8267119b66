#pragma once

#include "engine/core/Engine.h"

// The fields, the method and the execution order that both kinds of route node (Waypoint for
// pedestrians, WaypointNew for cars) register, in one order.
template <class Node>
void DescribeWaypoint(engine::TypeBuilder<Node>& type) {
    type.Field("possibleNodes", &Node::possibleNodes)
        .Field("searchRange", &Node::searchRange)
        .Field("manual", &Node::manual)
        .Field("actionNode", &Node::actionNode)
        .Field("VertNode", &Node::VertNode)
        .Field("trafficNode", &Node::trafficNode)
        .Field("trafficLight", &Node::trafficLight)
        .Field("redLight", &Node::redLight)
        .Field("noCollisions", &Node::noCollisions)
        .Method("TrafficLightCheck", &Node::TrafficLightCheck)
        // The search needs every node of the scene in the physics world, which only holds once
        // all of them are created; nodes start before any walker.
        .ExecutionOrder(-1000);
}
