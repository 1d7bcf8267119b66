// Rigs from data: read and checked whole, so a broken file reports every problem and moves nothing.
#include "engine/anim/Anim.h"
#include "engine/anim/detail/Rigs.h"
#include "engine/core/Data.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace engine {

namespace {

// Reads one rig file's JSON with a list of errors as its second result. A method that finds a
// problem records it and returns a usable placeholder instead of stopping, so one pass reports
// problems from the whole file. The placeholders don't leave Parse: it asks ok() at the end and
// drops the rig if anything was recorded.
class Reader {
public:
    // The error list is held by reference, so it has to outlive the Reader. It may already hold
    // messages from earlier steps.
    Reader(std::string file, std::vector<std::string>& errors) : file_(std::move(file)), errors_(errors) {}
    // Counts this reader's own failures rather than testing whether the shared list is empty, so
    // messages the caller had before don't reject the rig.
    bool ok() const { return failed_ == 0; }

    // p is a path of keys and indices into the JSON, such as "/motions/2/axis"; the root is passed
    // as an empty string and printed as "/". A message then reads "file: /motions/2: what".
    void Error(const std::string& p, const std::string& what) {
        errors_.push_back(file_ + ": " + (p.empty() ? "/" : p) + ": " + what);
        ++failed_;
    }
    // Makes a misspelt key an error instead of a setting that silently has no effect. o must be an
    // object, because key() is read from its iterator; the callers check that first.
    void Keys(const Json& o, const std::string& p, std::initializer_list<const char*> allowed) {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (std::find_if(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; }) ==
                allowed.end())
                Error(p + "/" + it.key(), "unknown key");
    }
    // An absent key is no error and gives def. A wrong type or a value outside [lo, hi] is
    // recorded and gives def too: "frequency": 250 with the range 0 to 100 adds an error and
    // returns 1.
    float Number(const Json& o, const char* key, const std::string& p, float def, float lo, float hi) {
        if (!o.contains(key)) return def;
        const Json& v = o[key];
        if (!v.is_number()) {
            Error(p + "/" + key, "expected a number, found " + JsonTypeName(v));
            return def;
        }
        double d = v.get<double>();
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // rejected as well.
        if (!(d >= lo && d <= hi)) {
            Error(p + "/" + key, fmt::format("{} is out of range [{}, {}]", d, lo, hi));
            return def;
        }
        return float(d);
    }

    // Takes a named axis or three numbers, and returns a unit vector either way. Both forms fall
    // through to the one error at the end when they don't fit, such as an unknown name or an array
    // of two.
    Vec3 Axis(const Json& v, const std::string& p) {
        if (v.is_string()) {
            static const std::map<std::string, Vec3> kNamed = {{"x", {1, 0, 0}},   {"y", {0, 1, 0}},
                                                               {"z", {0, 0, 1}},   {"-x", {-1, 0, 0}},
                                                               {"-y", {0, -1, 0}}, {"-z", {0, 0, -1}}};
            auto it = kNamed.find(v.get<std::string>());
            if (it != kNamed.end()) return it->second;
        } else if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number()) {
            Vec3 a{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
            // Scales the vector to length 1, so the amplitude alone sets the size of a motion: [0,
            // 3, 4] has length 5 and becomes (0, 0.6, 0.8). A length near zero has no direction to
            // keep, and one that overflowed to infinity would divide everything down to zero, so
            // both are refused.
            float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
            if (len > 1e-6f && std::isfinite(len)) return a / len;
        }
        Error(p, "expected an axis: \"x\", \"y\", \"z\" (or \"-x\"...) or [x, y, z], found " +
                     (v.is_string() ? "'" + v.get<std::string>() + "'" : JsonTypeName(v)));
        return {1, 0, 0};
    }

