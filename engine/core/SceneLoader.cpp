/*
 * Turns scene and template JSON into game objects that stay outside the scene. A public entry
 * point parses the file, Build walks the object tree recursively, and Finish runs the deferred
 * fixups, then destroys the result if errors_ holds a line. Problems are gathered rather than
 * thrown, so one pass can report many of them. Templates go through Resources::Load, which gives
 * each its own SceneLoader, so loaders nest; they share the static TemplateCache of finished,
 * failed and half-read names.
 */
#include "engine/core/SceneLoader.h"

#include "engine/core/Data.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "engine/core/WorldState.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace engine {
using namespace detail;

// The raw pointer stays good after the move, because only ownership passes to components_.
// Sequence numbers come from the world's counter, so they rise in the order components are added.
Component* Core::AddOutside(GameObject* go, const TypeInfo& type) {
    auto owned = type.create();
    Component* c = owned.get();
    c->gameObject_ = go;
    c->type_ = &type;
    c->seq_ = ++W().nextSeq;
    if (type.isBehaviour) {
        static_cast<Behaviour*>(c)->phases_ = type.phases;
        static_cast<Behaviour*>(c)->order_ = type.order;
    }
    go->components_.push_back(std::move(owned));
    return c;
}

// Writes both ends of the link and keeps the local placement, so the world placement changes with
// the parent; hence MarkDirty. The child is not taken off an earlier parent's list, so it must
// have no parent yet.
void Core::LinkOutside(GameObject* child, GameObject* parent) {
    child->transform_.parent_ = &parent->transform_;
    parent->transform_.children_.push_back(&child->transform_);
    child->transform_.MarkDirty();
}

namespace {
// "level.json" and "a/level" are paths, "level" is a name. The size test asks for something before
// the suffix, so a bare ".json" counts as a name.
bool IsPathLike(std::string_view s) {
    return s.find('/') != std::string_view::npos || (s.size() > 5 && s.substr(s.size() - 5) == ".json");
}

// The keys Build reads. One added there must be added here too, or files using it are refused for
// an unknown key.
const std::set<std::string, std::less<>> kObjectKeys = {"name",     "tag",   "layer",      "active",   "position",
                                                        "rotation", "scale", "components", "children", "template"};
}  // namespace

namespace {
// A name in failed is answered with null, without reading its file again, until UnloadAll.
struct TemplateCache {
    std::unordered_map<std::string, GameObject*> loaded;
    std::set<std::string, std::less<>> failed;
    std::vector<std::string> loading;  // templates being read, outermost first
};
// A template holding a copy of one that holds a copy of ... stops here.
constexpr size_t kMaxTemplateNesting = 16;
TemplateCache& Cache() {
    static TemplateCache c;
    return c;
}
}  // namespace

SceneLoader::~SceneLoader() = default;

// Records the problem and returns, so the caller must itself skip the value or give up; the line
// alone makes Finish refuse the file. An empty pointer, meaning the top of the file, is shown as
// "/".
void SceneLoader::Error(const std::string& pointer, const std::string& message) {
    errors_.push_back(file_ + ": " + (pointer.empty() ? "/" : pointer) + ": " + message);
}

void SceneLoader::Defer(std::function<void()> fixup) { fixups_.push_back(std::move(fixup)); }

// Needs exactly one match: with two objects named "Lamp" under "Room", "Room/Lamp" is an error,
// not the first of them. During building it sees just the objects indexed so far, so a reference
// to a later one has to wait for a fixup.
GameObject* SceneLoader::Resolve(const std::string& path, const std::string& pointer) {
    auto [lo, hi] = paths_.equal_range(path);
    size_t n = size_t(std::distance(lo, hi));
    if (n == 0) {
        Error(pointer, "no object at path '" + path + "'");
        return nullptr;
    }
    if (n > 1) {
        Error(pointer, "path '" + path + "' names " + std::to_string(n) + " objects; give them distinct names");
        return nullptr;
    }
    return lo->second;
}

