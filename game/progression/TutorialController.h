#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

#include <string>
#include <vector>

// One message of the tutorial, with where its arrow points and the button it may lift.
struct TutorialStep {
    std::string message;
    engine::Vec3 arrow_value{0, 0, 0};
    engine::Ref<engine::Button> refered_object;
    bool show_arrow = true;
    engine::Vec2 popup_position{0, 0};

    engine::Vec2 ArrowPosition() const { return {arrow_value.x, arrow_value.y}; }
    engine::Vec3 ArrowRotation() const { return {0, 0, arrow_value.z}; }
    static void Fields(engine::StructBuilder<TutorialStep>& b);
};

// The first-run tutorial: seventeen messages with an arrow, advanced by a tap anywhere or, on
// the two steps that lift a real button above the window, by that button only.
class TutorialController : public engine::Behaviour {
public:
    static constexpr int kStepCount = 17;
    static const std::vector<std::string>& Messages();

    engine::Ref<engine::Text> message;
    engine::Ref<engine::RectTransform> arrow;
    engine::Ref<engine::Button> menu_icon;
    engine::Ref<engine::Button> upgrages;
    engine::Ref<engine::GameObject> window;
    engine::Ref<engine::Button> clicker;
    engine::Ref<engine::RectTransform> popup;
    std::vector<engine::Vec3> arrow_values;
    std::vector<engine::Vec2> popup_positions;
    std::vector<TutorialStep> steps;
    int step = 0;
    engine::Ref<engine::Transform> previous_parent;
    int previous_sibling_index = 0;
    std::vector<std::string> messages = Messages();
    // The line under the message that says how to go on: a tap anywhere, or the lifted button.
    engine::Ref<engine::Text> hint;

    void Show();
    void OnClick();
    void ShowStep();
    void ClosePreviousStep();
    // Leaves the tutorial at once, as its last step does.
    void Skip();

    void Start() override;
    void Update() override;
    // No interstitial covers the tutorial: they start once it is done.
    void OnEnable() override;
    void OnDisable() override;

private:
    void BuildSteps();
    void HoldTheLevel();
    // Places the popup and the arrow of the current step for the screen's shape.
    void Place();
    void Finish();
    // A press on a lifted button both clicks it and releases the pointer; one step per frame.
    int lastAdvanceFrame_ = -1;
    std::vector<bool> arrowOnHud_;  // per step
    float placedFor_ = -1;          // the canvas half width the step was placed for
    std::string tapHint_;           // the hint as the scene wrote it, for the plain steps
};