    // A drive has three forms: a number is a constant, a string is a parameter name with default
    // mapping, and an object names its source and may shape it. The parameter name is resolved to
    // an index here, so the rig's parameters must have been read already.
    RigDrive Drive(const Json& v, const std::string& p, const Rig& rig) {
        RigDrive d;
        if (v.is_number()) {
            d.constant = v.get<float>();
            return d;
        }
        const Json* param = nullptr;
        if (v.is_string()) {
            param = &v;
        } else if (v.is_object()) {
            Keys(v, p, {"param", "velocity", "gain", "offset", "min", "max", "table"});
            d.gain = Number(v, "gain", p, 1, -1e6f, 1e6f);
            d.offset = Number(v, "offset", p, 0, -1e6f, 1e6f);
            d.min = Number(v, "min", p, d.min, -1e6f, 1e6f);
            d.max = Number(v, "max", p, d.max, -1e6f, 1e6f);
            // RigDrive::Map passes these two to std::clamp, whose behaviour is undefined when the
            // lower bound is above the upper one.
            if (d.min > d.max) Error(p, "\"min\" is above \"max\"");
            // Presence of the key counts as choosing velocity, even with a wrong value.
            // "velocity": false therefore gives one error about the value and not a second one
            // about a missing source.
            bool velocity = v.contains("velocity");
            if (velocity && !(v["velocity"].is_boolean() && v["velocity"].get<bool>()))
                Error(p + "/velocity", "expected true");
            // Equal means both keys are there or neither is; exactly one source is required.
            if (velocity == v.contains("param")) {
                Error(p, "a drive needs either \"param\" or \"velocity\"");
                return d;
            }
            if (velocity) {
                // gain, offset, min and max were read above and apply to velocity as they do to a
                // parameter. A table is refused because its index is a whole number, while a speed
                // is continuous.
                d.source = RigDrive::Source::Velocity;
                if (v.contains("table")) Error(p + "/table", "a table needs an integer or bool parameter");
                return d;
            }
            param = &v["param"];
            if (v.contains("table")) {
                const Json& t = v["table"];
                if (!t.is_array() || t.empty()) {
                    Error(p + "/table", "expected a list of numbers, found " + JsonTypeName(t));
                } else {
                    // Goes on after a bad entry so that the others are checked too. Skipping it
                    // shifts the later values down by one, which does no harm because the recorded
                    // error rejects the whole rig.
                    for (size_t i = 0; i < t.size(); ++i) {
                        if (!t[i].is_number())
                            Error(p + "/table/" + std::to_string(i), "expected a number");
                        else
                            d.table.push_back(t[i].get<float>());
                    }
                }
            }
        } else {
            Error(p, "expected a number, a parameter name or a drive object, found " + JsonTypeName(v));
            return d;
        }
        // Points the error at the text that holds the name: the "param" key in the object form,
        // the drive itself in the short form.
        std::string at = v.is_object() ? p + "/param" : p;
        if (!param->is_string()) {
            Error(at, "expected a parameter name");
            return d;
        }
        d.source = RigDrive::Source::Parameter;
        d.parameter = rig.FindParameter(param->get<std::string>());
        if (d.parameter < 0) {
            Error(at, "'" + param->get<std::string>() + "' is not one of the rig's parameters");
        } else {
            // Reached with a valid index only; -1 would become a huge size_t. The type decides
            // what the parameter may drive.
            auto type = rig.parameters[size_t(d.parameter)].type;
            if (type == AnimatorParameterType::Trigger) Error(at, "a trigger starts actions; it cannot drive a motion");
            if (!d.table.empty() && type == AnimatorParameterType::Float)
                Error(at, "a table needs an integer or bool parameter");
        }
        return d;
    }