// Checks the stack of open reads before Resources::Load may start another. Wherever it returns
// null, errors_ holds a line about it, so the file that asked is refused.
GameObject* SceneLoader::Template(const std::string& name, const std::string& pointer) {
    if (!Data::IsSafeName(name)) {
        Error(pointer, "'" + name + "' is not a template name");
        return nullptr;
    }
    const TemplateCache& cache = Cache();
    if (!cache.loaded.count(name)) {
        // Only a finished template may be copied; one still being read would copy itself for ever.
        auto open = std::find(cache.loading.begin(), cache.loading.end(), name);
        // If b is read inside a and uses a, the search finds a on the stack and reports "a > b >
        // a". A template already in loaded skips this test, which lets a fixup point back at one
        // whose own fixups are still running.
        if (open != cache.loading.end()) {
            std::string chain;
            for (auto it = open; it != cache.loading.end(); ++it) chain += *it + " > ";
            Error(pointer, "template '" + name + "' contains itself (" + chain + name + ")");
            return nullptr;
        }
        // With 16 reads open, a seventeenth is refused; templates already loaded add no depth.
        if (cache.loading.size() >= kMaxTemplateNesting) {
            Error(pointer, "templates nested more than " + std::to_string(kMaxTemplateNesting) + " deep");
            return nullptr;
        }
    }
    GameObject* t = Resources::Load(name);
    if (!t) {
        // Its own lines say why; each further use would only say the same again.
        auto [it, first] = failedTemplates_.try_emplace(name, FailedTemplate{errors_.size(), pointer});
        // The stored line is the size of errors_ before Error appends, hence the index of the line
        // about to be written. A third use sets more to 2 and rewrites that line with "2 other
        // uses", so errors_ may grow but must not be reordered or trimmed.
        FailedTemplate& f = it->second;
        if (first) {
            Error(pointer, "template '" + name + "' does not load");
        } else {
            ++f.more;
            errors_[f.line] = file_ + ": " + f.pointer + ": template '" + name + "' does not load (nor do its " +
                              std::to_string(f.more) + " other " + (f.more == 1 ? "use" : "uses") + " in this file)";
        }
    }
    return t;
}

bool SceneLoader::ReadJson(const std::filesystem::path& file, Json& out) {
    file_ = file.string();
    auto parsed = ReadJsonFile(file, errors_);
    if (!parsed) return false;
    out = std::move(*parsed);
    if (!out.is_object()) {
        Error("", "expected an object at the top, found " + JsonTypeName(out));
        return false;
    }
    return true;
}

// Enters the object and its descendants, so objects inside a cloned template can be named too:
// "Car" holding "Wheel" gives "Car" and "Car/Wheel". Equal paths are kept side by side for Resolve
// to count.
void SceneLoader::Index(GameObject* go, const std::string& path) {
    paths_.emplace(path, go);
    for (Transform* c : go->transform().children()) Index(&c->gameObject(), path + "/" + c->gameObject().name());
}

// Makes one object and, by recursion, its children. A wrong value adds a line and reading goes on;
// null comes back where there is no object to go on with, and then a line has been added as well.
GameObject* SceneLoader::Build(const Json& j, const std::string& ptr, const std::string& parentPath,
                               GameObject* parent) {
    if (!j.is_object()) {
        Error(ptr, "expected an object, found " + JsonTypeName(j));
        return nullptr;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!kObjectKeys.count(it.key())) Error(ptr + "/" + it.key(), "unknown key");

    GameObject* go = nullptr;
    bool instance = j.contains("template");
    if (instance) {
        const Json& t = j["template"];
        if (!t.is_string()) {
            Error(ptr + "/template", "expected a template name, found " + JsonTypeName(t));
            return nullptr;
        }
        GameObject* original = Template(t.get<std::string>(), ptr + "/template");
        if (!original) return nullptr;
        RemapTable table;
        go = Core::CloneOutside(*original, table);
        Core::RemapHierarchy(go, table);
    }
    std::string name;
    if (j.contains("name")) {
        if (j["name"].is_string() && !j["name"].get<std::string>().empty())
            name = j["name"].get<std::string>();
        else
            Error(ptr + "/name", "expected a non-empty string, found " + JsonTypeName(j["name"]));
    } else if (!instance) {
        Error(ptr, "missing \"name\"");
    }
    // A plain object with no usable name still gets one, so the rest of its entry can be checked;
    // the line already added keeps the file from loading. An instance without "name" keeps its
    // template's.
    if (!go) go = Core::NewObject(name.empty() ? "GameObject" : name);
    if (!name.empty()) go->name(name);
    if (parent) Core::LinkOutside(go, parent);

    if (j.contains("tag")) {
        if (j["tag"].is_string() && !j["tag"].get<std::string>().empty())
            go->tag(j["tag"].get<std::string>());
        else
            Error(ptr + "/tag", "expected a non-empty string, found " + JsonTypeName(j["tag"]));
    }
    if (j.contains("layer")) {
        const Json& l = j["layer"];
        int layer = -1;
        if (l.is_number_integer()) {
            int64_t n = l.get<int64_t>();
            layer = n >= 0 && n <= 31 ? int(n) : -1;
            if (layer < 0) Error(ptr + "/layer", "layer " + std::to_string(n) + " is outside 0 to 31");
        } else if (l.is_string()) {
            layer = LayerMask::NameToLayer(l.get<std::string>());
            if (layer < 0) Error(ptr + "/layer", "unknown layer '" + l.get<std::string>() + "'");
        } else {
            Error(ptr + "/layer", "expected a layer number or name, found " + JsonTypeName(l));
        }
        if (layer >= 0) go->layer(layer);
    }
    if (j.contains("active")) {
        bool a = true;
        Codec<bool>::Read(j["active"], a, *this, ptr + "/active");
        go->SetActive(a);
    }
    Transform& t = go->transform();
    if (j.contains("position")) {
        // Each placement read starts from the present value, which in an instance is the
        // template's.
        Vec3 p = t.localPosition();
        Codec<Vec3>::Read(j["position"], p, *this, ptr + "/position");
        t.localPosition(p);
    }
    if (j.contains("rotation")) {
        Quat q = t.localRotation();
        Codec<Quat>::Read(j["rotation"], q, *this, ptr + "/rotation");
        t.localRotation(q);
    }
    if (j.contains("scale")) {
        Vec3 s = t.localScale();
        Codec<Vec3>::Read(j["scale"], s, *this, ptr + "/scale");
        t.localScale(s);
    }

    std::string path = parentPath.empty() ? go->name() : parentPath + "/" + go->name();
    // Must follow the renaming, which the path is made of, and precede the children loop, where
    // each child indexes itself. Done afterwards, it would enter the children twice and Resolve
    // would find their paths ambiguous.
    Index(go, path);

    if (j.contains("components")) {
        if (j["components"].is_array())
            ApplyComponents(go, j["components"], ptr + "/components", instance);
        else
            Error(ptr + "/components", "expected an array, found " + JsonTypeName(j["components"]));
    }
    if (j.contains("children")) {
        const Json& kids = j["children"];
        if (!kids.is_array()) {
            Error(ptr + "/children", "expected an array, found " + JsonTypeName(kids));
        } else {
            for (size_t i = 0; i < kids.size(); ++i) Build(kids[i], ptr + "/children/" + std::to_string(i), path, go);
        }
    }
    return go;
}

