/*
 * Poses an object's child parts from a rig: each LateUpdate turns parameters, time and forward
 * speed into an offset and a turn per part, which WritePose combines with the part's rest pose.
 * EnsureRig loads the rig on first use, and Bind finds the parts and builds state arrays that run
 * index for index with the rig's motions and actions. Changing the rig clears the binding, so the
 * next LateUpdate binds again. A figure judged lazy may keep its pose in offsets_ and turns_ with
 * held_ set; AnimatorViews then has it written when a view may see it or when Settle asks for
 * every pose.
 */
#include "engine/anim/Anim.h"
#include "engine/anim/detail/Rigs.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

using Type = AnimatorParameterType;

namespace {
const char* TypeName(Type t) {
    switch (t) {
        case Type::Float: return "a float";
        case Type::Int: return "an integer";
        case Type::Bool: return "a bool";
        case Type::Trigger: return "a trigger";
    }
    return "?";
}

// Searches depth first: a child is tested before its own children, and its whole subtree before
// the next sibling. When names repeat, the first in that walk wins. The root itself is not tested.
Transform* FindPart(Transform& root, std::string_view name) {
    for (Transform* child : root.children()) {
        if (child->gameObject().name() == name) return child;
        if (Transform* t = FindPart(*child, name)) return t;
    }
    return nullptr;
}

float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

constexpr double kTwoPi = 6.283185307179586;

// The most a matrix's linear part stretches a vector: the longest axis when the axes are square
// to each other (no shear), else the bound of all three together.
float Stretch(const Mat4& m) {
    Vec3 a(m[0]), b(m[1]), c(m[2]);
    float la = glm::length(a), lb = glm::length(b), lc = glm::length(c);
    // The tolerance grows with the axis lengths just as the dot products do, so a uniformly scaled
    // matrix gets the same verdict as an unscaled one.
    float tol = 1e-4f * (la * lb + lb * lc + la * lc);
    if (std::abs(glm::dot(a, b)) <= tol && std::abs(glm::dot(b, c)) <= tol && std::abs(glm::dot(a, c)) <= tol)
        return std::max({la, lb, lc});
    // This never comes out below the true stretch, so a bound built on it errs on the large side:
    // sheared axes of lengths 1, 2 and 3 give about 3.74, where square ones give 3.
    return std::sqrt(la * la + lb * lb + lc * lc);
}

// The largest size a drive can give a motion; a smoothed weight eases from 0 towards its drive's
// values, so it stays within that too. Infinite when nothing bounds it.
float LargestWeight(const RigDrive& d) {
    if (d.source == RigDrive::Source::Constant) return std::abs(d.constant);
    if (!d.table.empty()) {
        float most = 0;
        for (float v : d.table) most = std::max(most, std::abs(v));
        return most;
    }
    // A limit on one side only still gives infinity, since the other side keeps its infinite
    // default. JudgeLazy gives up holding the pose when such a drive weights a bob or a lunge.
    return std::max(std::abs(d.min), std::abs(d.max));
}
}  // namespace

// The animators that may hold their pose, for the views to pose what they may see.
struct AnimatorViews final : EngineModule {
    AnimatorViews() : EngineModule(ModuleOrder::Animation) {}
    std::vector<Animator*> lazy;

    static AnimatorViews& Get() {
        // Never destroyed, like the world that holds it.
        static AnimatorViews* m = [] {
            auto* v = new AnimatorViews();
            World::AddModule(v);
            return v;
        }();
        return *m;
    }
    // listed_ is the animator's own index in the list, which spares Unlist a search. Listing twice
    // does nothing.
    void List(Animator& a) {
        if (a.listed_ >= 0) return;
        a.listed_ = int(lazy.size());
        lazy.push_back(&a);
    }
    // Fills the gap with the last entry: taking A out of [A, B, C] leaves [C, B] with C's index
    // set to 0. Clearing a.listed_ has to come last, because when a is itself the last entry the
    // line that moves the index writes to it too. The order of the list therefore means nothing.
    void Unlist(Animator& a) {
        if (a.listed_ < 0) return;
        Animator* last = lazy.back();
        lazy[size_t(a.listed_)] = last;
        last->listed_ = a.listed_;
        lazy.pop_back();
        a.listed_ = -1;
    }
    void BeforeView(const ViewVolume& view) override {
        const int frame = Time::frameCount();
        for (Animator* a : lazy) {
            // One view that may see the figure settles the matter for the frame, so later views
            // skip the test unless a pose is still waiting.
            if (a->seenFrame_ == frame && !a->held_) continue;
            if (!a->InView(view)) continue;
            // Recorded even when no pose is held, since LateUpdate reads it on the next frame to
            // choose between writing and holding.
            a->seenFrame_ = frame;
            if (a->held_) a->WritePose();
        }
    }
    // Writes every waiting pose whatever the cameras see. It leaves seenFrame_ alone, so being
    // settled does not count as being seen.
    void Settle() override {
        for (Animator* a : lazy)
            if (a->held_) a->WritePose();
    }
    void Reset() override {
        // The indexes must go with the list: a stale one would make List refuse the animator and
        // Unlist reach into an empty vector.
        for (Animator* a : lazy) a->listed_ = -1;
        lazy.clear();
    }
};

