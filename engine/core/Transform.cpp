/*
 * Keeps the object hierarchy and works out world placements only when they are read. Setters store
 * local values and call MarkDirty, which marks the subtree and tells watchers; world getters call
 * Refresh, which recomputes from the parent down. World setters convert into the parent's space
 * and end in the local setters. Objects without a parent are listed in the world's roots, except
 * templates. A clean transform must have clean ancestors, so code that writes local fields or
 * parent_ directly has to call MarkDirty.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/WorldState.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {
// Slot i is called for transforms whose watched_ has bit i set.
Transform::MoveHook gMoveHooks[Transform::kWatchers] = {};
int gHookCount = 0;
// Shared by every transform, so that a recomputed placement always reads a number never read before.
uint64_t gChanges = 0;

// glm's matrix product, four rows at a time: each column is a0*b0 + a1*b1 + a2*b2 + a3*b3 summed
// left to right as glm sums it, so every placement comes out to the same bits. Placements are
// worked out for every moving thing every frame, and glm's own loop stays scalar.
Mat4 Product(const Mat4& a, const Mat4& b) {
#if defined(__SSE2__)
    // glm stores a matrix column after column, so pa + 4 * i is column i. The unaligned loads ask
    // nothing of the matrix's address.
    const float* pa = glm::value_ptr(a);
    const float* pb = glm::value_ptr(b);
    const __m128 a0 = _mm_loadu_ps(pa), a1 = _mm_loadu_ps(pa + 4), a2 = _mm_loadu_ps(pa + 8),
                 a3 = _mm_loadu_ps(pa + 12);
    Mat4 r;
    float* pr = glm::value_ptr(r);
    for (int i = 0; i < 4; ++i) {
        const float* col = pb + 4 * i;
        // Multiply and add stay separate, because a fused multiply-add rounds once instead of
        // twice and could change the last bits.
        __m128 x = _mm_mul_ps(a0, _mm_set1_ps(col[0]));
        x = _mm_add_ps(x, _mm_mul_ps(a1, _mm_set1_ps(col[1])));
        x = _mm_add_ps(x, _mm_mul_ps(a2, _mm_set1_ps(col[2])));
        x = _mm_add_ps(x, _mm_mul_ps(a3, _mm_set1_ps(col[3])));
        _mm_storeu_ps(pr + 4 * i, x);
    }
    return r;
#else
    return a * b;
#endif
}
}  // namespace

// Returns the slot, which is also the bit to set in watched_, or -1 when all slots are taken.
int Transform::AddMoveHook(MoveHook hook) {
    if (gHookCount == kWatchers) return -1;
    gMoveHooks[gHookCount] = hook;
    return gHookCount++;
}

void Transform::Notify() {
    for (int i = 0; i < kWatchers; ++i)
        if (((watched_ >> i) & 1u) && gMoveHooks[i]) gMoveHooks[i](*this);
}

// A clean transform has clean ancestors, so a dirty one needs no walk down: its descendants are
// dirty already and their watchers have heard since they were last read.
void Transform::MarkDirty() {
    if (dirty_) return;
    // Set before Notify, so that a hook reading the world placement gets the new one and not the
    // stored old one.
    dirty_ = true;
    if (watched_) Notify();
    for (Transform* c : children_) c->MarkDirty();
}

void Transform::Refresh() const {
    if (!dirty_) return;
    // Scale applies first, then rotation, then translation: with scale 2 and position (10,0,0),
    // the local point (1,0,0) lands at (12,0,0).
    Mat4 local = Product(Product(glm::translate(Mat4(1.0f), localPosition_), glm::mat4_cast(localRotation_)),
                         glm::scale(Mat4(1.0f), localScale_));
    if (parent_) {
        // The parent's values must be current before they are used. The recursion ends at the root
        // or at the first clean ancestor.
        parent_->Refresh();
        localToWorld_ = Product(parent_->localToWorld_, local);
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        // Multiplied axis by axis, so it leaves out the skew that a rotated child gets under an
        // unevenly scaled parent.
        worldScale_ = parent_->worldScale_ * localScale_;
    } else {
        localToWorld_ = local;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    changeCount_ = ++gChanges;
    dirty_ = false;
}

void Transform::localPosition(Vec3 p) {
    localPosition_ = p;
    MarkDirty();
}
void Transform::localRotation(Quat q) {
    // Repeated products, as in Rotate, drift away from unit length; normalising here stops that
    // from building up.
    localRotation_ = glm::normalize(q);
    MarkDirty();
}
void Transform::localScale(Vec3 s) {
    localScale_ = s;
    MarkDirty();
}
Vec3 Transform::localEulerAngles() const { return Quaternion::EulerAngles(localRotation_); }
void Transform::localEulerAngles(Vec3 d) { localRotation(Quaternion::Euler(d)); }

Vec3 Transform::position() const {
    Refresh();
    return Vec3(localToWorld_[3]);
}
// Undoes the parent's whole placement: under an unrotated parent at (10,0,0) with scale 2, world
// (14,0,0) becomes local (2,0,0).
void Transform::position(Vec3 p) { localPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }
Quat Transform::rotation() const {
    Refresh();
    return worldRotation_;
}
// World rotation is parent * local, so the local one is inverse(parent) * world.
void Transform::rotation(Quat q) { localRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q); }
Vec3 Transform::eulerAngles() const { return Quaternion::EulerAngles(rotation()); }
void Transform::eulerAngles(Vec3 d) { rotation(Quaternion::Euler(d)); }
Vec3 Transform::lossyScale() const {
    Refresh();
    return worldScale_;
}
void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
    rotation(q);
    position(p);
}

Vec3 Transform::forward() const { return rotation() * Vector3::forward; }
void Transform::forward(Vec3 d) { rotation(Quaternion::LookRotation(d)); }
Vec3 Transform::right() const { return rotation() * Vector3::right; }
void Transform::right(Vec3 d) { rotation(Quaternion::FromToRotation(Vector3::right, d)); }
Vec3 Transform::up() const { return rotation() * Vector3::up; }
void Transform::up(Vec3 d) { rotation(Quaternion::FromToRotation(Vector3::up, d)); }

const Mat4& Transform::localToWorldMatrix() const {
    Refresh();
    return localToWorld_;
}
Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
// The 1 in w lets the translation count; TransformVector passes 0 and so gets rotation and scale
// only.
Vec3 Transform::TransformPoint(Vec3 p) const { return Vec3(localToWorldMatrix() * Vec4(p, 1)); }
Vec3 Transform::InverseTransformPoint(Vec3 p) const { return Vec3(worldToLocalMatrix() * Vec4(p, 1)); }
Vec3 Transform::TransformDirection(Vec3 d) const { return rotation() * d; }
Vec3 Transform::InverseTransformDirection(Vec3 d) const { return glm::inverse(rotation()) * d; }
Vec3 Transform::TransformVector(Vec3 v) const { return Vec3(localToWorldMatrix() * Vec4(v, 0)); }
Vec3 Transform::InverseTransformVector(Vec3 v) const { return Vec3(worldToLocalMatrix() * Vec4(v, 0)); }

// In its own space the delta is turned but not scaled, so a length of 1 stays 1 in the world.
void Transform::Translate(Vec3 delta, Space relativeTo) {
    if (relativeTo == Space::World)
        position(position() + delta);
    else
        position(position() + TransformDirection(delta));
}

// Multiplying on the right turns about the object's own axes, on the left about the world's.
void Transform::Rotate(Vec3 euler, Space relativeTo) {
    Quat q = Quaternion::Euler(euler);
    if (relativeTo == Space::Self)
        localRotation(localRotation_ * q);
    else
        rotation(q * rotation());
}

void Transform::Rotate(Vec3 axis, float degrees, Space relativeTo) {
    Quat q = Quaternion::AngleAxis(degrees, axis);
    if (relativeTo == Space::Self)
        localRotation(localRotation_ * q);
    else
        rotation(q * rotation());
}

// Swings the offset from the point, then turns the object by the same amount. From (1,0,0), 180
// degrees about y at the origin leads to (-1,0,0).
void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat q = Quaternion::AngleAxis(degrees, axis);
    position(point + q * (position() - point));
    rotation(q * rotation());
}

void Transform::LookAt(Vec3 target, Vec3 worldUp) {
    Vec3 d = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (Vector3::SqrMagnitude(d) < 1e-12f) return;
    rotation(Quaternion::LookRotation(d, worldUp));
}
void Transform::LookAt(const Transform& target, Vec3 worldUp) { LookAt(target.position(), worldUp); }

// Returns the live list, not a copy. A template's root gets the world's roots although it is not
// in them, so callers must cope with not finding themselves.
std::vector<Transform*>& Transform::SiblingList() const {
    if (parent_) return parent_->children_;
    return detail::W().roots;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (p == parent_) return;
    GameObject& go = gameObject();
    // IsChildOf climbs from p to its root. If it meets this transform, the link would close a loop
    // and every walk up parent_ would never end.
    if (p && (p == this || p->IsChildOf(*this))) {
        Log::Warning("'{}' cannot be parented under its own descendant", go.name());
        return;
    }
    if (p && p->gameObject().isTemplate() != go.isTemplate()) {
        Log::Warning("'{}' cannot be parented across a template boundary", go.name());
        return;
    }
    // Read before relinking, because these values and the active state depend on the old parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    bool wasActive = go.activeInHierarchy();
    bool outside = go.isTemplate();
    if (!outside || parent_) std::erase(SiblingList(), this);
    parent_ = p;
    if (p)
        p->children_.push_back(this);
    else if (!outside)
        detail::W().roots.push_back(this);
    if (worldPositionStays) {
        Vec3 ps = p ? p->lossyScale() : Vec3(1);
        localRotation_ = p ? glm::inverse(p->rotation()) * wr : wr;
        // World scale 6 under a parent of 2 gives 3. An axis on which the parent's scale is 0 gets
        // 0 instead of a division by zero.
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
        MarkDirty();
        // parent_ is already the new one, so this converts the old world position into the new
        // parent's space.
        position(wp);
    } else {
        MarkDirty();
    }
    bool nowActive = go.activeInHierarchy();
    // A new parent can change whether the object counts as active. The calls come last, when links
    // and placement are settled.
    if (wasActive != nowActive) {
        if (nowActive)
            detail::Core::Activate(&go);
        else
            detail::Core::Deactivate(&go);
    }
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children_.size())) {
        Log::Warning("'{}' has no child {}", gameObject().name(), index);
        return nullptr;
    }
    return children_[size_t(index)];
}

// Goes down one name per "/" and takes the first match at each level, without going back to try a
// later child of the same name. An empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t cut = path.find('/');
        std::string_view part = path.substr(0, cut);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->gameObject().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    }
    return const_cast<Transform*>(t);
}

// Starts at this transform, so it counts as a child of itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    auto& list = SiblingList();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : int(it - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto& list = SiblingList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // The index counts places after the removal: in A, B, C, moving A to 1 gives B, A, C.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(int(SiblingList().size())); }

void Transform::DetachChildren() {
    // Copied, because each SetParent erases from children_ while the loop runs.
    auto kids = children_;
    for (Transform* c : kids) c->SetParent(nullptr, true);
}

}  // namespace engine
