// Events: lists of handlers with no or one argument, called in subscription order.
// Subscribing or unsubscribing while the event is being raised is safe: a handler added during a
// raise is first called by the next raise, and a handler removed during a raise is not called again.
#pragma once

#include "engine/core/Object.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace engine {

template <class... Args>
class Event {
    static_assert(sizeof...(Args) <= 1, "events carry no or one argument");

public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    // A free handler; the token unsubscribes it.
    Token Subscribe(Handler fn) { return Add(nullptr, {}, std::move(fn)); }
    // A member function of an object: the pair (object, function) names the handler, so the same
    // pair unsubscribes it, as a method group does. A scene object or component that is destroyed
    // while still subscribed is skipped from then on.
    template <class T>
    Token Subscribe(T* object, void (T::*method)(Args...)) {
        if constexpr (std::is_base_of_v<Object, T>) {
            Ref<T> weak(object);
            return Add(object, KeyOf(method), [weak, method](Args... a) {
                if (T* o = weak.get()) (o->*method)(a...);
            });
        } else {
            return Add(object, KeyOf(method), [object, method](Args... a) { (object->*method)(a...); });
        }
    }
    void Unsubscribe(Token token) {
        for (auto& h : handlers_)
            if (h.live && h.token == token) return Kill(h);
    }
    // Removes the most recent subscription of this pair, as `-=` does.
    template <class T>
    void Unsubscribe(T* object, void (T::*method)(Args...)) {
        auto key = KeyOf(method);
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
            if (it->live && it->object == object && it->method == key) return Kill(*it);
    }
    // Drops every handler subscribed with this object.
    void UnsubscribeAll(const void* object) {
        for (auto& h : handlers_)
            if (h.live && h.object == object) Kill(h);
    }
    void Clear() {
        for (auto& h : handlers_) Kill(h);
    }
    // Calls the handlers in subscription order; does nothing without handlers.
    void Invoke(Args... args) {
        ++raising_;
        const size_t n = handlers_.size();
        for (size_t i = 0; i < n; ++i) {
            if (!handlers_[i].live) continue;
            // Copy: the handler may unsubscribe itself, or subscribe others, which can reallocate.
            Handler fn = handlers_[i].fn;
            fn(args...);
        }
        if (--raising_ == 0 && dead_ > 0) Compact();
    }
    void operator()(Args... args) { Invoke(args...); }
    int Count() const {
        int n = 0;
        for (auto& h : handlers_) n += h.live;
        return n;
    }
    bool Empty() const { return Count() == 0; }

private:
    using MethodKey = std::array<unsigned char, 2 * sizeof(void*)>;
    struct Entry {
        Token token;
        const void* object;
        MethodKey method;
        Handler fn;
        bool live;
    };
    template <class M>
    static MethodKey KeyOf(M method) {
        static_assert(sizeof(M) <= sizeof(MethodKey));
        MethodKey k{};
        std::memcpy(k.data(), &method, sizeof(M));
        return k;
    }
    Token Add(const void* object, MethodKey key, Handler fn) {
        Token t = ++nextToken_;
        handlers_.push_back({t, object, key, std::move(fn), true});
        return t;
    }
    void Kill(Entry& e) {
        if (!e.live) return;
        e.live = false;
        if (raising_ > 0) {
            ++dead_;
        } else {
            e.fn = nullptr;
            ++dead_;
            Compact();
        }
    }
    void Compact() {
        std::erase_if(handlers_, [](const Entry& e) { return !e.live; });
        dead_ = 0;
    }

    std::vector<Entry> handlers_;
    Token nextToken_ = 0;
    int raising_ = 0;
    int dead_ = 0;
};

}  // namespace engine
