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

template <class T, uint64_t* Writes>
struct Codec<CountedField<T, Writes>> {
    static void Read(const Json& j, CountedField<T, Writes>& v, LoadContext& c, const std::string& p) {
        Codec<T>::Read(j, v.edit(), c, p);
    }
    static Json Write(const CountedField<T, Writes>& v) { return Codec<T>::Write(v.get()); }
};

}  // namespace engine
