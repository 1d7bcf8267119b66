#pragma once

#include "engine/core/Engine.h"

#include <utility>

// A spawnable thing that can die and be taken back: the spawner places it and listens for its death.
//
// A mixin beside the implementer's own Behaviour base (class Coin : public engine::Behaviour,
// public IInterractible), found on an object with GetComponent<IInterractible>(). The death event
// lives here, so every implementer subscribes and unsubscribes the same way; the implementer says
// when it dies by raising OnDeath with itself.
class IInterractible {
public:
    using DeathEvent = engine::Event<IInterractible*>;

    virtual ~IInterractible() = default;

    // Adds a handler to OnDeath; it receives the thing that died. The (object, method) pair is
    // the handler's name, so the same pair takes it off again.
    template <class T>
    void SubscribeOnDeath(T* object, void (T::*method)(IInterractible*)) {
        OnDeath.Subscribe(object, method);
    }
    DeathEvent::Token SubscribeOnDeath(DeathEvent::Handler handler) { return OnDeath.Subscribe(std::move(handler)); }

    // Takes a handler off OnDeath (the latest subscription of that pair, or the one of the token).
    template <class T>
    void UnsubscribeOnDeath(T* object, void (T::*method)(IInterractible*)) {
        OnDeath.Unsubscribe(object, method);
    }
    void UnsubscribeOnDeath(DeathEvent::Token token) { OnDeath.Unsubscribe(token); }

    // The implementer's own scene object.
    virtual engine::GameObject* ReturnObject() = 0;

protected:
    // Raised by the implementer when it dies: OnDeath.Invoke(this).
    DeathEvent OnDeath;
};
