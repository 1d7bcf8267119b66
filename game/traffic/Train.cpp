/*
 * Moves a locomotive through a list of marker positions and drags a chain of wagons after it.
 * Start copies the markers into points and the placements of the cars into tempTrs. Update then
 * turns and moves the locomotive, lets the wagons chase the car ahead, and steps indexStart on
 * arrival; past the last point the index returns to 0 and BackToStart restores the saved
 * placements. A second component overwrites the speed and wagon rate of one train when its mission
 * number matches the current one.
 */
#include "game/traffic/Train.h"

#include "game/level/MainConroller.h"
#include "game/services/AudioM.h"
#include "game/services/PlayerData.h"
#include "game/traffic/GizmoPoint.h"

using namespace engine;

void TempTransform::Fields(StructBuilder<TempTransform>& b) {
    b.Field("pos", &TempTransform::pos).Field("rot", &TempTransform::rot);
}

// A friend of Train, so that the private working fields can be registered along with the public
// ones.
struct TrainFields {
    static void Describe(TypeBuilder<Train>& type) {
        type.Field("path", &Train::path)
            .Field("childs", &Train::childs)
            .Field("points", &Train::points)
            .Field("indexStart", &Train::indexStart)
            .Field("speed", &Train::speed)
            .Field("smoothRot", &Train::smoothRot)
            .Field("speedVagon", &Train::speedVagon)
            .Field("childRotSmoth", &Train::childRotSmoth)
            .Field("myTr", &Train::myTr)
            .Field("indexEnd", &Train::indexEnd)
            .Field("tempTrs", &Train::tempTrs)
            .Field("soundTime", &Train::soundTime)
            .Field("closeToPlayer", &Train::closeToPlayer)
            .Field("vPosCur", &Train::vPosCur)
            .Field("relativePos", &Train::relativePos)
            .Field("rotation", &Train::rotation);
    }
};

ENGINE_COMPONENT(Train) { TrainFields::Describe(type); }

ENGINE_COMPONENT(SlowDownTrain) {
    type.Field("levelNumber", &SlowDownTrain::levelNumber).Field("train", &SlowDownTrain::train);
}

void Train::Start() {
    myTr = &transform();

    // The first marker is the path's own, not a point to head for.
    points.clear();
    if (GameObject* root = path.get()) {
        std::vector<GizmoPoint*> markers = root->GetComponentsInChildren<GizmoPoint>();
        for (size_t k = 1; k < markers.size(); ++k) points.push_back(markers[k]->transform().position());
    }
    // One past the last valid index: 5 markers give 4 points, indexEnd 4 and indices 0 to 3.
    indexEnd = int(points.size());

    tempTrs.clear();
    tempTrs.push_back({transform().position(), transform().eulerAngles()});
    // Slot 0 is the locomotive and slot k + 1 is wagon k. An empty wagon reference still takes a
    // default slot, so the later ones keep their offset.
    for (const auto& wagon : childs)
        tempTrs.push_back(wagon ? TempTransform{wagon->transform().position(), wagon->transform().eulerAngles()}
                                : TempTransform{});

    // Update indexes points without a check of its own and relies on this test having bounded
    // indexStart.
    standing_ = indexEnd == 0 || indexStart < 0 || indexStart >= indexEnd;
    if (standing_) {
        if (!path)
            Log::Warning("train '{}': no path is set; it stands where it is", gameObject().name());
        else if (indexEnd == 0)
            Log::Warning("train '{}': its path '{}' has fewer than 2 markers; it stands where it is",
                         gameObject().name(), path->name());
        else
            Log::Warning("train '{}': indexStart {} is outside its {} points; it stands where it is",
                         gameObject().name(), indexStart, indexEnd);
    }
}

void Train::Update() {
    // Comes before the standing check, so a train that stands still sounds its horn.
    TrainSound();
    if (standing_) return;

    const float dt = Time::deltaTime();
    Transform& loco = transform();
    const Vec3 target = points[size_t(indexStart)];
    vPosCur = loco.position();
    relativePos = target - vPosCur;
    // On top of the target there is no direction to look in, so the old rotation is kept.
    if (Vector3::SqrMagnitude(relativePos) > 0) {
        rotation = Quaternion::LookRotation(relativePos, Vector3::up);
        loco.rotation(Quaternion::Slerp(loco.rotation(), rotation, Mathf::Clamp01(dt * smoothRot)));
    }
    // MoveTowards stops at the target instead of passing it, which is why the tiny kArrived
    // tolerance is enough. Speed 6 with a frame of 0.02 s covers 0.12 units.
    loco.position(Vector3::MoveTowards(vPosCur, target, speed * dt));

    Transform* leader = &loco;
    for (const auto& wagon : childs) {
        if (!wagon) continue;  // destroyed since the start: the next wagon follows the last one left
        Transform& w = wagon->transform();
        // The leader has already moved this frame, so the pull passes down the chain from front to
        // back. A rate of 0.5 with a frame of 0.02 s closes 1% of the gap; the clamp keeps a long
        // frame from throwing the wagon past its leader.
        const Vec3 at = Vector3::Lerp(w.position(), leader->position(), Mathf::Clamp01(dt * speedVagon));
        w.position(at);
        const Vec3 look = leader->position() - at;
        if (Vector3::SqrMagnitude(look) > 0)
            w.rotation(Quaternion::RotateTowards(w.rotation(), Quaternion::LookRotation(look, Vector3::up),
                                                 dt * childRotSmoth));
        leader = &w;
    }

    // Tested after the wagons have moved, so a jump back to the start is not followed by a wagon
    // step in the same frame.
    if (Vector3::Distance(loco.position(), target) <= kArrived) {
        ++indexStart;
        if (indexStart >= indexEnd) {
            indexStart = 0;
            BackToStart();
        }
    }
}

void Train::BackToStart() {
    auto place = [](Transform& t, const TempTransform& saved) {
        t.position(saved.pos);
        t.eulerAngles(saved.rot);
    };
    if (!tempTrs.empty()) place(transform(), tempTrs[0]);
    // Wagon k reads slot k + 1; the second bound guards against a childs list that has grown since
    // the placements were saved.
    for (size_t k = 0; k < childs.size() && k + 1 < tempTrs.size(); ++k)
        if (childs[k]) place(childs[k]->transform(), tempTrs[k + 1]);
}

// Without a level or a player the train counts as out of range. The timer starts at kHornEvery and
// goes on growing while nobody is near, so the first approach is greeted at once, and so is a
// later one more than 15 s after the last horn.
void Train::TrainSound() {
    GameObject* player = MainConroller::Instance ? MainConroller::Instance->player.get() : nullptr;
    closeToPlayer = player && Vector3::Distance(transform().position(), player->transform().position()) < kHornRange;
    soundTime += Time::deltaTime();
    if (soundTime > kHornEvery && closeToPlayer) {
        soundTime = 0;
        AudioM::PlaySoundOnce("train_horn", 0.2f);
    }
}

void SlowDownTrain::Start() {
    if (levelNumber != PlayerData::missionLevel) return;
    if (Train* t = train.get()) {
        // Train::Start does not write these two fields, so it does not matter which of the two
        // components starts first.
        t->speed = kSlowSpeed;
        // On a long straight, speed 6 with rate 0.5 lets a wagon settle roughly 6 / 0.5 = 12 units
        // behind the car ahead.
        t->speedVagon = kSlowWagonRate;
    } else {
        Log::Warning("SlowDownTrain on '{}': no train is set; nothing is slowed", gameObject().name());
    }
}