    // Reads one motion, used for the steady motions and for those inside actions alike. It returns
    // a RigMotion even when something was wrong, so the caller can store it and move on to the
    // next.
    RigMotion Motion(const Json& v, const std::string& p, const Rig& rig) {
        RigMotion m;
        if (!v.is_object()) {
            Error(p, "expected a motion object, found " + JsonTypeName(v));
            return m;
        }
        Keys(v, p,
             {"part", "swing", "bob", "tilt", "lunge", "spin", "amplitude", "frequency", "phase", "weight", "rate",
              "comment"});
        if (!v.contains("part") || !v["part"].is_string() || v["part"].get<std::string>().empty())
            Error(p + "/part", "a motion needs the name of the part it moves");
        else
            m.part = v["part"].get<std::string>();
        static const std::pair<const char*, MotionKind> kKinds[] = {{"swing", MotionKind::Swing},
                                                                    {"bob", MotionKind::Bob},
                                                                    {"tilt", MotionKind::Tilt},
                                                                    {"lunge", MotionKind::Lunge},
                                                                    {"spin", MotionKind::Spin}};
        // Counts the kinds present instead of stopping at the first, so that a motion with both
        // "swing" and "bob" is reported rather than read as one of them. The kind's key holds the
        // axis as its value: {"swing": "x"}.
        int found = 0;
        for (auto& [key, kind] : kKinds)
            if (v.contains(key)) {
                m.kind = kind;
                m.axis = Axis(v[key], p + "/" + key);
                ++found;
            }
        if (found != 1)
            Error(p, "a motion needs exactly one of \"swing\", \"bob\", \"tilt\", \"lunge\", \"spin\" with its axis");
        // Checked apart, because Number takes a missing key as fine and would return 0, a motion
        // that doesn't move.
        if (!v.contains("amplitude")) Error(p, "a motion needs an \"amplitude\"");
        m.amplitude = Number(v, "amplitude", p, 0, -100000, 100000);
        m.frequency = Number(v, "frequency", p, 1, 0, 100);
        m.phase = Number(v, "phase", p, 0, -100, 100);
        // Without these keys the drives keep the defaults that RigMotion gives them.
        if (v.contains("weight")) m.weight = Drive(v["weight"], p + "/weight", rig);
        if (v.contains("rate")) m.rate = Drive(v["rate"], p + "/rate", rig);
        return m;
    }

private:
    std::string file_;
    std::vector<std::string>& errors_;
    // Number of errors recorded through this reader; zero is what ok() tests.
    int failed_ = 0;
};

// Rigs and warnings live until the world is reset, so that a test or a new run reads fresh files.
class RigModule final : public EngineModule {
public:
    RigModule() : EngineModule(ModuleOrder::Animation) {}
    std::map<std::string, std::shared_ptr<const Rig>> rigs;  // by file; null: missing or broken
    // Keys that WarnOnce has already logged.
    std::set<std::string> warned;
    // Forgets broken rigs too, so a repaired file is read again and a problem that remains is
    // logged again. Rigs still held elsewhere stay alive through their shared pointers.
    void Reset() override {
        rigs.clear();
        warned.clear();
    }
    // Creates the module and registers it with the world on the first call. The static initialiser
    // runs once, so it can't be added twice.
    static RigModule& Get() {
        // Never destroyed, like the world that holds it.
        static RigModule* m = [] {
            auto* r = new RigModule();
            World::AddModule(r);
            return r;
        }();
        return *m;
    }
};

}  // namespace

// Turns a raw parameter or speed into the number a motion uses. A constant ignores raw; a table
// replaces the linear mapping altogether. With gain 2, offset 1 and limits 0 to 5, a raw value of
// 3 gives 7 and is held at 5.
float RigDrive::Map(float raw) const {
    switch (source) {
        case Source::Constant: return constant;
        case Source::Parameter:
        case Source::Velocity: break;
    }
    if (!table.empty()) {
        // Rounds to the nearest entry and holds the index inside the table: with three entries, 1
        // picks the second, 7 the last and -1 the first. The table isn't empty here, so the upper
        // bound is at least 0.
        long i = std::lround(raw);
        return table[size_t(std::clamp(i, 0L, long(table.size()) - 1))];
    }
    return std::clamp(offset + gain * raw, min, max);
}

// Returns the position in parameters, or -1. Drives and actions store this index, so the order of
// the list must not change once they have been read.
int Rig::FindParameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return int(i);
    return -1;
}

// Lists each part once, in the order of first use, with the steady motions before those of the
// actions.
std::vector<std::string> Rig::Parts() const {
    std::vector<std::string> out;
    auto add = [&](const std::vector<RigMotion>& ms) {
        for (auto& m : ms)
            if (std::find(out.begin(), out.end(), m.part) == out.end()) out.push_back(m.part);
    };
    add(motions);
    for (auto& a : actions) add(a.motions);
    return out;
}