void Animator::Describe(TypeBuilder<Animator>& type) {
    type.Field("rig", &Animator::rigName_)
        .Field("speed", &Animator::speed)
        .Field("unscaledTime", &Animator::unscaledTime);
}

ENGINE_COMPONENT(Animator) { Animator::Describe(type); }

void Animator::Awake() { EnsureRig(); }

// Const, with mutable members, so that getters can trigger the load. loaded_ is set before the
// lookup and stays set when no rig is found, so a missing rig is not asked for on every call.
// Parameters are rebuilt in the rig's order, which lets drives and actions address them by index.
void Animator::EnsureRig() const {
    if (loaded_) return;
    loaded_ = true;
    rig_ = rigName_.empty() ? nullptr : Rigs::Get(rigName_);
    params_.clear();
    if (!rig_) return;
    for (auto& p : rig_->parameters) params_.push_back({p.name, p.type, p.defaultValue});
}

// The rest pose goes back first, while parts_ still points at the old rig's parts; clearing the
// list earlier would leave them stuck in their last pose. The animator may remain listed with the
// views, but with held_ and lazy_ both false they pass over it until Bind judges it again.
void Animator::rig(std::string name) {
    RestoreRest();
    rigName_ = std::move(name);
    loaded_ = false;
    bound_ = false;
    lazy_ = false;
    boundRadius_ = -1;
    parts_.clear();
    EnsureRig();
}

// With a rig, the set of parameters is fixed: an unknown name warns once and gives null even when
// create is true. Without one, create adds the parameter with the wanted type. The pointer refers
// into params_, so a later call that adds a parameter can invalidate it.
Animator::Param* Animator::Find(std::string_view name, Type wanted, bool create) const {
    EnsureRig();
    for (Param& p : params_) {
        if (p.name != name) continue;
        // Bools and triggers stand in for each other without a warning. Any other mismatch warns
        // once but still returns the parameter, so the read or write takes effect.
        bool compatible = p.type == wanted || ((p.type == Type::Bool || p.type == Type::Trigger) &&
                                               (wanted == Type::Bool || wanted == Type::Trigger));
        if (!compatible)
            anim_detail::WarnOnce(rigName_ + "\ntype\n" + std::string(name),
                                  fmt::format("animation: parameter '{}' of rig '{}' is {}, used as {}", name, rigName_,
                                              TypeName(p.type), TypeName(wanted)));
        return &p;
    }
    if (rig_) {
        anim_detail::WarnOnce(rigName_ + "\nparam\n" + std::string(name),
                              fmt::format("animation: rig '{}' has no parameter '{}'", rigName_, name));
        return nullptr;
    }
    if (!create) return nullptr;
    params_.push_back({std::string(name), wanted, 0});
    return &params_.back();
}

