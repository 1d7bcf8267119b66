/*
 * Keeps the table of component types and turns JSON into field values and back. The templates in
 * the header create entries through Entry, fill them in, and make them findable by name through
 * Publish. Field readers report problems to the LoadContext with a pointer to the offending value
 * instead of throwing, so one load can gather several errors. References are written as paths of
 * game objects, whichever component they point at.
 */
#include "engine/core/Registry.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace engine {
namespace {
// byType owns the entries and byName only points into them. Each entry sits behind a unique_ptr,
// so its address survives rehashing; Registry::Of relies on this when it caches a pointer.
struct Store {
    std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> byType;
    std::map<std::string, TypeInfo*, std::less<>> byName;
    std::vector<ClassFieldInfo> classFields;
};
// Built on first use, because ENGINE_COMPONENT registers types from static initialisers in other
// source files, whose order is not fixed.
Store& S() {
    static Store s;
    return s;
}
}  // namespace

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
// The result points into the vector, so registering another method on the type may invalidate it.
const std::function<void(Component&)>* TypeInfo::FindMethod(std::string_view n) const {
    for (auto& m : methods)
        if (m.first == n) return &m.second;
    return nullptr;
}
const std::function<Routine(Component&)>* TypeInfo::FindRoutine(std::string_view n) const {
    for (auto& r : routines)
        if (r.first == n) return &r.second;
    return nullptr;
}

TypeInfo& Registry::Entry(std::type_index t, bool& fresh) {
    auto& slot = S().byType[t];
    // Tells Of to fill in the entry. A type first used from code and registered later keeps the
    // same entry, and Add then replaces its demangled name.
    fresh = !slot;
    if (!slot) slot = std::make_unique<TypeInfo>();
    return *slot;
}

void Registry::Publish(TypeInfo& info) {
    auto [it, inserted] = S().byName.emplace(info.name, &info);
    // Publishing the same entry again under its name is harmless. A different type with a taken
    // name stays reachable by C++ type, but Find returns the first one.
    if (!inserted && it->second != &info)
        Log::Error("component type '{}' is registered twice; the first one is kept", info.name);
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto it = S().byName.find(name);
    return it == S().byName.end() ? nullptr : it->second;
}

// Sorted by name, since byName is an ordered map. Types used only from code are absent, because
// Add alone publishes.
std::vector<const TypeInfo*> Registry::Types() {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : S().byName) out.push_back(t);
    return out;
}

const std::vector<ClassFieldInfo>& Registry::ClassFields() { return S().classFields; }
void Registry::AddClassField(ClassFieldInfo info) { S().classFields.push_back(std::move(info)); }
// Each reset puts back the copy that ClassField took when the value was registered.
void Registry::ResetClassState() {
    for (auto& f : S().classFields) f.reset();
}

std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "something else";
    }
}

// Like the other scalar readers below, this leaves v as it was when it reports an error, so the
// field keeps its earlier value.
void Codec<bool>::Read(const Json& j, bool& v, LoadContext& c, const std::string& p) {
    if (!j.is_boolean()) return c.Error(p, "expected true or false, found " + JsonTypeName(j));
    v = j.get<bool>();
}
void Codec<int>::Read(const Json& j, int& v, LoadContext& c, const std::string& p) {
    if (j.is_number_integer()) {
        auto n = j.get<int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return c.Error(p, "integer out of range");
        v = int(n);
        return;
    }
    if (j.is_number_unsigned()) return c.Error(p, "integer out of range");
    c.Error(p, "expected an integer, found " + JsonTypeName(j));
}
void Codec<float>::Read(const Json& j, float& v, LoadContext& c, const std::string& p) {
    if (!j.is_number()) return c.Error(p, "expected a number, found " + JsonTypeName(j));
    double d = j.get<double>();
    // Checked while still a double, because narrowing a value beyond float's range is undefined;
    // 1e39 is refused here.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return c.Error(p, "number out of range");
    v = float(d);
}
void Codec<double>::Read(const Json& j, double& v, LoadContext& c, const std::string& p) {
    if (!j.is_number()) return c.Error(p, "expected a number, found " + JsonTypeName(j));
    v = j.get<double>();
}
void Codec<std::string>::Read(const Json& j, std::string& v, LoadContext& c, const std::string& p) {
    if (!j.is_string()) return c.Error(p, "expected a string, found " + JsonTypeName(j));
    v = j.get<std::string>();
}

