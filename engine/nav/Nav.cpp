// The navigation mesh's facade and the agents that walk it (Detour path corridors: plan once,
// then steer to the next corner and slide along the mesh every frame). The mesh is built in
// NavBuild.cpp.
#include "engine/nav/Nav.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/detail/NavWorld.h"
#include "engine/physics/Physics.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace nav_detail {

// What an agent keeps between frames. The corridor may be used for walking when `placed` is set
// and `version` matches the current mesh, because its polygon references belong to the mesh they
// were found on. `hasPath` is separate: it survives a rebuild, so that the route can be planned
// again to `target`.
struct AgentState {
    dtPathCorridor corridor;
    unsigned version = ~0u;  // of the mesh the corridor is on
    bool placed = false;
    bool hasPath = false;
    Vec3 target{0, 0, 0};   // the path's end, on the mesh
    Vec3 written{0, 0, 0};  // where we last put the object
    // The last destination asked for and the mesh point it came to: characters ask again every
    // frame for a target that seldom moves, and the wide search for it is most of the cost.
    Vec3 asked{0, 0, 0};
    unsigned askedVersion = ~0u;  // of the mesh it was found on
    dtPolyRef askedEnd = 0;
    float askedEndPos[3] = {0, 0, 0};
    // Detour needs the corridor's polygon buffer allocated before reset or setCorridor can be used
    // on it.
    AgentState() { corridor.init(kMaxPath); }
};

}  // namespace nav_detail

using nav_detail::AgentState;
using nav_detail::NavWorld;

// --- NavMesh ----------------------------------------------------------------------------------

bool NavMesh::Build() {
    NavWorld& w = NavWorld::Instance();
    w.Register();
    return w.Build();
}

// A null query is how the functions below, too, recognise that there is no mesh to work on.
bool NavMesh::IsBuilt() { return NavWorld::Instance().Query() != nullptr; }
void NavMesh::MarkDirty() { NavWorld::Instance().dirty_ = true; }
double NavMesh::lastBuildSeconds() { return NavWorld::Instance().lastBuild_; }
void NavMesh::SetCacheDir(const std::filesystem::path& dir) { NavWorld::Instance().cacheDir_ = dir; }
const std::filesystem::path& NavMesh::cacheDir() { return NavWorld::Instance().cacheDir_; }
bool NavMesh::lastBuildFromCache() { return NavWorld::Instance().fromCache_; }
const NavMeshBuildSettings& NavMesh::settings() { return NavWorld::Instance().settings_; }

void NavMesh::CheckSceneSettings(const Json& block, const SceneSettingsReport& report) {
    // The settings that come back are discarded; the block is read for the sake of what goes to
    // `report`.
    nav_detail::ReadNavSettings(block, NavMeshBuildSettings{}, report);
}

void NavMesh::settings(const NavMeshBuildSettings& s) {
    NavWorld& w = NavWorld::Instance();
    w.settings_ = s;
    // The mesh at hand was built with the previous settings.
    w.dirty_ = true;
}

