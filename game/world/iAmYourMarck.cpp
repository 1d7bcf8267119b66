/*
 * Takes x and z from the parent every frame: a parent at (3, 7, 5) puts the marker at (3, 100, 5).
 */
#include "game/world/iAmYourMarck.h"

using namespace engine;

void iAmYourMarck::Start() { pl = transform().parent(); }

void iAmYourMarck::Update() {
    if (!pl) return;
    const Vec3 p = pl->position();
    transform().position(Vec3(p.x, kHeight, p.z));
}

ENGINE_COMPONENT(iAmYourMarck) { type.Field("pl", &iAmYourMarck::pl); }
