// A component field that counts its writes: it reads as its value, and every write (assignment,
// a copy, data loading, `edit()`) adds one to a counter its module shares among all such fields.
// A module that keeps what it worked out from the fields looks at them again only when the
// counter moved.
#pragma once

#include "engine/core/Registry.h"

#include <cstdint>

namespace engine {

template <class T, uint64_t* Writes>
class CountedField {
public:
    CountedField() = default;
    CountedField(const T& v) : value_(v) {}  // NOLINT: reads and writes as a plain value
    CountedField(const CountedField& o) : value_(o.value_) {}
    CountedField& operator=(const CountedField& o) { return *this = o.value_; }
    CountedField& operator=(const T& v) {
        value_ = v;
        ++*Writes;
        return *this;
    }
    operator const T&() const { return value_; }  // NOLINT
    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }
    // The value to change in place.
    T& edit() {
        ++*Writes;
        return value_;
    }

private:
    T value_{};
};

// Reading in expressions as the plain value does (`box->size * 0.5f`); members read through `->`.
#define ENGINE_COUNTED_FIELD_OPERATOR(op)                                                                        \
    template <class T, uint64_t* W, class U>                                                                     \
    auto operator op(const CountedField<T, W>& a, const U& b)->decltype(a.get() op b) {                          \
        return a.get() op b;                                                                                     \
    }                                                                                                            \
    template <class U, class T, uint64_t* W>                                                                     \
    auto operator op(const U& a, const CountedField<T, W>& b)->decltype(a op b.get()) {                          \
        return a op b.get();                                                                                     \
    }                                                                                                            \
    template <class T, uint64_t* W, class T2, uint64_t* W2>                                                      \
    auto operator op(const CountedField<T, W>& a, const CountedField<T2, W2>& b)->decltype(a.get() op b.get()) { \
        return a.get() op b.get();                                                                               \
    }
ENGINE_COUNTED_FIELD_OPERATOR(+)
ENGINE_COUNTED_FIELD_OPERATOR(-)
ENGINE_COUNTED_FIELD_OPERATOR(*)
ENGINE_COUNTED_FIELD_OPERATOR(/)
ENGINE_COUNTED_FIELD_OPERATOR(==)
ENGINE_COUNTED_FIELD_OPERATOR(!=)
#undef ENGINE_COUNTED_FIELD_OPERATOR

template <class T, uint64_t* Writes>
struct Codec<CountedField<T, Writes>> {
    static void Read(const Json& j, CountedField<T, Writes>& v, LoadContext& c, const std::string& p) {
        Codec<T>::Read(j, v.edit(), c, p);
    }
    static Json Write(const CountedField<T, Writes>& v) { return Codec<T>::Write(v.get()); }
};

}  // namespace engine