void Animator::SetFloat(std::string_view name, float value) {
    // The stored type decides, not the setter: 2.6 set on an integer parameter is kept as 3.
    if (Param* p = Find(name, Type::Float, true)) p->value = p->type == Type::Int ? std::round(value) : value;
}
float Animator::GetFloat(std::string_view name) const {
    const Param* p = Find(name, Type::Float, false);
    return p ? p->value : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (Param* p = Find(name, Type::Int, true)) p->value = float(value);
}
int Animator::GetInteger(std::string_view name) const {
    const Param* p = Find(name, Type::Int, false);
    // All values are stored as floats, so a float parameter can be read here too; 2.6 reads as 3.
    return p ? int(std::lround(p->value)) : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (Param* p = Find(name, Type::Bool, true)) p->value = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
    const Param* p = Find(name, Type::Bool, false);
    return p && p->value != 0;
}
void Animator::SetTrigger(std::string_view name) {
    if (Param* p = Find(name, Type::Trigger, true)) p->value = 1;
}
void Animator::ResetTrigger(std::string_view name) {
    if (Param* p = Find(name, Type::Trigger, true)) p->value = 0;
}
bool Animator::HasParameter(std::string_view name) const {
    EnsureRig();
    return std::any_of(params_.begin(), params_.end(), [&](const Param& p) { return p.name == name; });
}

bool Animator::IsPlaying(std::string_view trigger) const {
    EnsureRig();
    if (!rig_) return false;
    int t = rig_->FindParameter(trigger);
    // actions_ is empty until the first Bind, so the second limit makes the answer false before
    // then.
    for (size_t i = 0; i < rig_->actions.size() && i < actions_.size(); ++i)
        if (rig_->actions[i].trigger == t) return actions_[i].playing;
    return false;
}

float Animator::Drive(const RigDrive& d) const {
    switch (d.source) {
        case RigDrive::Source::Constant: return d.constant;
        // The index is not checked here; it must be valid for params_, which EnsureRig fills one
        // for one from the rig.
        case RigDrive::Source::Parameter: return d.Map(params_[size_t(d.parameter)].value);
        case RigDrive::Source::Velocity: return d.Map(velocity_);
    }
    return 0;
}

// Takes each part's present local pose as its rest pose, so the parts must be at rest when it
// runs; otherwise the current animation would be built into the rest pose for good. All motion and
// action state starts afresh.
void Animator::Bind() {
    bound_ = true;
    lazy_ = false;
    boundRadius_ = -1;
    parts_.clear();
    motions_.clear();
    actions_.clear();
    if (!rig_) return;
    for (const std::string& name : rig_->Parts()) {
        Part part;
        part.name = name;
        if (Transform* t = FindPart(transform(), name)) {
            part.transform = Ref<Transform>(t);
            part.restPosition = t->localPosition();
            part.restRotation = t->localRotation();
        } else {
            anim_detail::WarnOnce(rigName_ + "\npart\n" + gameObject().name() + "\n" + name,
                                  fmt::format("animation: '{}' has no part '{}' for rig '{}'; it stays still",
                                              gameObject().name(), name, rigName_));
        }
        // A part that was not found is still added, with an empty transform, so that part indexes
        // stay in step with offsets_ and turns_.
        parts_.push_back(std::move(part));
    }
    auto partIndex = [&](const std::string& name) {
        for (size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].name == name) return int(i);
        return -1;
    };
    // Each state sits at its motion's index in the rig, which is how LateUpdate pairs them.
    // Weights begin at 0, so after a bind the motions ease in when the rig has a blend time.
    for (auto& m : rig_->motions) motions_.push_back({partIndex(m.part)});
    for (auto& a : rig_->actions) {
        ActionState s;
        for (auto& m : a.motions) s.motions.push_back({partIndex(m.part)});
        actions_.push_back(std::move(s));
    }
    offsets_.assign(parts_.size(), Vec3{0, 0, 0});
    turns_.assign(parts_.size(), Quat{1, 0, 0, 0});
    JudgeLazy();
}

// Visits each found part and everything below it. A part nested under another part is visited more
// than once, so the callback must give the same result when repeated, such as clearing a flag or
// setting a bit.
template <class F>
void Animator::ForEachMovedObject(F&& f) const {
    auto walk = [&](auto& self, Transform& t) -> void {
        f(t);
        for (Transform* c : t.children()) self(self, *c);
    };
    for (const Part& p : parts_)
        if (Transform* t = p.transform.get()) walk(walk, *t);
}