// A bad entry or field is passed over with a line, so the remaining ones are still checked. In a
// plain object, two entries of one type make two components.
void SceneLoader::ApplyComponents(GameObject* go, const Json& list, const std::string& ptr, bool overrides) {
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& e = list[i];
        std::string p = ptr + "/" + std::to_string(i);
        if (!e.is_object()) {
            Error(p, "expected an object, found " + JsonTypeName(e));
            continue;
        }
        if (!e.contains("type") || !e["type"].is_string()) {
            Error(p, "missing \"type\" (the component type's name)");
            continue;
        }
        std::string typeName = e["type"].get<std::string>();
        const TypeInfo* type = Registry::Find(typeName);
        if (!type) {
            Error(p + "/type", "unknown component type '" + typeName + "'");
            continue;
        }
        if (!type->create) {
            Error(p + "/type", "component type '" + typeName + "' cannot be created");
            continue;
        }
        // In an instance of a template, an entry for a type the template has changes its fields.
        Component* c = overrides ? go->GetComponent(typeName) : nullptr;
        if (!c) c = Core::AddOutside(go, *type);
        void* self = type->self(c);
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            // Taken before the field lookup, so a type's own field called "enabled" would not be
            // reached.
            if (key == "enabled") {
                bool en = true;
                Codec<bool>::Read(it.value(), en, *this, p + "/enabled");
                c->enabled(en);
                continue;
            }
            const FieldInfo* f = type->FindField(key);
            if (!f) {
                Error(p + "/" + key, "unknown field of " + typeName);
                continue;
            }
            f->read(self, it.value(), *this, p + "/" + key);
        }
    }
}

// Fixups run before errors_ is looked at, because they may add lines of their own. On failure the
// roots are destroyed and the list comes back empty; on success they stay with the caller.
bool SceneLoader::Finish(std::vector<GameObject*>& roots) {
    for (size_t i = 0; i < fixups_.size(); ++i) fixups_[i]();
    fixups_.clear();
    if (errors_.empty()) return true;
    Discard(roots);
    return false;
}

// paths_ goes with the roots, as its pointers lead to the objects just destroyed.
void SceneLoader::Discard(std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        if (r) Core::DestroyObjectNow(r);
    roots.clear();
    paths_.clear();
}

std::optional<LoadedScene> SceneLoader::LoadScene(std::string_view nameOrPath) {
    std::filesystem::path file;
    if (IsPathLike(nameOrPath)) {
        file = std::filesystem::path(nameOrPath);
    } else if (!Data::IsSafeName(nameOrPath)) {
        // Set by hand because ReadJson, which otherwise sets the file name for Error, is not
        // reached.
        file_ = std::string(nameOrPath);
        Error("", "is not a scene name");
        return std::nullopt;
    } else {
        file = Data::ScenePath(nameOrPath);
    }
    Json j;
    if (!ReadJson(file, j)) return std::nullopt;
    // A file name is bytes; the scene's name is text, written in every state dump.
    return SceneFromJson(j, ValidUtf8(file.stem().string()));
}