namespace {
constexpr double kMaxVectorComponent = 1e6;

// Reads an array of `n` numbers (or between `min` and `n`), reporting what is wrong.
bool ReadNumbers(const Json& j, float* out, size_t min, size_t n, LoadContext& c, const std::string& p) {
    if (!j.is_array() || j.size() < min || j.size() > n) {
        // Gives "3" for a Vec3 and "3 or 4" for a colour.
        std::string want = min == n ? std::to_string(n) : std::to_string(min) + " or " + std::to_string(n);
        c.Error(p, "expected an array of " + want + " numbers, found " +
                       (j.is_array() ? "an array of " + std::to_string(j.size()) : JsonTypeName(j)));
        return false;
    }
    // Runs to the array's own size, so optional trailing entries of out keep what the caller put
    // there. After a failure out may be partly filled, and callers use it only when the result is
    // true.
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) {
            c.Error(p + "/" + std::to_string(i), "expected a number, found " + JsonTypeName(j[i]));
            return false;
        }
        // Far beyond any town: physics and the navigation mesh cannot work with such values.
        const double d = j[i].get<double>();
        // Written as a negated comparison so that NaN fails as well.
        if (!(std::fabs(d) <= kMaxVectorComponent)) {
            c.Error(p + "/" + std::to_string(i),
                    fmt::format("{} is out of range (at most {:g} either way)", j[i].dump(), kMaxVectorComponent));
            return false;
        }
        out[i] = float(d);
    }
    return true;
}
}  // namespace

// As a field check this runs after the value has been stored: it reports a bad distance but does
// not undo the assignment.
void CheckDistance(const float& value, LoadContext& c, const std::string& p) {
    if (!(std::fabs(value) <= kMaxVectorComponent))
        c.Error(p, fmt::format("{} is out of range (at most {:g} either way)", value, kMaxVectorComponent));
}

void Codec<Vec2>::Read(const Json& j, Vec2& v, LoadContext& c, const std::string& p) {
    float f[2];
    if (ReadNumbers(j, f, 2, 2, c, p)) v = {f[0], f[1]};
}
void Codec<Vec3>::Read(const Json& j, Vec3& v, LoadContext& c, const std::string& p) {
    float f[3];
    if (ReadNumbers(j, f, 3, 3, c, p)) v = {f[0], f[1], f[2]};
}
void Codec<Vec4>::Read(const Json& j, Vec4& v, LoadContext& c, const std::string& p) {
    float f[4];
    if (ReadNumbers(j, f, 4, 4, c, p)) v = {f[0], f[1], f[2], f[3]};
}
void Codec<Quat>::Read(const Json& j, Quat& v, LoadContext& c, const std::string& p) {
    float f[3];
    if (ReadNumbers(j, f, 3, 3, c, p)) v = Quaternion::Euler(f[0], f[1], f[2]);
}
Json Codec<Quat>::Write(const Quat& v) {
    Vec3 e = Quaternion::EulerAngles(v);
    return Json::array({e.x, e.y, e.z});
}
void Codec<Color>::Read(const Json& j, Color& v, LoadContext& c, const std::string& p) {
    // Alpha starts at 1, so [1, 0, 0] reads as opaque red.
    float f[4] = {0, 0, 0, 1};
    if (ReadNumbers(j, f, 3, 4, c, p)) v = {f[0], f[1], f[2], f[3]};
}

// Accepts a game object or a component, which stands for the object it sits on; null and other
// kinds of Object give null.
GameObject* RefTargetObject(const Object* target) {
    if (!target) return nullptr;
    if (auto* go = dynamic_cast<const GameObject*>(target)) return const_cast<GameObject*>(go);
    if (auto* comp = dynamic_cast<const Component*>(target)) return &comp->gameObject();
    return nullptr;
}

Json RefToJson(const Object* target) {
    GameObject* go = RefTargetObject(target);
    // The nullptr becomes a JSON null, which the reference codec reads back as unset.
    if (!go) return nullptr;
    if (go->isTemplate()) return Json{{"template", World::PathOf(*go)}};
    // The path names only the object. On reading, the field's type picks the component, and the
    // first match on that object is taken.
    return Json{{"ref", World::PathOf(*go)}};
}

std::string detail::Demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Falls back to the mangled name on failure. The text is copied before the free, since
    // __cxa_demangle returns a malloc'd buffer the caller must release; freeing null does nothing.
    std::string s = status == 0 && out ? out : name;
    std::free(out);
    return s;
}

GameObject* detail::ObjectOf(Component* c) { return &c->gameObject(); }
Transform* detail::TransformOf(GameObject* go) { return &go->transform(); }

// The cast callback returns its argument on a match and null otherwise. The reference codec passes
// a dynamic_cast, so components derived from the wanted type match too.
Component* detail::FindComponentOfType(GameObject* go, const std::function<Component*(Component*)>& cast) {
    for (auto& c : go->components())
        if (Component* r = cast(c.get())) return r;
    return nullptr;
}

}  // namespace engine
