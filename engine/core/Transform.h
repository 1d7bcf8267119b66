// Placement in the scene: local position, rotation and scale under a parent, and the hierarchy.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

enum class Space { World, Self };

class Transform final : public Component {
public:
    // Local placement, relative to the parent.
    Vec3 localPosition() const { return localPosition_; }
    void localPosition(Vec3 p);
    Quat localRotation() const { return localRotation_; }
    void localRotation(Quat q);
    Vec3 localScale() const { return localScale_; }
    void localScale(Vec3 s);
    Vec3 localEulerAngles() const;
    void localEulerAngles(Vec3 degrees);

    // World placement.
    Vec3 position() const;
    void position(Vec3 p);
    Quat rotation() const;
    void rotation(Quat q);
    Vec3 eulerAngles() const;
    void eulerAngles(Vec3 degrees);
    Vec3 lossyScale() const;
    void SetPositionAndRotation(Vec3 p, Quat q);

    // Axes in world space; setting one turns the object to face along it.
    Vec3 forward() const;
    void forward(Vec3 direction);
    Vec3 right() const;
    void right(Vec3 direction);
    Vec3 up() const;
    void up(Vec3 direction);

    const Mat4& localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const;
    Vec3 TransformPoint(Vec3 p) const;
    Vec3 InverseTransformPoint(Vec3 p) const;
    Vec3 TransformDirection(Vec3 d) const;
    Vec3 InverseTransformDirection(Vec3 d) const;
    Vec3 TransformVector(Vec3 v) const;
    Vec3 InverseTransformVector(Vec3 v) const;

    void Translate(Vec3 delta, Space relativeTo = Space::Self);
    void Rotate(Vec3 eulerDegrees, Space relativeTo = Space::Self);
    void Rotate(Vec3 axis, float degrees, Space relativeTo = Space::Self);
    void RotateAround(Vec3 point, Vec3 axis, float degrees);
    void LookAt(Vec3 worldPosition, Vec3 worldUp = Vector3::up);
    void LookAt(const Transform& target, Vec3 worldUp = Vector3::up);

    // Hierarchy.
    Transform* parent() const { return parent_; }
    void parent(Transform* p) { SetParent(p, true); }
    // Moves under a new parent (null: to the root), keeping the world placement or the local one.
    void SetParent(Transform* p, bool worldPositionStays = true);
    Transform& root();
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    // A child by name, or a descendant by a path of names separated by '/'.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    void DetachChildren();

    // Changes of the world placement: a number that grows whenever this transform's placement, an
    // ancestor's, or its parent has been written since it was last read. Caches of things worked
    // out from the world placement (bounds, shapes) keep the number they were made at.
    uint64_t changeCount() const {
        if (dirty_) Refresh();
        return changeCount_;
    }

    // A module that keeps what it worked out from a transform until it moves watches it: the
    // first write to it or to an ancestor after each reading of its placement calls the hook
    // (which must not read placements: it runs in the middle of a write). Up to kWatchers
    // modules, each with the number AddMoveHook gave it (-1 when they are all taken).
    static constexpr int kWatchers = 4;
    using MoveHook = void (*)(Transform&);
    static int AddMoveHook(MoveHook hook);
    void Watch(int watcher, bool on) {
        if (watcher < 0 || watcher >= kWatchers) return;
        watched_ = uint8_t(on ? watched_ | (1u << watcher) : watched_ & ~(1u << watcher));
    }
    bool watched(int watcher) const { return watcher >= 0 && watcher < kWatchers && ((watched_ >> watcher) & 1u); }

private:
    friend class World;
    friend class SceneLoader;
    friend struct detail::Core;
    friend struct detail::PhaseList;
    friend struct detail::RoutineScheduler;
    friend class GameObject;
    void MarkDirty();
    void Notify();
    void Refresh() const;
    std::vector<Transform*>& SiblingList() const;

    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    // World placement, worked out when read after a change. If a transform is dirty, so are all
    // of its descendants, which lets MarkDirty stop early.
    mutable bool dirty_ = true;
    uint8_t watched_ = 0;
    mutable uint64_t changeCount_ = 0;
    mutable Mat4 localToWorld_{1.0f};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1, 1, 1};
};

}  // namespace engine
