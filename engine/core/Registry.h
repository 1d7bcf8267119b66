// The registry of component types: their names, fields, methods and routines by name, and the
// class-level state game types expose. Scene loading, templates, `Instantiate`, `Invoke` by name
// and the state dump all go through it.
//
//   ENGINE_COMPONENT(Lamp) {
//       type.Field("points", &Lamp::points).Method("Regenerate", &Lamp::Regenerate);
//   }
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

using Json = nlohmann::json;

// Maps originals to their copies while an object is copied.
struct RemapTable {
    std::unordered_map<const Object*, Object*> map;
    Object* Find(const Object* o) const {
        auto it = map.find(o);
        return it == map.end() ? nullptr : it->second;
    }
};

// What a codec may ask of the loader while a file is read. References are resolved after the
// whole file is read: codecs register a fix-up, which runs once every object exists.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual void Error(const std::string& pointer, const std::string& message) = 0;
    virtual void Defer(std::function<void()> fixup) = 0;
    // Only inside fix-ups: the object at a path in the file being read, or null after an error.
    virtual GameObject* Resolve(const std::string& path, const std::string& pointer) = 0;
    // A template by name (loaded on first use), or null after an error.
    virtual GameObject* Template(const std::string& name, const std::string& pointer) = 0;
};

// How values of one C++ type are read from data, written to the dump, and re-pointed in copies.
// Specialise it for new field types; `Remap` is optional.
template <class T, class = void>
struct Codec;

// One registered field of a component type or a data record, through type-erased accessors;
// `obj` points at the owning record (the component itself for component fields).
struct FieldInfo {
    std::string name;
    std::function<void(void* obj, const Json&, LoadContext&, const std::string& pointer)> read;
    std::function<Json(const void* obj)> write;
    std::function<void(const void* from, void* to)> copy;
    std::function<void(void* obj, const RemapTable&)> remap;  // empty when the field holds no refs
};

struct TypeInfo {
    std::string name;
    std::type_index typeIndex = typeid(void);
    std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
    void* (*self)(Component*) = nullptr;                 // the component as its own type
    std::vector<FieldInfo> fields;
    std::vector<std::pair<std::string, std::function<void(Component&)>>> methods;
    std::vector<std::pair<std::string, std::function<Routine(Component&)>>> routines;
    uint32_t phases = 0;
    int order = 0;
    bool isBehaviour = false;
    bool registered = false;  // false for types only ever added from code

    const FieldInfo* FindField(std::string_view n) const;
    const std::function<void(Component&)>* FindMethod(std::string_view n) const;
    const std::function<Routine(Component&)>* FindRoutine(std::string_view n) const;
};

// A process-wide value that a game type registers, dumped with the scene and reset for tests.
struct ClassFieldInfo {
    std::string owner, name;
    std::function<Json()> write;
    std::function<void()> reset;
};

template <class R>
class StructBuilder;

namespace detail {
template <class Owner, class F>
FieldInfo MakeField(std::string name, F Owner::*member);
}

// Checks a value a field has just read, beyond its type: `check(value, context, pointer)`
// reports what the runtime could not use, so that loading and `--validate` refuse it first.
template <class F>
using FieldCheck = void (*)(const F& value, LoadContext& c, const std::string& pointer);

// A length or coordinate: within a million units either way, as every vector in data is.
void CheckDistance(const float& value, LoadContext& c, const std::string& pointer);

namespace detail {
template <class Owner, class F>
FieldInfo CheckedField(std::string name, F Owner::*member, FieldCheck<F> check) {
    FieldInfo f = MakeField<Owner, F>(std::move(name), member);
    f.read = [read = std::move(f.read), member, check](void* o, const Json& j, LoadContext& c, const std::string& p) {
        read(o, j, c, p);
        check(static_cast<Owner*>(o)->*member, c, p);
    };
    return f;
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}
    template <class F, class C>
    TypeBuilder& Field(std::string name, F C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        info_.fields.push_back(detail::MakeField<T, F>(std::move(name), static_cast<F T::*>(member)));
        return *this;
    }
    template <class F, class C>
    TypeBuilder& Field(std::string name, F C::*member, FieldCheck<F> check) {
        static_assert(std::is_base_of_v<C, T>);
        info_.fields.push_back(detail::CheckedField<T, F>(std::move(name), static_cast<F T::*>(member), check));
        return *this;
    }
    template <class C>
    TypeBuilder& Method(std::string name, void (C::*fn)()) {
        info_.methods.emplace_back(std::move(name), [fn](Component& c) { (static_cast<T&>(c).*fn)(); });
        return *this;
    }
    template <class C>
    TypeBuilder& Routine(std::string name, engine::Routine (C::*fn)()) {
        info_.routines.emplace_back(std::move(name), [fn](Component& c) { return (static_cast<T&>(c).*fn)(); });
        return *this;
    }
    TypeBuilder& ExecutionOrder(int order) {
        info_.order = order;
        return *this;
    }
    template <class F>
    TypeBuilder& ClassField(std::string name, F* value);

private:
    TypeInfo& info_;
};