// Only a figure whose moved parts, and everything below them, carry nothing but what a module
// draws (no collider, body, trigger, behaviour, light, sound or tag the game could look up) may
// hold its pose: nothing but a camera reads them between frames. Its bound covers every pose: a
// part turned any way keeps what hangs below it within a sphere about its pivot, and its moves
// carry that sphere at most their reach.
void Animator::JudgeLazy() {
    const Mat4& rootMatrix = transform().localToWorldMatrix();
    const Mat4 toRoot = glm::inverse(rootMatrix);
    const float toRootStretch = Stretch(toRoot);
    // Each early return leaves lazy_ false, as Bind set it, and such a figure is written every
    // frame. An object scaled to nothing has no usable inverse to measure with.
    if (!std::isfinite(toRootStretch) || Stretch(rootMatrix) <= 0) return;

    bool plain = true;
    ForEachMovedObject([&](Transform& t) {
        if (t.gameObject().tag() != "Untagged") plain = false;
        for (auto& c : t.gameObject().components()) {
            Vec3 center;
            float radius;
            if (!World::DrawnBounds(*c, center, radius) || !std::isfinite(radius)) plain = false;
        }
    });
    if (!plain) return;

    auto partOf = [&](const Transform* t) {
        for (size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].transform.get() == t) return int(i);
        return -1;
    };
    // How far each part's moves can carry it, in the object's own space.
    std::vector<float> shift(parts_.size(), 0.0f);
    // Only bobs and lunges carry a pivot away; turns are covered by the sphere about it. Reaches
    // are added as if all peaked together: amplitude 0.2 at weight 1 and 0.1 at weight 2, with no
    // scaling, give 0.4. The parent's matrix is used because offsets are applied in the parent's
    // space.
    auto moves = [&](const RigMotion& m, int part) {
        if (part < 0 || !parts_[size_t(part)].transform) return;
        if (m.kind != MotionKind::Bob && m.kind != MotionKind::Lunge) return;
        const Transform* parent = parts_[size_t(part)].transform->parent();
        const Mat4 parentToRoot = parent ? toRoot * parent->localToWorldMatrix() : toRoot;
        shift[size_t(part)] += std::abs(m.amplitude) * LargestWeight(m.weight) * Stretch(parentToRoot);
    };
    for (size_t i = 0; i < rig_->motions.size(); ++i) moves(rig_->motions[i], motions_[i].part);
    for (size_t i = 0; i < rig_->actions.size(); ++i)
        for (size_t k = 0; k < rig_->actions[i].motions.size(); ++k)
            moves(rig_->actions[i].motions[k], actions_[i].motions[k].part);
    for (float f : shift)
        if (!std::isfinite(f)) return;

    auto pivotOf = [&](const Transform& t) { return Vec3(toRoot * Vec4(t.position(), 1)); };
    // The radius about a part's pivot that holds what it carries in every pose; negative when
    // nothing below it draws.
    auto hold = [&](auto& self, Transform& at, Vec3 pivot) -> float {
        float farthest = -1;
        for (auto& c : at.gameObject().components()) {
            Vec3 center;
            float radius;
            if (World::DrawnBounds(*c, center, radius))
                farthest =
                    std::max(farthest, glm::length(Vec3(toRoot * Vec4(center, 1)) - pivot) + radius * toRootStretch);
        }
        for (Transform* c : at.children()) {
            // A child that is no rig part moves rigidly with this one and is measured from the
            // same pivot. A child part turns about its own pivot, so its sphere is worked out
            // there and then carried over: a pivot 1 away, a shift of 0.4 and a radius of 0.5
            // reach 1.9.
            int q = partOf(c);
            if (q < 0) {
                farthest = std::max(farthest, self(self, *c, pivot));
                continue;
            }
            const Vec3 under = pivotOf(*c);
            float r = self(self, *c, under);
            if (r >= 0) farthest = std::max(farthest, glm::length(under - pivot) + shift[size_t(q)] + r);
        }
        return farthest;
    };
    struct Sphere {
        Vec3 c;
        float r;
    };
    std::vector<Sphere> spheres;
    for (size_t i = 0; i < parts_.size(); ++i) {
        Transform* t = parts_[i].transform.get();
        if (!t) continue;
        const Transform* parent = t->parent();
        if (partOf(parent) >= 0) continue;  // carried by that part
        // Something between the object and the part could move it where the bound does not follow.
        if (parent != &transform()) return;
        const Vec3 pivot = pivotOf(*t);
        float r = hold(hold, *t, pivot);
        if (r >= 0) spheres.push_back({pivot, r + shift[i]});
    }

    // Parts that draw nothing are there for something else to read.
    if (spheres.empty()) return;
    lazy_ = true;
    layerWritesSeen_ = GameObject::layerWrites() - 1;  // worked out at the first look
    // The box around all spheres gives the centre, and the radius is the farthest reach from it.
    // Spheres at x = 0 with radius 1 and x = 4 with radius 2 span -1 to 6, giving centre 2.5 and
    // radius 3.5.
    Vec3 lo = spheres[0].c - Vec3(spheres[0].r), hi = spheres[0].c + Vec3(spheres[0].r);
    for (const Sphere& m : spheres) {
        lo = glm::min(lo, m.c - Vec3(m.r));
        hi = glm::max(hi, m.c + Vec3(m.r));
    }
    boundCenter_ = (lo + hi) * 0.5f;
    boundRadius_ = 0;
    for (const Sphere& m : spheres) boundRadius_ = std::max(boundRadius_, glm::length(m.c - boundCenter_) + m.r);
}