// Builds a rig from parsed JSON and returns null if anything in it was wrong. Parameters are read
// first, because motions and actions look their names up in the unfinished rig. A root that isn't
// an object ends the work at once, since nothing below it could be read.
std::shared_ptr<const Rig> Rigs::Parse(std::string name, const Json& data, std::vector<std::string>& errors,
                                       const std::string& file) {
    Reader r(file, errors);
    if (!data.is_object()) {
        r.Error("", "expected a rig object, found " + JsonTypeName(data));
        return nullptr;
    }
    r.Keys(data, "", {"description", "parameters", "blend", "motions", "actions"});
    auto rig = std::make_shared<Rig>();
    rig->name = std::move(name);
    rig->blend = r.Number(data, "blend", "", 0.12f, 0, 10);
    if (data.contains("parameters")) {
        const Json& ps = data["parameters"];
        if (!ps.is_object()) r.Error("/parameters", "expected an object of parameter names, found " + JsonTypeName(ps));
        // The type is tested again in the loop condition: after the error above, a list must not
        // be walked here, as it has no keys.
        for (auto it = ps.begin(); ps.is_object() && it != ps.end(); ++it) {
            std::string p = "/parameters/" + it.key();
            RigParameter param;
            param.name = it.key();
            // Two forms are accepted, "speed": "float" and "speed": {"type": "float", "default":
            // 2}. The pointer selects the value that names the type, so both share the check
            // below.
            const Json* type = &it.value();
            if (it.value().is_object()) {
                r.Keys(it.value(), p, {"type", "default"});
                if (!it.value().contains("type")) {
                    r.Error(p, "a parameter needs a \"type\"");
                    continue;
                }
                type = &it.value()["type"];
                // Without "default" this is a temporary 0, kept alive by the const reference.
                const Json& def = it.value().contains("default") ? it.value()["default"] : Json(0);
                if (def.is_boolean())
                    param.defaultValue = def.get<bool>() ? 1.0f : 0.0f;
                else if (def.is_number())
                    param.defaultValue = def.get<float>();
                else
                    r.Error(p + "/default", "expected a number or a bool");
            }
            static const std::pair<const char*, AnimatorParameterType> kTypes[] = {
                {"float", AnimatorParameterType::Float},
                {"int", AnimatorParameterType::Int},
                {"bool", AnimatorParameterType::Bool},
                {"trigger", AnimatorParameterType::Trigger}};
            bool known = false;
            for (auto& [n, t] : kTypes)
                if (type->is_string() && type->get<std::string>() == n) {
                    param.type = t;
                    known = true;
                }
            if (!known) {
                // The parameter is left out of the rig, so a drive or action that names it is
                // reported as well.
                r.Error(p, "expected a type: \"float\", \"int\", \"bool\" or \"trigger\"");
                continue;
            }
            // Makes the default fit the type: an int of 2.6 becomes 3, and a bool or trigger
            // becomes exactly 0 or 1.
            if (param.type == AnimatorParameterType::Int) param.defaultValue = std::round(param.defaultValue);
            if (param.type == AnimatorParameterType::Bool || param.type == AnimatorParameterType::Trigger)
                param.defaultValue = param.defaultValue != 0 ? 1.0f : 0.0f;
            rig->parameters.push_back(std::move(param));
        }
    }
    if (data.contains("motions")) {
        const Json& ms = data["motions"];
        if (!ms.is_array()) r.Error("/motions", "expected a list of motions, found " + JsonTypeName(ms));
        for (size_t i = 0; ms.is_array() && i < ms.size(); ++i)
            rig->motions.push_back(r.Motion(ms[i], "/motions/" + std::to_string(i), *rig));
    }
    if (data.contains("actions")) {
        const Json& as = data["actions"];
        if (!as.is_array()) r.Error("/actions", "expected a list of actions, found " + JsonTypeName(as));
        for (size_t i = 0; as.is_array() && i < as.size(); ++i) {
            std::string p = "/actions/" + std::to_string(i);
            const Json& a = as[i];
            if (!a.is_object()) {
                r.Error(p, "expected an action object, found " + JsonTypeName(a));
                continue;
            }
            r.Keys(a, p, {"trigger", "duration", "attack", "motions", "comment"});
            RigAction action;
            if (!a.contains("trigger") || !a["trigger"].is_string()) {
                r.Error(p + "/trigger", "an action needs the name of its trigger");
            } else {
                // A name that isn't found gives -1. The test below checks that first, so the index
                // is used for a lookup only when it is valid.
                action.trigger = rig->FindParameter(a["trigger"].get<std::string>());
                if (action.trigger < 0 ||
                    rig->parameters[size_t(action.trigger)].type != AnimatorParameterType::Trigger)
                    r.Error(p + "/trigger",
                            "'" + a["trigger"].get<std::string>() + "' is not one of the rig's triggers");
                // Compares with the actions read so far, so the later of two actions on one
                // trigger gets the error.
                for (auto& other : rig->actions)
                    if (action.trigger >= 0 && other.trigger == action.trigger)
                        r.Error(p + "/trigger", "another action already plays on this trigger");
            }
            if (!a.contains("duration")) r.Error(p, "an action needs a \"duration\"");
            action.duration = r.Number(a, "duration", p, 0.3f, 0.01f, 60);
            action.attack = r.Number(a, "attack", p, 0.3f, 0.01f, 0.99f);
            // A missing list is read as JSON null, which fails the same test as a wrong type and
            // shares its message.
            const Json& ms = a.contains("motions") ? a["motions"] : Json();
            if (!ms.is_array() || ms.empty()) r.Error(p + "/motions", "an action needs a list of motions");
            for (size_t k = 0; ms.is_array() && k < ms.size(); ++k)
                action.motions.push_back(r.Motion(ms[k], p + "/motions/" + std::to_string(k), *rig));
            rig->actions.push_back(std::move(action));
        }
    }
    // Motions with errors were stored too, so a rig whose only motion is broken isn't also said to
    // move nothing.
    if (rig->motions.empty() && rig->actions.empty())
        r.Error("", "the rig moves nothing: give \"motions\" or \"actions\"");
    if (!r.ok()) return nullptr;
    return rig;
}