class Registry {
public:
    template <class T>
    static bool Add(const char* name, void (*describe)(TypeBuilder<T>&));
    // The type's entry; types added only from code get one on first use.
    template <class T>
    static const TypeInfo& Of();
    static const TypeInfo* Find(std::string_view name);
    static std::vector<const TypeInfo*> Types();
    static const std::vector<ClassFieldInfo>& ClassFields();
    static void AddClassField(ClassFieldInfo info);
    // Puts every registered class-level value back to what it was at start-up.
    static void ResetClassState();

private:
    static TypeInfo& Entry(std::type_index t, bool& fresh);
    static void Publish(TypeInfo& info);
};

// Records and structs with a `static void Fields(StructBuilder<R>&)` are readable as fields.
template <class R>
class StructBuilder {
public:
    template <class F, class C>
    StructBuilder& Field(std::string name, F C::*member) {
        fields_.push_back(detail::MakeField<R, F>(std::move(name), static_cast<F R::*>(member)));
        return *this;
    }
    template <class F, class C>
    StructBuilder& Field(std::string name, F C::*member, FieldCheck<F> check) {
        fields_.push_back(detail::CheckedField<R, F>(std::move(name), static_cast<F R::*>(member), check));
        return *this;
    }
    std::vector<FieldInfo>& fields() { return fields_; }

private:
    std::vector<FieldInfo> fields_;
};

template <class R>
const std::vector<FieldInfo>& StructFields() {
    static const std::vector<FieldInfo> fields = [] {
        StructBuilder<R> b;
        R::Fields(b);
        return std::move(b.fields());
    }();
    return fields;
}

// --- codecs of the built-in field types -------------------------------------------------------

std::string JsonTypeName(const Json& j);

template <>
struct Codec<bool> {
    static void Read(const Json& j, bool& v, LoadContext& c, const std::string& p);
    static Json Write(const bool& v) { return v; }
};
template <>
struct Codec<int> {
    static void Read(const Json& j, int& v, LoadContext& c, const std::string& p);
    static Json Write(const int& v) { return v; }
};
template <>
struct Codec<float> {
    static void Read(const Json& j, float& v, LoadContext& c, const std::string& p);
    static Json Write(const float& v) { return v; }
};
template <>
struct Codec<double> {
    static void Read(const Json& j, double& v, LoadContext& c, const std::string& p);
    static Json Write(const double& v) { return v; }
};
template <>
struct Codec<std::string> {
    static void Read(const Json& j, std::string& v, LoadContext& c, const std::string& p);
    static Json Write(const std::string& v) { return v; }
};
template <>
struct Codec<Vec2> {
    static void Read(const Json& j, Vec2& v, LoadContext& c, const std::string& p);
    static Json Write(const Vec2& v) { return Json::array({v.x, v.y}); }
};
template <>
struct Codec<Vec3> {
    static void Read(const Json& j, Vec3& v, LoadContext& c, const std::string& p);
    static Json Write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct Codec<Vec4> {
    static void Read(const Json& j, Vec4& v, LoadContext& c, const std::string& p);
    static Json Write(const Vec4& v) { return Json::array({v.x, v.y, v.z, v.w}); }
};
// Rotations are written as Euler angles in degrees.
template <>
struct Codec<Quat> {
    static void Read(const Json& j, Quat& v, LoadContext& c, const std::string& p);
    static Json Write(const Quat& v);
};
// Colours: [r, g, b] or [r, g, b, a], channels 0 to 1.
template <>
struct Codec<Color> {
    static void Read(const Json& j, Color& v, LoadContext& c, const std::string& p);
    static Json Write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
};

// Enumerations are stored as their numbers; types with an `EnumNames(E)` also take their names.
template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Read(const Json& j, E& v, LoadContext& c, const std::string& p) {
        if constexpr (requires { EnumNames(E{}); }) {
            if (j.is_string()) {
                auto names = EnumNames(E{});
                for (size_t i = 0; i < names.size(); ++i)
                    if (j.get<std::string>() == names[i]) {
                        v = static_cast<E>(i);
                        return;
                    }
                std::string all;
                for (auto* n : names) all += std::string(all.empty() ? "" : ", ") + n;
                return c.Error(p, "unknown value " + j.dump() + "; expected one of " + all);
            }
        }
        int n = 0;
        Codec<int>::Read(j, n, c, p);
        if constexpr (requires { EnumNames(E{}); }) {
            if (j.is_number_integer() && (n < 0 || n >= int(EnumNames(E{}).size())))
                return c.Error(
                    p, "value " + std::to_string(n) + " is outside 0 to " + std::to_string(EnumNames(E{}).size() - 1));
        }
        v = static_cast<E>(n);
    }
    static Json Write(const E& v) { return static_cast<int>(v); }
};