bool NavMesh::SamplePosition(Vec3 position, Vec3& onMesh, float maxDistance) {
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    // Written as a negated comparison so that a NaN distance is refused along with zero and
    // negative ones.
    if (!q || !(maxDistance > 0)) return false;
    float ext[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    q->findNearestPoly(&position.x, ext, &NavWorld::Instance().filter_, &ref, nearest);
    if (!ref) return false;
    Vec3 p(nearest[0], nearest[1], nearest[2]);
    // Detour searches a box, but the caller asked for a distance. With maxDistance 1, a point
    // offset by (0.8, 0.8, 0) lies inside the box yet is about 1.13 away, so it is refused.
    // `onMesh` is left untouched on failure.
    if (glm::length(p - position) > maxDistance) return false;
    onMesh = p;
    return true;
}

bool NavMesh::CalculatePath(Vec3 from, Vec3 to, std::vector<Vec3>& corners) {
    // Cleared before anything can fail, so a false result comes with an empty list, not the
    // corners of an earlier call.
    corners.clear();
    NavWorld& w = NavWorld::Instance();
    dtNavMeshQuery* q = w.Query();
    if (!q) return false;
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    q->findNearestPoly(&from.x, nav_detail::kExtents, &w.filter_, &a, pa);
    q->findNearestPoly(&to.x, nav_detail::kExtents, &w.filter_, &b, pb);
    if (!a || !b) return false;
    dtPolyRef path[nav_detail::kMaxPath];
    int n = 0;
    q->findPath(a, b, pa, pb, &w.filter_, path, &n, nav_detail::kMaxPath);
    if (n == 0) return false;
    // When the goal cannot be reached, Detour returns a path to the polygon nearest to it. The end
    // point has to move onto that last polygon too, or the corners would be drawn towards a place
    // the path does not lead to.
    if (path[n - 1] != b) q->closestPointOnPoly(path[n - 1], pb, pb, nullptr);
    float straight[nav_detail::kMaxPath * 3];
    int ns = 0;
    // Pulls the string of polygons tight into corner points; the first is the start on the mesh.
    // The null arguments leave out per-corner flags and polygon references, which are not needed
    // here.
    q->findStraightPath(pa, pb, path, n, straight, nullptr, nullptr, &ns, nav_detail::kMaxPath);
    for (int i = 0; i < ns; ++i) corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    return ns > 0;
}

// --- NavMeshAgent ----------------------------------------------------------------------------

NavMeshAgent::NavMeshAgent() : state_(std::make_unique<AgentState>()) {}
NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::OnEnable() {
    NavWorld::Instance().Register();
    // `hasPath` is left alone, so an agent disabled on its way carries on when enabled: Update
    // finds it unplaced, and Ready puts it on the mesh and plans to the old target again.
    state_->placed = false;  // placed on the mesh when it first moves or plans
}

void NavMeshAgent::OnDisable() { velocity_ = Vec3(0); }

namespace {
// Puts the agent's corridor where the object stands; false if that is off the mesh.
bool Place(AgentState& s, NavMeshAgent& a, dtNavMeshQuery* q) {
    NavWorld& w = NavWorld::Instance();
    // The object sits `baseOffset` above its point on the mesh. At height 1.5 with an offset of 1,
    // the search is made around height 0.5.
    Vec3 pos = a.transform().position() - Vec3(0, a.baseOffset, 0);
    dtPolyRef ref = 0;
    float nearest[3];
    q->findNearestPoly(&pos.x, nav_detail::kExtents, &w.filter_, &ref, nearest);
    if (!ref) return false;
    // Shrinks the corridor to the one polygon found, which discards any route it held; a caller
    // that wants to keep going must plan again.
    s.corridor.reset(ref, nearest);
    s.version = w.version_;
    s.placed = true;
    return true;
}

// Fetches the query into `q` and makes sure that the corridor belongs to the current mesh. On the
// usual frame the version matches and nothing is searched. After a rebuild the agent is placed
// anew and, if it had a path, sent to the same target.
bool Ready(AgentState& s, NavMeshAgent& a, dtNavMeshQuery*& q) {
    q = NavWorld::Instance().Query();
    if (!q) return false;
    if (s.placed && s.version == NavWorld::Instance().version_) return true;
    bool had = s.hasPath;
    if (!Place(s, a, q)) return false;
    if (had) a.SetDestination(s.target);  // the mesh was rebuilt under it
    return true;
}
}  // namespace

// Plans from the corridor's position to the mesh point nearest the target, and returns true for a
// partial path as well. When it returns false, `hasPath` and `target` keep their former values.
bool NavMeshAgent::SetDestination(Vec3 target) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
        Log::Warning("SetDestination of '{}' to a point that is not finite; ignored", name());
        return false;
    }
    NavWorld& w = NavWorld::Instance();
    AgentState& s = *state_;
    dtNavMeshQuery* q = w.Query();
    if (!q) return false;
    if (!s.placed || s.version != w.version_) {
        if (!Place(s, *this, q)) {
            Log::Warning("agent '{}' is not on the navigation mesh; it cannot go anywhere", name());
            return false;
        }
    }
    dtPolyRef end = 0;
    float endPos[3] = {0, 0, 0};
    // The target may lie further off the mesh than the agent itself may: the box is four times as
    // wide and twice as high as the one used for placing.
    const float wide[3] = {nav_detail::kExtents[0] * 4, nav_detail::kExtents[1] * 2, nav_detail::kExtents[2] * 4};
    // A target for which no polygon was found is remembered too, as reference 0, so asking for it
    // again fails without another search until the mesh or the target changes. The comparison is
    // bitwise; a mismatch between 0 and -0 just costs one more search.
    if (s.askedVersion == w.version_ && std::memcmp(&s.asked, &target, sizeof target) == 0) {
        end = s.askedEnd;
        std::memcpy(endPos, s.askedEndPos, sizeof endPos);
    } else {
        q->findNearestPoly(&target.x, wide, &w.filter_, &end, endPos);
        s.asked = target;
        s.askedVersion = w.version_;
        s.askedEnd = end;
        std::memcpy(s.askedEndPos, endPos, sizeof endPos);
    }
    if (!end) return false;
    dtPolyRef path[nav_detail::kMaxPath];
    int n = 0;
    q->findPath(s.corridor.getFirstPoly(), end, s.corridor.getPos(), endPos, &w.filter_, path, &n,
                nav_detail::kMaxPath);
    if (n == 0) return false;
    // Out of reach: go as near as the mesh allows.
    if (path[n - 1] != end) q->closestPointOnPoly(path[n - 1], endPos, endPos, nullptr);
    s.corridor.setCorridor(endPos, path, n);
    // The point actually headed for, which can differ from the one requested. destination()
    // reports this one, and a replan after a rebuild starts from it.
    s.target = Vec3(endPos[0], endPos[1], endPos[2]);
    s.hasPath = true;
    return true;
}

