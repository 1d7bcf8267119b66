// The base of everything in a scene, and weak references between objects.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

namespace engine {

class GameObject;
class Component;
class Transform;
class World;
class SceneLoader;
namespace detail {
struct Core;
struct PhaseList;
struct RoutineScheduler;
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint64_t GetInstanceID() const { return id_; }
    // The shared cell a `Ref` reads; cleared when the object is destroyed.
    const std::shared_ptr<Object*>& handle() const { return handle_; }

private:
    friend class World;
    uint64_t id_;
    std::shared_ptr<Object*> handle_;
};

// A weak handle to an object or component: reads as null once the target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : h_(p ? static_cast<const Object*>(p)->handle() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return h_ && *h_ ? static_cast<T*>(*h_) : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { h_.reset(); }
    // The raw cell, for the loader and `Instantiate` to re-point references.
    const std::shared_ptr<Object*>& cell() const { return h_; }

private:
    std::shared_ptr<Object*> h_;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) {
    return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}
template <class T>
bool operator==(const Ref<T>& a, std::nullptr_t) {
    return a.get() == nullptr;
}
template <class T>
bool operator==(const Ref<T>& a, const T* b) {
    return a.get() == b;
}

}  // namespace engine