// Tells whether the view might see the figure in any pose, by testing its sphere against the
// view's layers and planes. It errs towards true, since a sphere can lie outside the volume and
// still not be wholly behind one plane.
bool Animator::InView(const ViewVolume& view) {
    if (!lazy_) return false;
    // The subtree is walked again only when the layer counter has changed since the last look.
    if (layerWritesSeen_ != GameObject::layerWrites()) {
        layerWritesSeen_ = GameObject::layerWrites();
        layers_ = 0;
        ForEachMovedObject([&](Transform& t) { layers_ |= 1 << t.gameObject().layer(); });
    }
    if (!(layers_ & view.layerMask)) return false;
    const Mat4& m = transform().localToWorldMatrix();
    const Vec3 c = Vec3(m * Vec4(boundCenter_, 1));
    const float r = boundRadius_ * Stretch(m);
    // Out of view only when the whole sphere is behind a plane: with radius 2, a centre 1.5 behind
    // still counts as visible and 2.5 behind does not.
    for (const Vec4& p : view.planes)
        if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
}

// Builds the pose from the rest pose and never from the current transform, so writing twice
// changes nothing and errors do not pile up. The offset is along the parent's axes; the turn,
// multiplied on the right, is about the part's own axes at rest.
void Animator::WritePose() {
    held_ = false;
    for (size_t i = 0; i < parts_.size(); ++i) {
        Transform* t = parts_[i].transform.get();
        if (!t) continue;
        t->localPosition(parts_[i].restPosition + offsets_[i]);
        t->localRotation(parts_[i].restRotation * turns_[i]);
    }
}

// Stopped, it holds the pose of its last frame, written.
void Animator::OnDisable() {
    // Has to come before unlisting, after which neither a view nor Settle would reach the waiting
    // pose.
    if (held_) WritePose();
    AnimatorViews::Get().Unlist(*this);
}

Animator::~Animator() {
    // Keeps the views from holding a dangling pointer. The test also avoids creating the module
    // just to remove an animator that was never listed.
    if (listed_ >= 0) AnimatorViews::Get().Unlist(*this);
}

void Animator::RestoreRest() {
    // Without this, a later view or Settle would write the old pose over the rest pose.
    held_ = false;
    for (Part& p : parts_)
        if (Transform* t = p.transform.get()) {
            t->localPosition(p.restPosition);
            t->localRotation(p.restRotation);
        }
}

void Animator::Rebind() {
    // Must precede Bind, which reads the parts' current pose as their rest pose.
    RestoreRest();
    EnsureRig();
    Bind();
}

