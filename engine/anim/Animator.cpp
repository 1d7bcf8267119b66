#include "engine/anim/Anim.h"
#include "engine/anim/detail/Rigs.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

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
}  // namespace

void Animator::Describe(TypeBuilder<Animator>& type) {
    type.Field("rig", &Animator::rigName_)
        .Field("speed", &Animator::speed)
        .Field("unscaledTime", &Animator::unscaledTime);
}

ENGINE_COMPONENT(Animator) { Animator::Describe(type); }

void Animator::Awake() { EnsureRig(); }

void Animator::EnsureRig() const {
    if (loaded_) return;
    loaded_ = true;
    rig_ = rigName_.empty() ? nullptr : Rigs::Get(rigName_);
    params_.clear();
    if (!rig_) return;
    for (auto& p : rig_->parameters) params_.push_back({p.name, p.type, p.defaultValue});
}

void Animator::rig(std::string name) {
    RestoreRest();
    rigName_ = std::move(name);
    loaded_ = false;
    bound_ = false;
    parts_.clear();
    EnsureRig();
}

Animator::Param* Animator::Find(std::string_view name, Type wanted, bool create) const {
    EnsureRig();
    for (Param& p : params_) {
        if (p.name != name) continue;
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
    for (size_t i = 0; i < rig_->actions.size() && i < actions_.size(); ++i)
        if (rig_->actions[i].trigger == t) return actions_[i].playing;
    return false;
}

float Animator::Drive(const RigDrive& d) const {
    switch (d.source) {
        case RigDrive::Source::Constant: return d.constant;
        case RigDrive::Source::Parameter: return d.Map(params_[size_t(d.parameter)].value);
        case RigDrive::Source::Velocity: return d.Map(velocity_);
    }
    return 0;
}

void Animator::Bind() {
    bound_ = true;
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
        parts_.push_back(std::move(part));
    }
    auto partIndex = [&](const std::string& name) {
        for (size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].name == name) return int(i);
        return -1;
    };
    for (auto& m : rig_->motions) motions_.push_back({partIndex(m.part)});
    for (auto& a : rig_->actions) {
        ActionState s;
        for (auto& m : a.motions) s.motions.push_back({partIndex(m.part)});
        actions_.push_back(std::move(s));
    }
    offsets_.assign(parts_.size(), Vec3{0, 0, 0});
    turns_.assign(parts_.size(), Quat{1, 0, 0, 0});
}

void Animator::RestoreRest() {
    for (Part& p : parts_)
        if (Transform* t = p.transform.get()) {
            t->localPosition(p.restPosition);
            t->localRotation(p.restRotation);
        }
}

void Animator::Rebind() {
    RestoreRest();
    EnsureRig();
    Bind();
}

void Animator::LateUpdate() {
    EnsureRig();
    if (!rig_) return;
    if (!bound_) Bind();
    const float raw = unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    const float dt = raw * std::max(speed, 0.0f);

    // The object's own forward speed, for wheels and strides that follow real movement.
    Vec3 here = transform().position();
    if (hasLastPosition_ && raw > 0) velocity_ = glm::dot(here - lastPosition_, transform().forward()) / raw;
    lastPosition_ = here;
    hasLastPosition_ = true;

    std::fill(offsets_.begin(), offsets_.end(), Vec3{0, 0, 0});
    std::fill(turns_.begin(), turns_.end(), Quat{1, 0, 0, 0});
    auto apply = [&](const RigMotion& m, MotionState& s, float weight) {
        s.cycle += double(m.frequency) * double(Drive(m.rate)) * dt;
        s.cycle -= std::floor(s.cycle);
        if (s.part < 0) return;
        double wave = std::sin(kTwoPi * (s.cycle + m.phase));
        float size = m.amplitude * weight;
        switch (m.kind) {
            case MotionKind::Swing: turns_[size_t(s.part)] *= Quaternion::AngleAxis(size * float(wave), m.axis); break;
            case MotionKind::Tilt: turns_[size_t(s.part)] *= Quaternion::AngleAxis(size, m.axis); break;
            case MotionKind::Bob: offsets_[size_t(s.part)] += m.axis * (size * float(wave)); break;
            case MotionKind::Lunge: offsets_[size_t(s.part)] += m.axis * size; break;
            case MotionKind::Spin:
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
        s.weight += (Drive(m.weight) - s.weight) * follow;
        apply(m, s, s.weight);
    }
    for (size_t i = 0; i < rig_->actions.size(); ++i) {
        const RigAction& a = rig_->actions[i];
        ActionState& s = actions_[i];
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
        float envelope = x < a.attack ? Smooth(x / a.attack) : Smooth(1 - (x - a.attack) / (1 - a.attack));
        for (size_t k = 0; k < a.motions.size(); ++k)
            apply(a.motions[k], s.motions[k], Drive(a.motions[k].weight) * envelope);
    }

    for (size_t i = 0; i < parts_.size(); ++i) {
        Transform* t = parts_[i].transform.get();
        if (!t) continue;
        t->localPosition(parts_[i].restPosition + offsets_[i]);
        t->localRotation(parts_[i].restRotation * turns_[i]);
    }
}

}  // namespace engine