Vec3 NavMeshAgent::destination() const { return state_->hasPath ? state_->target : transform().position(); }

void NavMeshAgent::ResetPath() {
    state_->hasPath = false;
    velocity_ = Vec3(0);
}

void NavMeshAgent::isStopped(bool stopped) {
    stopped_ = stopped;
    // The path is kept, so releasing the stop resumes the walk, with speed built up again from
    // zero.
    if (stopped) velocity_ = Vec3(0);
}

bool NavMeshAgent::Warp(Vec3 position) {
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    // Moved first because Place reads the transform. If there is no mesh nearby, the object stays
    // at the requested point with its path dropped, and a later SetDestination tries to place it
    // again.
    transform().position(position);
    state_->hasPath = false;
    velocity_ = Vec3(0);
    if (!q || !Place(*state_, *this, q)) {
        Log::Warning("Warp of agent '{}' to a point off the navigation mesh", name());
        state_->placed = false;
        return false;
    }
    const float* p = state_->corridor.getPos();
    transform().position(Vec3(p[0], p[1] + baseOffset, p[2]));
    // Without this, the next Update that walks would take the warp for a move by someone else.
    state_->written = transform().position();
    return true;
}

bool NavMeshAgent::hasPath() const { return state_->hasPath; }
bool NavMeshAgent::isOnNavMesh() const { return state_->placed; }