// Optional values: null for none.
template <class T>
struct Codec<std::optional<T>> {
    static void Read(const Json& j, std::optional<T>& v, LoadContext& c, const std::string& p) {
        if (j.is_null()) return v.reset();
        T value{};
        Codec<T>::Read(j, value, c, p);
        v = std::move(value);
    }
    static Json Write(const std::optional<T>& v) { return v ? Codec<T>::Write(*v) : Json(nullptr); }
};

// Maps from names: a JSON object.
template <class T>
struct Codec<std::map<std::string, T>> {
    static void Read(const Json& j, std::map<std::string, T>& v, LoadContext& c, const std::string& p) {
        if (!j.is_object()) return c.Error(p, "expected an object, found " + JsonTypeName(j));
        v.clear();
        for (auto it = j.begin(); it != j.end(); ++it) Codec<T>::Read(it.value(), v[it.key()], c, p + "/" + it.key());
    }
    static Json Write(const std::map<std::string, T>& v) {
        Json o = Json::object();
        for (auto& [k, e] : v) o[k] = Codec<T>::Write(e);
        return o;
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static void Read(const Json& j, std::vector<T>& v, LoadContext& c, const std::string& p) {
        if (!j.is_array()) return c.Error(p, "expected an array, found " + JsonTypeName(j));
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) Codec<T>::Read(j[i], v[i], c, p + "/" + std::to_string(i));
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const T& e : v) a.push_back(Codec<T>::Write(e));
        return a;
    }
    static void Remap(std::vector<T>& v, const RemapTable& t) {
        if constexpr (requires(T & x) { Codec<T>::Remap(x, t); })
            for (T& e : v) Codec<T>::Remap(e, t);
    }
};

// Fixed arrays in data: a list of up to N values; those left out keep their value.
template <class T, size_t N>
struct Codec<std::array<T, N>> {
    static void Read(const Json& j, std::array<T, N>& v, LoadContext& c, const std::string& p) {
        if (!j.is_array()) return c.Error(p, "expected an array, found " + JsonTypeName(j));
        if (j.size() > N) return c.Error(p, "expected at most " + std::to_string(N) + " values");
        for (size_t i = 0; i < j.size(); ++i) Codec<T>::Read(j[i], v[i], c, p + "/" + std::to_string(i));
    }
    static Json Write(const std::array<T, N>& v) {
        Json a = Json::array();
        for (const T& e : v) a.push_back(Codec<T>::Write(e));
        return a;
    }
    static void Remap(std::array<T, N>& v, const RemapTable& t) {
        if constexpr (requires(T & x) { Codec<T>::Remap(x, t); })
            for (T& e : v) Codec<T>::Remap(e, t);
    }
};

// Where a reference points, for the dump: {"ref": path} or {"template": name}; null when unset.
Json RefToJson(const Object* target);
GameObject* RefTargetObject(const Object* target);

// References: {"ref": "Path/In/File"} to an object (or its component of the field's type), or
// {"template": "Name"} to a template loaded by name; null for none.
template <class T>
struct Codec<Ref<T>> {
    static void Read(const Json& j, Ref<T>& v, LoadContext& c, const std::string& p);
    static Json Write(const Ref<T>& v) { return RefToJson(v.get()); }
    static void Remap(Ref<T>& v, const RemapTable& t) {
        if (Object* o = t.Find(v.get())) v = Ref<T>(static_cast<T*>(o));
    }
};

// Records with registered fields.
template <class R>
    struct Codec < R,
    std::enable_if_t < std::is_class_v<R>&& requires(StructBuilder<R>& b) {
    R::Fields(b);
} >> {static void Read(const Json& j, R& v, LoadContext& c, const std::string& p){
         if (!j.is_object()) return c.Error(p, "expected an object, found " + JsonTypeName(j));
const auto& fields = StructFields<R>();
for (auto it = j.begin(); it != j.end(); ++it) {
    const FieldInfo* f = nullptr;
    for (auto& fi : fields)
        if (fi.name == it.key()) f = &fi;
    if (!f) {
        c.Error(p + "/" + it.key(), "unknown field");
        continue;
    }
    f->read(&v, it.value(), c, p + "/" + it.key());
}
}  // namespace engine
static Json Write(const R& v) {
    Json o = Json::object();
    for (auto& f : StructFields<R>()) o[f.name] = f.write(&v);
    return o;
}
static void Remap(R& v, const RemapTable& t) {
    for (auto& f : StructFields<R>())
        if (f.remap) f.remap(&v, t);
}
}
;

