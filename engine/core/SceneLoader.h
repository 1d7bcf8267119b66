// Reads scene and template files into objects. Every problem is reported as
// `FILE: /json/pointer: what is wrong`, and a file with any problem is refused whole.
#pragma once

#include "engine/core/Registry.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct LoadedScene {
    std::string name;
    Json settings;
    std::vector<GameObject*> roots;  // outside the scene until attached
};

class SceneLoader final : public LoadContext {
public:
    SceneLoader() = default;
    ~SceneLoader() override;

    // A scene by name (data/scenes/NAME.json) or by path.
    std::optional<LoadedScene> LoadScene(std::string_view nameOrPath);
    // A template file; its root object stays outside the scene.
    GameObject* LoadTemplate(std::string_view name);
    // Reads a scene or template file and reports whether it is sound; builds nothing lasting.
    bool Validate(const std::filesystem::path& file);
    // The same for the text of a file called fileName.
    bool ValidateText(std::string_view text, const std::string& fileName);

    const std::vector<std::string>& errors() const { return errors_; }

    // LoadContext
    void Error(const std::string& pointer, const std::string& message) override;
    void Defer(std::function<void()> fixup) override;
    GameObject* Resolve(const std::string& path, const std::string& pointer) override;
    GameObject* Template(const std::string& name, const std::string& pointer) override;

private:
    friend class Resources;
    bool ReadJson(const std::filesystem::path& file, Json& out);
    std::optional<LoadedScene> SceneFromJson(const Json& j, std::string name);
    bool ValidateJson(const Json& j, const std::string& name);
    GameObject* Build(const Json& j, const std::string& pointer, const std::string& parentPath, GameObject* parent);
    void ApplyComponents(GameObject* go, const Json& list, const std::string& pointer, bool overrides);
    void Index(GameObject* go, const std::string& path);
    bool Finish(std::vector<GameObject*>& roots);
    void Discard(std::vector<GameObject*>& roots);

    std::string file_;
    std::vector<std::string> errors_;
    std::vector<std::function<void()>> fixups_;
    std::multimap<std::string, GameObject*> paths_;
    std::function<void(GameObject*)> onRoot_;
    // Templates that did not load, said once: the line that says so and how many more uses it covers.
    struct FailedTemplate {
        size_t line;
        std::string pointer;
        int more = 0;
    };
    std::map<std::string, FailedTemplate> failedTemplates_;
};

}  // namespace engine
