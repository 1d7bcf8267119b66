#include "engine/core/SceneLoader.h"

#include "engine/core/Data.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/WorldState.h"

#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

namespace engine {
using namespace detail;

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

void Core::LinkOutside(GameObject* child, GameObject* parent) {
    child->transform_.parent_ = &parent->transform_;
    parent->transform_.children_.push_back(&child->transform_);
    child->transform_.MarkDirty();
}

namespace {
bool IsPathLike(std::string_view s) {
    return s.find('/') != std::string_view::npos || (s.size() > 5 && s.substr(s.size() - 5) == ".json");
}

void LineAndColumn(const std::string& text, size_t byte, size_t& line, size_t& col) {
    line = 1;
    col = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
}

const std::set<std::string, std::less<>> kObjectKeys = {"name",  "tag",   "layer",      "active",   "position",
                                                         "rotation", "scale", "components", "children", "template"};
}  // namespace

SceneLoader::~SceneLoader() = default;

void SceneLoader::Error(const std::string& pointer, const std::string& message) {
    errors_.push_back(file_ + ": " + (pointer.empty() ? "/" : pointer) + ": " + message);
}

void SceneLoader::Defer(std::function<void()> fixup) { fixups_.push_back(std::move(fixup)); }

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

GameObject* SceneLoader::Template(const std::string& name, const std::string& pointer) {
    if (!Data::IsSafeName(name)) {
        Error(pointer, "'" + name + "' is not a template name");
        return nullptr;
    }
    GameObject* t = Resources::Load(name);
    if (!t) Error(pointer, "template '" + name + "' does not load");
    return t;
}

bool SceneLoader::ReadJson(const std::filesystem::path& file, Json& out) {
    file_ = file.string();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        Error("", "is a folder, not a file");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Error("", "cannot be read");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    try {
        // A key given twice would silently lose one of its values: report it instead.
        struct Frame {
            bool array;
            long index = -1;
            std::string key;
            std::set<std::string> keys;
        };
        std::vector<Frame> stack;
        auto pointer = [&] {
            std::string p;
            for (auto& f : stack) p += "/" + (f.array ? std::to_string(f.index) : f.key);
            return p;
        };
        auto enter = [&] {
            if (!stack.empty() && stack.back().array) ++stack.back().index;
        };
        out = Json::parse(text, [&](int, Json::parse_event_t event, Json& parsed) {
            switch (event) {
                case Json::parse_event_t::object_start: enter(); stack.push_back({false}); break;
                case Json::parse_event_t::array_start: enter(); stack.push_back({true}); break;
                case Json::parse_event_t::object_end:
                case Json::parse_event_t::array_end:
                    if (!stack.empty()) stack.pop_back();
                    break;
                case Json::parse_event_t::key: {
                    Frame& f = stack.back();
                    f.key = parsed.get<std::string>();
                    if (!f.keys.insert(f.key).second) Error(pointer(), "key given twice");
                    break;
                }
                case Json::parse_event_t::value: enter(); break;
            }
            return true;
        });
        if (!errors_.empty()) return false;
    } catch (const Json::parse_error& e) {
        size_t line, col;
        LineAndColumn(text, e.byte, line, col);
        std::string what = e.what();
        if (auto cut = what.rfind(": "); cut != std::string::npos) what = what.substr(cut + 2);
        Error("", "syntax error at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what);
        return false;
    }
    if (!out.is_object()) {
        Error("", "expected an object at the top, found " + JsonTypeName(out));
        return false;
    }
    return true;
}

void SceneLoader::Index(GameObject* go, const std::string& path) {
    paths_.emplace(path, go);
    for (Transform* c : go->transform().children()) Index(&c->gameObject(), path + "/" + c->gameObject().name());
}

GameObject* SceneLoader::Build(const Json& j, const std::string& ptr, const std::string& parentPath, GameObject* parent) {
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
            for (size_t i = 0; i < kids.size(); ++i)
                Build(kids[i], ptr + "/children/" + std::to_string(i), path, go);
        }
    }
    return go;
}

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

bool SceneLoader::Finish(std::vector<GameObject*>& roots) {
    for (size_t i = 0; i < fixups_.size(); ++i) fixups_[i]();
    fixups_.clear();
    if (errors_.empty()) return true;
    Discard(roots);
    return false;
}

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
        file_ = std::string(nameOrPath);
        Error("", "is not a scene name");
        return std::nullopt;
    } else {
        file = Data::ScenePath(nameOrPath);
    }
    Json j;
    if (!ReadJson(file, j)) return std::nullopt;
    LoadedScene scene;
    scene.name = file.stem().string();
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
        if (onRoot_) onRoot_(root);
    }
    if (!Finish(roots)) return nullptr;
    return root;
}

bool SceneLoader::Validate(const std::filesystem::path& file) {
    Json j;
    if (!ReadJson(file, j)) return false;
    if (j.contains("object")) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "object") Error("/" + it.key(), "unknown key");
        std::vector<GameObject*> roots;
        if (GameObject* root = Build(j["object"], "/object", "", nullptr)) roots.push_back(root);
        bool ok = Finish(roots);
        Discard(roots);
        return ok;
    }
    errors_.clear();
    auto scene = LoadScene(file.string());
    if (!scene) return false;
    Discard(scene->roots);
    return true;
}

// --- Resources ----------------------------------------------------------------------------------

namespace {
struct TemplateCache {
    std::unordered_map<std::string, GameObject*> loaded;
    std::set<std::string, std::less<>> failed;
};
TemplateCache& Cache() {
    static TemplateCache c;
    return c;
}
}  // namespace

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
    SceneLoader loader;
    // Registered before its references are resolved, so templates may point at each other.
    loader.onRoot_ = [&cache, key](GameObject* root) { cache.loaded[key] = root; };
    GameObject* root = loader.LoadTemplate(name);
    if (!root) {
        cache.loaded.erase(key);
        cache.failed.insert(key);
        for (auto& e : loader.errors()) Log::Error("{}", e);
        Log::Error("template '{}' was not loaded", name);
        return nullptr;
    }
    return root;
}

void Resources::UnloadAll() {
    Cache().loaded.clear();
    Cache().failed.clear();
}

}  // namespace engine