// Adds up the legs through as many as 16 corners: from (0, 0, 0) by way of (3, 0, 0) to (3, 0, 4)
// gives 3 + 4 = 7. Without a path or a mesh it is infinite, so a test such as "closer than 1" does
// not mistake an idle agent for one that has arrived.
float NavMeshAgent::remainingDistance() const {
    AgentState& s = *state_;
    if (!s.hasPath || !s.placed) return Physics::kInfinity;
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    if (!q) return Physics::kInfinity;
    float corners[16 * 3];
    unsigned char flags[16];
    dtPolyRef polys[16];
    int n = s.corridor.findCorners(corners, flags, polys, 16, q, &NavWorld::Instance().filter_);
    const float* p = s.corridor.getPos();
    Vec3 at(p[0], p[1], p[2]);
    float d = 0;
    for (int i = 0; i < n; ++i) {
        Vec3 c(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
        d += glm::length(c - at);
        at = c;
    }
    // The corners found stop short of the path's end on a long route. The rest is then counted as
    // a straight line, which comes out too short if the path still bends.
    if (n == 0 || !(flags[n - 1] & DT_STRAIGHTPATH_END)) d += glm::length(s.target - at);
    return d;
}

Vec3 NavMeshAgent::steeringTarget() const {
    AgentState& s = *state_;
    dtNavMeshQuery* q = NavWorld::Instance().Query();
    if (!s.hasPath || !s.placed || !q) return transform().position();
    float corners[3 * 2];
    unsigned char flags[2];
    dtPolyRef polys[2];
    // Two are requested because Detour counts the agent's own position as the first corner and
    // then prunes it; with room for one, nothing would remain.
    int n = s.corridor.findCorners(corners, flags, polys, 2, q, &NavWorld::Instance().filter_);
    return n ? Vec3(corners[0], corners[1], corners[2]) : s.target;
}

// Advances the agent by one frame: bring the corridor up to date, find the next corners,
// accelerate towards the first, shorten the step near the end, slide along the mesh and write the
// result to the transform. The velocity carries over between frames, so the paths that halt the
// agent set it to zero.
void NavMeshAgent::Update() {
    AgentState& s = *state_;
    float dt = Time::deltaTime();
    if (stopped_ || !s.hasPath || dt <= 0) {
        velocity_ = Vec3(0);
        return;
    }
    dtNavMeshQuery* q = nullptr;
    if (!Ready(s, *this, q)) return;
    NavWorld& w = NavWorld::Instance();
    // Moved by someone else since the last frame: carry the corridor along.
    Vec3 now = transform().position();
    // Both positions include `baseOffset`, so they can be compared directly; the tolerance absorbs
    // rounding. The corridor slides along the mesh towards the new place and does not jump, so
    // Warp is the way to cover a gap.
    if (glm::length(now - s.written) > 1e-4f) {
        Vec3 feet = now - Vec3(0, baseOffset, 0);
        s.corridor.movePosition(&feet.x, q, &w.filter_);
    }

    float corners[4 * 3];
    unsigned char flags[4];
    dtPolyRef polys[4];
    int n = s.corridor.findCorners(corners, flags, polys, 4, q, &w.filter_);
    const float* p = s.corridor.getPos();
    Vec3 pos(p[0], p[1], p[2]);
    // Corners closer than Detour's small threshold are pruned, so none are left when the agent
    // already stands on its target.
    if (n == 0) {
        velocity_ = Vec3(0);
        return;
    }
    // Straight-line distance to the end of the corners found, which is the path's end when close.
    float remaining = 0;
    Vec3 at = pos;
    for (int i = 0; i < n; ++i) {
        Vec3 c(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
        // Height is left out, as it is for steering: a leg of (3, 1, 4) counts as 5.
        remaining += glm::length(Vec3(c.x - at.x, 0, c.z - at.z));
        at = c;
    }
    bool nearEnd = (flags[n - 1] & DT_STRAIGHTPATH_END) != 0;
    // The floor of 1e-3 lets an agent with a stoppingDistance of 0 arrive despite rounding. The
    // path stays set after arrival, so hasPath() remains true.
    if (nearEnd && remaining <= std::max(stoppingDistance, 1e-3f)) {
        velocity_ = Vec3(0);
        return;
    }
    Vec3 next(corners[0], corners[1], corners[2]);
    Vec3 dir(next.x - pos.x, 0, next.z - pos.z);
    float toNext = glm::length(dir);
    // A corner directly above or below gives no horizontal direction, and dividing by its length
    // would produce NaN.
    dir = toNext > 1e-6f ? dir / toNext : Vec3(0);
    float want = speed;
    // Braking at a constant rate a over a distance d is possible from at most sqrt(2ad). With
    // acceleration 8, 1.5 remaining and a stoppingDistance of 0.5, that is sqrt(2 * 8 * 1) = 4, so
    // a speed of 6 is cut to 4 while 3.5 is left as it is.
    if (nearEnd && autoBraking)
        want =
            std::min(want, std::sqrt(2 * std::max(acceleration, 0.01f) * std::max(0.0f, remaining - stoppingDistance)));
    // The change per frame is limited to acceleration * dt, for example 8 * 0.02 = 0.16, and this
    // applies to turning as much as to speeding up.
    velocity_ = Vector3::MoveTowards(velocity_, dir * want, std::max(acceleration, 0.0f) * dt);
    Vec3 step = velocity_ * dt;
    float len = glm::length(step);
    // Never past the end.
    float limit = nearEnd ? std::max(0.0f, remaining - stoppingDistance) : len;
    if (len > limit && len > 0) step *= limit / len;
    Vec3 dest = pos + step;
    // The step is flat and may point through a wall. Detour slides it along the mesh and corrects
    // the height, so the position is read back from the corridor and `dest` is not used further.
    s.corridor.movePosition(&dest.x, q, &w.filter_);
    p = s.corridor.getPos();
    Vec3 moved(p[0], p[1], p[2]);
    transform().position(moved + Vec3(0, baseOffset, 0));
    s.written = transform().position();
    // A velocity near zero has no usable direction; the agent then keeps its facing. The vertical
    // part is dropped so that it stays upright on slopes.
    if (updateRotation && glm::length(Vec3(velocity_.x, 0, velocity_.z)) > 1e-3f) {
        Quat face = Quaternion::LookRotation(Vec3(velocity_.x, 0, velocity_.z));
        transform().rotation(Quaternion::RotateTowards(transform().rotation(), face, angularSpeed * dt));
    }
}

}  // namespace engine

using engine::NavMeshAgent;

ENGINE_COMPONENT(NavMeshAgent) {
    // These are the tuning values; the path and the velocity are run-time state and are not
    // registered.
    type.Field("speed", &NavMeshAgent::speed)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("baseOffset", &NavMeshAgent::baseOffset)
        .Field("autoBraking", &NavMeshAgent::autoBraking)
        .Field("updateRotation", &NavMeshAgent::updateRotation);
}
