/*
 * Counts fixed steps and then brings a character back in one of two ways. If the level's rig is
 * switched off and still has a child named objname, that rig is moved and switched on again.
 * Otherwise a new object is made from the template, and it is joined to the rig when the rig lacks
 * such a child. Either way the component's own object is destroyed at the end; if nothing could be
 * created, it stays.
 */
#include "game/level/Restart.h"

#include "engine/anim/Anim.h"
#include "game/level/MainConroller.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"

using namespace engine;

namespace {

// Looks at direct children only, so a deeper object of the same name does not count as the rig's
// body.
GameObject* ChildNamed(const GameObject& parent, std::string_view name) {
    for (Transform* child : parent.transform().children())
        if (child->gameObject().name() == name) return &child->gameObject();
    return nullptr;
}

// Depth first, the root included; the first match wins.
GameObject* DescendantNamed(GameObject& root, std::string_view name) {
    if (root.name() == name) return &root;
    for (Transform* child : root.transform().children())
        if (GameObject* found = DescendantNamed(child->gameObject(), name)) return found;
    return nullptr;
}

}  // namespace

void Restart::Awake() { t = 0; }

void Restart::FixedUpdate() {
    if (done_) return;
    t += 1;
    // Steps 1 to 100 return here; step 101 goes on.
    if (t <= kSteps) return;
    // Set before the attempt, so that a missing template is tried and logged once and not on every
    // later step.
    done_ = true;
    Recreate();
}

GameObject* Restart::Rig() {
    if (!MainConroller::Instance) return nullptr;
    GameObject* rig = MainConroller::Instance->player.get();
    return rig && rig->GetComponent<Char_TP>() ? rig : nullptr;
}

void Restart::Recreate() {
    GameObject* rig = Rig();
    if (rig && !rig->activeSelf() && ChildNamed(*rig, objname)) {
        // The brumblet's own body waited with its rig: everything that points into it still does.
        Bring(*rig, reP, reR);
        World::Destroy(&gameObject());
        return;
    }

    const GameObject* bodyTemplate = Resources::Load(objname);
    if (!bodyTemplate) {
        // Nothing to bring back: the stand-in stays, so what was knocked out is still in sight.
        Log::Error("Restart on '{}': no template '{}' to re-create; the stand-in stays", gameObject().name(), objname);
        return;
    }
    GameObject* created = World::Instantiate(objname, reP, Quaternion::Euler(reR));
    if (!created) return;
    // The rig's body is looked up by this exact name, so the new object must bear it to be found
    // the next time.
    created->name(objname);
    // A rig that already has a body of this name is left as it is, and the new object then stands
    // on its own.
    if (rig && rig != created && !ChildNamed(*rig, objname)) {
        Rejoin(*rig, *created, *bodyTemplate);
        Bring(*rig, reP, reR);
    }
    World::Destroy(&gameObject());
}

void Restart::Bring(GameObject& rig, Vec3 position, Vec3 euler) {
    rig.transform().position(position);
    rig.transform().eulerAngles(euler);
    if (Char_TP* locomotion = rig.GetComponent<Char_TP>()) locomotion->enabled(true);
    rig.SetActive(true);
}

void Restart::Rejoin(GameObject& rig, GameObject& body, const GameObject& bodyTemplate) {
    // The object was created at reP and reR in the world; under the rig it takes the template's
    // local placement instead, and Bring then moves the rig as a whole to reP and reR.
    body.transform().SetParent(&rig.transform(), false);
    body.transform().localPosition(bodyTemplate.transform().localPosition());
    body.transform().localRotation(bodyTemplate.transform().localRotation());
    body.transform().localScale(bodyTemplate.transform().localScale());
    if (Char_TP* locomotion = rig.GetComponent<Char_TP>())
        locomotion->plAnimator = body.GetComponentInChildren<Animator>(true);  // the rig may still be off
    // Only an empty bazooka reference is filled again, from the new body; the event then tells its
    // listeners to look at the ammunition anew.
    if (Control* control = Control::control.get(); control && !control->bazooka) {
        control->bazooka = DescendantNamed(body, "Bazooka");
        control->AmmoHasChanged.Invoke();
    }
}

ENGINE_COMPONENT(Restart) {
    type.Field("t", &Restart::t)
        .Field("reP", &Restart::reP)
        .Field("reR", &Restart::reR)
        .Field("objname", &Restart::objname);
}