std::optional<LoadedScene> SceneLoader::SceneFromJson(const Json& j, std::string name) {
    LoadedScene scene;
    scene.name = std::move(name);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "objects" && it.key() != "settings") Error("/" + it.key(), "unknown key");
    if (j.contains("settings")) {
        if (j["settings"].is_object())
            scene.settings = j["settings"];
        else
            Error("/settings", "expected an object, found " + JsonTypeName(j["settings"]));
    } else {
        scene.settings = Json::object();
    }
    if (!j.contains("objects") || !j["objects"].is_array()) {
        Error("/objects", "expected an array of objects");
        // Nothing has been built yet, so leaving without Finish strands no objects.
        return std::nullopt;
    }
    const Json& objs = j["objects"];
    for (size_t i = 0; i < objs.size(); ++i) {
        GameObject* go = Build(objs[i], "/objects/" + std::to_string(i), "", nullptr);
        if (go) scene.roots.push_back(go);
    }
    if (!Finish(scene.roots)) return std::nullopt;
    return scene;
}

GameObject* SceneLoader::LoadTemplate(std::string_view name) {
    Json j;
    if (!ReadJson(Data::TemplatePath(name), j)) return nullptr;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "object") Error("/" + it.key(), "unknown key");
    if (!j.contains("object")) {
        Error("/object", "missing: a template holds one object");
        return nullptr;
    }
    std::vector<GameObject*> roots;
    GameObject* root = Build(j["object"], "/object", "", nullptr);
    if (root) {
        roots.push_back(root);
        // Belongs between Build and Finish: the tree must be complete before others may copy it,
        // and the fixups Finish runs may load a template that refers back to this one.
        if (onRoot_) onRoot_(root);
    }
    if (!Finish(roots)) return nullptr;
    return root;
}

bool SceneLoader::Validate(const std::filesystem::path& file) {
    Json j;
    if (!ReadJson(file, j)) return false;
    return ValidateJson(j, file.stem().string());
}

bool SceneLoader::ValidateText(std::string_view text, const std::string& fileName) {
    file_ = fileName;
    auto j = ParseJson(text, fileName, errors_);
    if (!j) return false;
    if (!j->is_object()) {
        Error("", "expected an object at the top, found " + JsonTypeName(*j));
        return false;
    }
    return ValidateJson(*j, std::filesystem::path(fileName).stem().string());
}

// An "object" key marks a template; without it the file is read as a scene. The objects are really
// built, since building is what finds the problems. The checked template itself is not cached, but
// templates it uses are.
bool SceneLoader::ValidateJson(const Json& j, const std::string& name) {
    if (j.contains("object")) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "object") Error("/" + it.key(), "unknown key");
        std::vector<GameObject*> roots;
        if (GameObject* root = Build(j["object"], "/object", "", nullptr)) roots.push_back(root);
        bool ok = Finish(roots);
        // After a failed Finish the list is already empty; after a good one this destroys what was
        // built for the check.
        Discard(roots);
        return ok;
    }
    auto scene = SceneFromJson(j, name);
    if (!scene) return false;
    Discard(scene->roots);
    return true;
}

// --- Resources ----------------------------------------------------------------------------------

GameObject* Resources::Load(std::string_view name) {
    auto& cache = Cache();
    std::string key(name);
    if (auto it = cache.loaded.find(key); it != cache.loaded.end()) return it->second;
    if (cache.failed.count(key)) return nullptr;
    if (!Data::IsSafeName(name)) {
        Log::Error("'{}' is not a template name", name);
        cache.failed.insert(key);
        return nullptr;
    }
    // A separate loader keeps this template's errors, paths and fixups apart from those of the
    // file that asked for it.
    SceneLoader loader;
    // Registered before its references are resolved, so templates may point at each other.
    loader.onRoot_ = [&cache, key](GameObject* root) { cache.loaded[key] = root; };
    cache.loading.push_back(key);
    GameObject* root = loader.LoadTemplate(name);
    cache.loading.pop_back();
    if (!root) {
        // onRoot_ may have entered the root before Finish destroyed it; the entry would be left
        // pointing at a dead object.
        cache.loaded.erase(key);
        cache.failed.insert(key);
        for (auto& e : loader.errors()) Log::Error("{}", e);
        Log::Error("template '{}' was not loaded", name);
        return nullptr;
    }
    return root;
}

// Failures are forgotten too, so a template that did not load is read afresh next time. The
// loading list stays, as it belongs to reads in progress.
void Resources::UnloadAll() {
    Cache().loaded.clear();
    Cache().failed.clear();
}

}  // namespace engine