// Returns the cached rig, or reads, checks and stores it. Failures are cached as null, so a
// missing file costs one look at the disk and one set of warnings until the world is reset.
// Callers must expect null.
std::shared_ptr<const Rig> Rigs::Get(std::string_view name) {
    RigModule& m = RigModule::Get();
    std::vector<std::string> errors;
    std::string key;
    if (!Data::IsSafeName(name) || name.empty()) {
        errors.push_back("'" + std::string(name) + "' is not a rig name");
        // Real keys are paths, and the "?" keeps a refused name apart from them. The name isn't
        // used to build a path at all.
        key = "?" + std::string(name);
    } else {
        // The key is the normalised path and not the bare name, so the same rig name under another
        // data folder is a separate entry.
        auto path = (Data::Dir() / "rigs" / (std::string(name) + ".json")).lexically_normal();
        key = path.string();
        auto it = m.rigs.find(key);
        if (it != m.rigs.end()) return it->second;
        // With an error code the file test returns false on failure instead of throwing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            errors.push_back("there is no rig " + key);
        } else if (auto data = ReadJsonFile(path, errors)) {
            // The only way to a rig: anything else falls through to the null entry and the
            // warnings.
            if (auto rig = Parse(std::string(name), *data, errors, key)) return m.rigs[key] = rig;
        }
    }
    m.rigs[key] = nullptr;
    for (auto& e : errors) anim_detail::WarnOnce("rig:" + e, "animation: " + e);
    return nullptr;
}

// Names in the form that Get takes, without folder or extension. Files aren't opened, so broken
// rigs are listed too. A missing folder gives an empty list.
std::vector<std::string> Rigs::Names() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(Data::Dir() / "rigs", ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting makes the result the same on each run.
    std::sort(out.begin(), out.end());
    return out;
}

// insert reports whether the key was new, which tests and marks it in one step. The message goes
// in as an argument, so braces in a file name or error text aren't taken for format fields.
void anim_detail::WarnOnce(const std::string& key, const std::string& message) {
    if (RigModule::Get().warned.insert(key).second) Log::Warning("{}", message);
}

}  // namespace engine
