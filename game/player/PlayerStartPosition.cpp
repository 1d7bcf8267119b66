#include "game/player/PlayerStartPosition.h"

#include "game/player/Char_TP.h"
#include "game/player/MainCam.h"
#include "game/services/PlayerData.h"

using namespace engine;

void PlayerStartPosition::Start() {
    if (levelNumber != PlayerData::missionLevel) return;
    player = GameObject::Find("PLAYER");
    if (!player) {
        Log::Warning(
            "PlayerStartPosition for level {}: no object named \"PLAYER\"; the brumblet starts where it stands",
            levelNumber);
        return;
    }
    if (!startPosition) startPosition = &transform();
    // The body sits inside the brumblet's root, which carries the mover: moving the body alone
    // would leave the brumblet behind, so the root is turned and moved until the body is in place.
    Transform* root = &player->transform();
    while (root->parent() && !root->gameObject().GetComponent<Char_TP>()) root = root->parent();
    if (!root->gameObject().GetComponent<Char_TP>()) root = &player->transform();
    root->rotation(startPosition->rotation() * Quaternion::Inverse(player->transform().rotation()) * root->rotation());
    root->position(root->position() + startPosition->position() - player->transform().position());

    // What remembers the old place: the respawn spot of the locomotion and the camera rig's heading.
    if (auto* locomotion = root->gameObject().GetComponent<Char_TP>()) {
        locomotion->reP = root->position();
        locomotion->reR = root->eulerAngles();
    }
    for (MainCam* cam : World::FindObjectsOfType<MainCam>()) {
        if (cam->target.get() != &root->gameObject()) continue;
        cam->transform().position(root->position());
        cam->transform().eulerAngles(Vec3(0, root->eulerAngles().y, 0));
    }
}

ENGINE_COMPONENT(PlayerStartPosition) {
    type.Field("startPosition", &PlayerStartPosition::startPosition)
        .Field("levelNumber", &PlayerStartPosition::levelNumber)
        .Field("player", &PlayerStartPosition::player);
}
