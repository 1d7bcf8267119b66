// Animation: an animation controller with named parameters, and procedural rigs that move an
// object's child parts as functions of those parameters and of time.
//
// A rig (data/rigs/NAME.json, see data/rigs/README.md) declares its parameters and a list of
// motions, each moving one part found by name under the controller's object:
//   swing  rotates to and fro about an axis       bob    moves to and fro along an axis
//   tilt   rotates by a steady angle              lunge  moves by a steady distance
//   spin   turns on and on (wheels)
// A motion's size ("weight") and pace ("rate") follow drives: a constant, a parameter mapped
// through a gain, an offset, limits or a table, or the object's own forward speed. Actions are
// motions played once, over a set time, when their trigger is set; they consume the trigger.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ViewVolume;

// --- rigs ------------------------------------------------------------------------------------------

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct RigParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0;
};

// A value a motion follows.
struct RigDrive {
    enum class Source { Constant, Parameter, Velocity };
    Source source = Source::Constant;
    float constant = 1;
    int parameter = -1;  // index into the rig's parameters
    float gain = 1, offset = 0;
    float min = -std::numeric_limits<float>::infinity();
    float max = std::numeric_limits<float>::infinity();
    std::vector<float> table;  // by the parameter's integer value, the last entry for larger ones
    // The drive's value for a parameter's (or the speed's) raw value.
    float Map(float raw) const;
};

enum class MotionKind { Swing, Bob, Tilt, Lunge, Spin };

struct RigMotion {
    std::string part;
    MotionKind kind = MotionKind::Swing;
    Vec3 axis{1, 0, 0};
    float amplitude = 0;  // degrees, units, or degrees per second for spin
    float frequency = 1;  // cycles per second at rate 1
    float phase = 0;      // in cycles
    RigDrive weight, rate;
};

struct RigAction {
    int trigger = -1;
    float duration = 0.3f;
    float attack = 0.3f;  // share of the duration spent going out; the rest coming back
    std::vector<RigMotion> motions;
};

struct Rig {
    std::string name;
    float blend = 0.12f;  // seconds a motion takes to follow a change of its weight
    std::vector<RigParameter> parameters;
    std::vector<RigMotion> motions;
    std::vector<RigAction> actions;

    int FindParameter(std::string_view name) const;
    // Every part the rig moves, in the order first named.
    std::vector<std::string> Parts() const;
};

namespace Rigs {
// The rig of that name from data/rigs/NAME.json, read once and kept until World::Reset; null
// when it is missing or broken, with its problems logged once.
std::shared_ptr<const Rig> Get(std::string_view name);
// Reads a rig; null when it is broken, each problem in `errors` as "FILE: /pointer: what is wrong".
std::shared_ptr<const Rig> Parse(std::string name, const Json& data, std::vector<std::string>& errors,
                                 const std::string& file = "rig");
// Names of the rigs in data/rigs, sorted.
std::vector<std::string> Names();
}  // namespace Rigs

// --- the controller ------------------------------------------------------------------------------

// Holds the parameters and poses the rig's parts once a frame, after every Update. Disabled, it
// holds its pose. Without a rig it still keeps parameters, made by their first Set.
class Animator : public Behaviour {
public:
    // Playback speed: 1 is the rig's own pace, 0 holds the pose where it is.
    float speed = 1;
    // Follow real time rather than game time, so that it moves while the game is paused.
    bool unscaledTime = false;

    const std::string& rig() const { return rigName_; }
    // Changes the rig: parts go back to their rest pose and parameters to the new rig's defaults.
    void rig(std::string name);

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;  // also reads whether a trigger is set
    // Sets a trigger until an action consumes it.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;

    // The action of that trigger is playing.
    bool IsPlaying(std::string_view trigger) const;
    // Finds the parts again (after children were added or renamed) and takes their rest pose.
    void Rebind();

    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;
    ~Animator() override;
    static void Describe(TypeBuilder<Animator>& type);

private:
    friend struct AnimatorViews;
    struct Param {
        std::string name;
        AnimatorParameterType type;
        float value = 0;
    };
    struct Part {
        std::string name;
        Ref<Transform> transform;
        Vec3 restPosition{0, 0, 0};
        Quat restRotation{1, 0, 0, 0};
    };
    struct MotionState {
        int part = -1;
        float weight = 0;  // smoothed
        double cycle = 0;
        double spin = 0;
    };
    struct ActionState {
        bool playing = false;
        float elapsed = 0;
        std::vector<MotionState> motions;
    };

    void EnsureRig() const;
    Param* Find(std::string_view name, AnimatorParameterType wanted, bool create) const;
    float Drive(const RigDrive& d) const;
    void Bind();
    void RestoreRest();
    void WritePose();
    // Whether the figure may hold its pose while no camera can see it, and its bound.
    void JudgeLazy();
    bool InView(const ViewVolume& view);
    template <class F>
    void ForEachMovedObject(F&& f) const;

    std::string rigName_;
    mutable bool loaded_ = false;
    mutable std::shared_ptr<const Rig> rig_;
    mutable std::vector<Param> params_;
    std::vector<Part> parts_;
    std::vector<MotionState> motions_;
    std::vector<ActionState> actions_;
    bool bound_ = false;
    bool hasLastPosition_ = false;
    Vec3 lastPosition_{0, 0, 0};
    float velocity_ = 0;
    std::vector<Vec3> offsets_;  // per part, reused each frame
    std::vector<Quat> turns_;

    // A figure whose moved parts carry nothing but meshes leaves its pose unwritten while no
    // camera can see it: the motions still run every frame, and the pose is written when a view
    // may see the figure, when the animator stops, and before the scene is read whole.
    bool lazy_ = false;
    bool held_ = false;          // the last pose is worked out but not written
    int listed_ = -1;            // place among the lazy animators that run
    int seenFrame_ = -1;         // the last frame a view could see the figure
    Vec3 boundCenter_{0, 0, 0};  // the moved parts in every pose, in the object's own space
    float boundRadius_ = -1;     // negative: not worked out
    int layers_ = 0;             // of the moved parts
    uint64_t layerWritesSeen_ = 0;
};

}  // namespace engine