namespace detail {
template <class Owner, class F>
FieldInfo MakeField(std::string name, F Owner::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.read = [member](void* o, const Json& j, LoadContext& c, const std::string& p) {
        Codec<F>::Read(j, static_cast<Owner*>(o)->*member, c, p);
    };
    f.write = [member](const void* o) { return Codec<F>::Write(static_cast<const Owner*>(o)->*member); };
    f.copy = [member](const void* from, void* to) {
        static_cast<Owner*>(to)->*member = static_cast<const Owner*>(from)->*member;
    };
    if constexpr (requires(F & x, const RemapTable& t) { Codec<F>::Remap(x, t); }) {
        f.remap = [member](void* o, const RemapTable& t) { Codec<F>::Remap(static_cast<Owner*>(o)->*member, t); };
    }
    return f;
}
std::string Demangle(const char* name);
GameObject* ObjectOf(Component* c);
Transform* TransformOf(GameObject* go);
Component* FindComponentOfType(GameObject* go, const std::function<Component*(Component*)>& cast);
}  // namespace detail

template <class T>
template <class F>
TypeBuilder<T>& TypeBuilder<T>::ClassField(std::string name, F* value) {
    F initial = *value;
    Registry::AddClassField({info_.name, std::move(name), [value] { return Codec<F>::Write(*value); },
                             [value, initial] { *value = initial; }});
    return *this;
}

template <class T>
const TypeInfo& Registry::Of() {
    static const TypeInfo* cached = nullptr;
    if (cached) return *cached;
    bool fresh = false;
    TypeInfo& info = Entry(typeid(T), fresh);
    if (fresh) {
        info.name = detail::Demangle(typeid(T).name());
        info.typeIndex = typeid(T);
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info.create = [] { return std::unique_ptr<Component>(new T()); };
        info.self = [](Component* c) -> void* { return static_cast<T*>(c); };
        info.phases = PhasesOf<T>();
        info.isBehaviour = std::is_base_of_v<Behaviour, T>;
    }
    cached = &info;
    return info;
}

template <class T>
bool Registry::Add(const char* name, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo& info = const_cast<TypeInfo&>(Of<T>());
    info.name = name;
    info.registered = true;
    TypeBuilder<T> b(info);
    describe(b);
    Publish(info);
    return true;
}

template <class T>
void Codec<Ref<T>>::Read(const Json& j, Ref<T>& v, LoadContext& c, const std::string& p) {
    v.reset();
    if (j.is_null()) return;
    bool isTemplate = j.is_object() && j.size() == 1 && j.contains("template") && j["template"].is_string();
    bool isRef = j.is_object() && j.size() == 1 && j.contains("ref") && j["ref"].is_string();
    if (!isTemplate && !isRef)
        return c.Error(p, "expected a reference {\"ref\": path} or {\"template\": name}, found " + JsonTypeName(j));
    std::string target = isRef ? j["ref"].get<std::string>() : j["template"].get<std::string>();
    Ref<T>* slot = &v;
    c.Defer([slot, target, isTemplate, p, &c] {
        GameObject* go = isTemplate ? c.Template(target, p) : c.Resolve(target, p);
        if (!go) return;
        if constexpr (std::is_same_v<T, GameObject>) {
            *slot = Ref<T>(go);
        } else if constexpr (std::is_same_v<T, Transform>) {
            *slot = Ref<T>(detail::TransformOf(go));
        } else {
            Component* comp = detail::FindComponentOfType(
                go, [](Component* x) -> Component* { return dynamic_cast<T*>(x) ? x : nullptr; });
            if (!comp) return c.Error(p, "'" + target + "' has no " + Registry::Of<T>().name);
            *slot = Ref<T>(dynamic_cast<T*>(comp));
        }
    });
}

}  // namespace engine

// Registers a component type under its C++ name, with the fields and methods the body lists.
#define ENGINE_COMPONENT_AS(T, NAME, ID)                              \
    static void engine_describe_##ID(::engine::TypeBuilder<T>& type); \
    [[maybe_unused]] static const bool engine_registered_##ID =       \
        ::engine::Registry::Add<T>(NAME, &engine_describe_##ID);      \
    static void engine_describe_##ID([[maybe_unused]] ::engine::TypeBuilder<T>& type)
#define ENGINE_COMPONENT(T) ENGINE_COMPONENT_AS(T, #T, T)