void Animator::LateUpdate() {
    EnsureRig();
    if (!rig_) return;
    if (!bound_) Bind();
    const float raw = unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    // A negative speed counts as 0, which stops cycles, spins and action times rather than running
    // them backwards.
    const float dt = raw * std::max(speed, 0.0f);

    // The object's own forward speed, for wheels and strides that follow real movement.
    Vec3 here = transform().position();
    // Divides by the unscaled step, not dt, so playback speed does not distort the measured
    // movement: 0.1 units forward in 0.02 seconds is 5. Moving backwards gives a negative value. A
    // frame of no length keeps the last velocity instead of dividing by zero.
    if (hasLastPosition_ && raw > 0) velocity_ = glm::dot(here - lastPosition_, transform().forward()) / raw;
    lastPosition_ = here;
    hasLastPosition_ = true;

    std::fill(offsets_.begin(), offsets_.end(), Vec3{0, 0, 0});
    std::fill(turns_.begin(), turns_.end(), Quat{1, 0, 0, 0});
    auto apply = [&](const RigMotion& m, MotionState& s, float weight) {
        // Accumulating the cycle keeps the wave continuous when the rate changes. Only the
        // fraction is kept, so precision holds over a long run: 0.8 plus frequency 2 at rate 1.5
        // for 0.1 seconds makes 1.1, stored as 0.1.
        s.cycle += double(m.frequency) * double(Drive(m.rate)) * dt;
        s.cycle -= std::floor(s.cycle);
        if (s.part < 0) return;
        double wave = std::sin(kTwoPi * (s.cycle + m.phase));
        float size = m.amplitude * weight;
        switch (m.kind) {
            // Turns are multiplied in the rig's order, so reordering motions on one part can
            // change its pose.
            case MotionKind::Swing: turns_[size_t(s.part)] *= Quaternion::AngleAxis(size * float(wave), m.axis); break;
            case MotionKind::Tilt: turns_[size_t(s.part)] *= Quaternion::AngleAxis(size, m.axis); break;
            case MotionKind::Bob: offsets_[size_t(s.part)] += m.axis * (size * float(wave)); break;
            case MotionKind::Lunge: offsets_[size_t(s.part)] += m.axis * size; break;
            case MotionKind::Spin:
                // The angle is summed frame by frame, so a change of weight alters the pace
                // without a jump in position.
                s.spin = std::fmod(s.spin + double(size) * dt, 360.0);
                turns_[size_t(s.part)] *= Quaternion::AngleAxis(float(s.spin), m.axis);
                break;
        }
    };

    // Weights ease towards their targets, so that a change of gait never snaps the pose.
    const float follow = rig_->blend > 0 ? 1.0f - std::exp(-dt / rig_->blend) : 1.0f;
    for (size_t i = 0; i < rig_->motions.size(); ++i) {
        const RigMotion& m = rig_->motions[i];
        MotionState& s = motions_[i];
        // Closes a share of the gap that depends on elapsed time, not on frame count: with a blend
        // of 0.12, a step of 0.12 seconds covers about 63 percent.
        s.weight += (Drive(m.weight) - s.weight) * follow;
        apply(m, s, s.weight);
    }
    for (size_t i = 0; i < rig_->actions.size(); ++i) {
        const RigAction& a = rig_->actions[i];
        ActionState& s = actions_[i];
        // Time runs out before the trigger is looked at, so an action can start again in the same
        // frame it ends. While it plays, it leaves its trigger set.
        if (s.playing) {
            s.elapsed += dt;
            if (s.elapsed >= a.duration) s.playing = false;
        }
        Param& trigger = params_[size_t(a.trigger)];
        if (!s.playing && trigger.value != 0) {
            trigger.value = 0;
            s.playing = true;
            s.elapsed = 0;
        }
        if (!s.playing) continue;
        float x = s.elapsed / a.duration;
        // Rises during the attack share and falls over the rest. With duration 0.3 and attack 0.3,
        // both 0.045 seconds (x = 0.15) and 0.195 seconds (x = 0.65) give 0.5. Because it starts
        // from 0, action weights need no blending.
        float envelope = x < a.attack ? Smooth(x / a.attack) : Smooth(1 - (x - a.attack) / (1 - a.attack));
        for (size_t k = 0; k < a.motions.size(); ++k)
            apply(a.motions[k], s.motions[k], Drive(a.motions[k].weight) * envelope);
    }

    // A figure no view could see last frame keeps the pose for a view that may see it now.
    if (lazy_) {
        // Repeated each frame because OnDisable or a reset may have taken the animator off the
        // list.
        AnimatorViews::Get().List(*this);
        // In frame 10, a figure last seen in frame 9 is written at once and one last seen in frame
        // 8 is held. Its motion states have already advanced, so a held figure does not fall
        // behind.
        if (seenFrame_ < Time::frameCount() - 1) {
            held_ = true;
            return;
        }
    }
    WritePose();
}

}  // namespace engine
