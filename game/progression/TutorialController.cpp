#include "game/progression/TutorialController.h"

#include "engine/ads/Ads.h"
#include "engine/input/Input.h"
#include "engine/store/PlayerPrefs.h"
#include "game/level/MainConroller.h"
#include "game/player/Control.h"
#include "game/progression/UpgradeBox.h"

#include <cmath>

using namespace engine;

const std::vector<std::string>& TutorialController::Messages() {
    static const std::vector<std::string> m = {
        "Welcome to the Brumblet Simulator, now you are officially a brumblet. Enjoy!",
        "It\u2019s easy to control your brumblet. Use the left joystick to move it left/right or forward/backward.",
        "Use attack button to attack enemies. ",
        "Use jump button to jump",
        "Use speed button to run faster. This will speed up your brumblet for a moment.",
        "You have health indicator, energy and hunger. Your brumblet needs to eat, if your hunger indicator is "
        "getting low your health will start to decrease. ",
        "Health indicator is very important, if it\u2019s getting low your brumblet feels bad, and will die if "
        "indicator will get to zero. ",
        "Energy indicator is indicates how strong your brumblet now. If it gets low your brumblet will be weak and "
        "slow. Rest to refill it.",
        "Mind the thirst indicator. You need to find water and drink to refill it. ",
        "For completing missions you will get gold. You can spend gold to upgrade your brumblet.",
        "Hit the brumblet icon to access main menu",
        "Here you can check all of your parameters and your current mission.",
        "You can also check your babies and companions here.",
        "To make companions you must reach 5th level. To make babies you must reach 10th level.",
        "In order to make companion or baby you need to find another brumblet and hit appropriate button.",
        "Here you can also upgrade your brumblet. Earn gold and spend it for upgrades wisely.",
        "Good luck!",
    };
    return m;
}

void TutorialStep::Fields(StructBuilder<TutorialStep>& b) {
    b.Field("message", &TutorialStep::message)
        .Field("arrow_value", &TutorialStep::arrow_value)
        .Field("refered_object", &TutorialStep::refered_object)
        .Field("show_arrow", &TutorialStep::show_arrow)
        .Field("popup_position", &TutorialStep::popup_position);
}

namespace {
// The interface kit draws text upright, so the arrow's glyph is chosen by its turn instead:
// 0 degrees points up, turning counter-clockwise as in the screen plane.
const char* ArrowGlyph(float degrees) {
    static const char* kGlyphs[] = {"\u2191", "\u2196", "\u2190", "\u2199", "\u2193", "\u2198", "\u2192", "\u2197"};
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    return kGlyphs[int(std::lround(d / 45.0f)) % 8];
}
}  // namespace

void TutorialController::BuildSteps() {
    // Scene data may hold fewer entries than the steps use; missing ones read as zero.
    auto arrowAt = [&](size_t k) { return k < arrow_values.size() ? arrow_values[k] : Vec3(0); };
    auto popupAt = [&](size_t k) { return k < popup_positions.size() ? popup_positions[k] : Vec2(0); };
    struct Row {
        bool arrow;
        int popup;  // -1: the centre, (0, 0)
        Button* button;
        bool onHud;  // the arrow points at a control of the level's screen, laid out from a side
    };
    const Row rows[kStepCount] = {
        {false, -1, nullptr, false},      {true, 0, nullptr, true},         {true, 0, nullptr, true},
        {true, 0, nullptr, true},         {true, 0, nullptr, true},         {true, 0, nullptr, true},
        {true, 0, nullptr, true},         {true, 0, nullptr, true},         {true, 0, nullptr, true},
        {true, 1, nullptr, true},         {true, 1, menu_icon.get(), true}, {true, -1, nullptr, false},
        {true, 1, nullptr, false},        {false, 1, nullptr, false},       {false, 1, nullptr, false},
        {true, 1, upgrages.get(), false}, {false, 1, nullptr, false},
    };
    steps.clear();
    arrowOnHud_.assign(size_t(kStepCount), false);
    for (size_t k = 0; k < size_t(kStepCount); ++k) {
        arrowOnHud_[k] = rows[k].onHud;
        TutorialStep s;
        s.message = k < messages.size() ? messages[k] : std::string();
        s.show_arrow = rows[k].arrow;
        if (s.show_arrow) s.arrow_value = arrowAt(k);
        if (rows[k].popup >= 0) s.popup_position = popupAt(size_t(rows[k].popup));
        s.refered_object = rows[k].button;
        steps.push_back(s);
    }
}

void TutorialController::Show() {
    BuildSteps();
    gameObject().SetActive(true);
    HoldTheLevel();
    ShowStep();
}

void TutorialController::HoldTheLevel() {
    // The level stands still while the tutorial is up (whatever else starts in the same frame);
    // the pause buttons are out of reach so a tap on the tutorial never resumes the game under it.
    if (Control::control && !Control::Pause) Control::control->SetPause(true);
    if (Control::control) {
        if (Control::control->resume) Control::control->resume->SetActive(false);
        if (Control::control->quit) Control::control->quit->SetActive(false);
        if (Control::control->menu) Control::control->menu->SetActive(false);
    }
}

namespace {
// What a player reads on a button: the first text on it.
std::string LabelOf(const Button& b) {
    const Text* label = b.GetComponentInChildren<Text>();
    return label ? label->text : std::string();
}
}  // namespace

void TutorialController::ShowStep() {
    if (step < 0 || step >= int(steps.size())) return;
    TutorialStep& s = steps[size_t(step)];
    if (message) message->text = s.message;
    if (hint) {
        // On a lifted button's step only that button goes on: say which.
        if (tapHint_.empty()) tapHint_ = hint->text;
        const Button* lifted = s.refered_object.get();
        const std::string label = lifted ? LabelOf(*lifted) : std::string();
        hint->text = label.empty() ? tapHint_ : "Tap " + label + " to continue";
    }
    Place();
    if (arrow) {
        arrow->gameObject().SetActive(s.show_arrow);
        if (s.show_arrow) {
            arrow->transform().localEulerAngles(s.ArrowRotation());
            if (auto* glyph = arrow->GetComponent<Text>()) glyph->text = ArrowGlyph(s.arrow_value.z);
        }
    }
    if (Button* b = s.refered_object.get()) {
        Transform& t = b->transform();
        previous_parent = t.parent();
        previous_sibling_index = t.GetSiblingIndex();
        if (auto* rt = b->GetComponent<RectTransform>())
            rt->SetParent(&transform(), true);
        else
            t.SetParent(&transform(), true);
        b->onClick.Subscribe(this, &TutorialController::OnClick);
        if (clicker) clicker->enabled(false);
    }
}

namespace {
constexpr float kScreenMargin = 8;  // canvas units a pulled-back popup keeps from the edge
}

void TutorialController::Place() {
    if (step < 0 || step >= int(steps.size())) return;
    const TutorialStep& s = steps[size_t(step)];
    // The positions are laid out for the canvas's reference shape. On a wider or narrower screen
    // the level's controls keep their distance from their side, so an arrow at one of them moves
    // with that side; a popup that would run off the screen is pulled back onto it.
    Canvas* canvas = popup ? popup->canvas() : arrow ? arrow->canvas() : nullptr;
    const float widthGain = canvas ? (canvas->size().x - canvas->referenceResolution.x) / 2 : 0.0f;
    const float halfWidth = canvas ? canvas->size().x / 2 : 0.0f;
    placedFor_ = halfWidth;
    if (popup) {
        Vec2 p = s.popup_position;
        const float room = halfWidth - popup->rect().width / 2 - kScreenMargin;
        if (canvas && std::abs(p.x) > room) p.x = room > 0 ? std::copysign(room, p.x) : 0.0f;
        popup->anchoredPosition = p;
    }
    if (arrow && s.show_arrow) {
        Vec2 a = s.ArrowPosition();
        if (size_t(step) < arrowOnHud_.size() && arrowOnHud_[size_t(step)] && a.x != 0)
            a.x += a.x > 0 ? widthGain : -widthGain;
        arrow->anchoredPosition = a;
    }
}

void TutorialController::ClosePreviousStep() {
    if (step < 0 || step >= int(steps.size())) return;
    TutorialStep& s = steps[size_t(step)];
    if (Button* b = s.refered_object.get()) {
        if (auto* rt = b->GetComponent<RectTransform>())
            rt->SetParent(previous_parent.get(), true);
        else
            b->transform().SetParent(previous_parent.get(), true);
        b->transform().SetSiblingIndex(previous_sibling_index);
        b->onClick.Unsubscribe(this, &TutorialController::OnClick);
        if (clicker) clicker->enabled(true);
    }
}

void TutorialController::OnClick() {
    lastAdvanceFrame_ = Time::frameCount();
    ClosePreviousStep();
    step += 1;
    if (step == kStepCount) {
        Finish();
        return;
    }
    ShowStep();
}

void TutorialController::Skip() {
    lastAdvanceFrame_ = Time::frameCount();
    ClosePreviousStep();
    step = kStepCount;
    Finish();
}

void TutorialController::Finish() {
    gameObject().SetActive(false);
    if (window) window->SetActive(false);
    // What the lifted buttons opened is closed again, so the level resumes as it was left.
    for (UpgradeBox* shop : World::FindObjectsOfType<UpgradeBox>()) shop->Close();
    if (Control::control) {
        if (Control::control->resume) Control::control->resume->SetActive(true);
        if (Control::control->quit) Control::control->quit->SetActive(true);
        if (Control::control->menu) Control::control->menu->SetActive(true);
        if (Control::Pause) Control::control->SetPause(false);
    }
    if (MainConroller::Instance) MainConroller::Instance->Play();
    // Seen to its end (or skipped): a later level start does not show it again.
    PlayerPrefs::SetInt("Help", 1);
    PlayerPrefs::Save();
}

void TutorialController::Start() { Show(); }

void TutorialController::OnEnable() { Ads::SetInterstitialsAllowed(false); }

void TutorialController::OnDisable() { Ads::SetInterstitialsAllowed(true); }

void TutorialController::Update() {
    HoldTheLevel();
    // The window may change shape while a step is up.
    const Canvas* canvas = popup ? popup->canvas() : arrow ? arrow->canvas() : nullptr;
    if (canvas && canvas->size().x / 2 != placedFor_) Place();
    if (lastAdvanceFrame_ == Time::frameCount()) return;
    // Return and Escape go on as a tap does, on the steps a tap goes on.
    const bool next =
        Input::GetMouseButtonUp(0) || Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::Escape);
    if (next && clicker && clicker->enabled()) OnClick();
}

ENGINE_COMPONENT(TutorialController) {
    type.Field("message", &TutorialController::message)
        .Field("arrow", &TutorialController::arrow)
        .Field("menu_icon", &TutorialController::menu_icon)
        .Field("upgrages", &TutorialController::upgrages)
        .Field("window", &TutorialController::window)
        .Field("clicker", &TutorialController::clicker)
        .Field("popup", &TutorialController::popup)
        .Field("arrow_values", &TutorialController::arrow_values)
        .Field("popup_positions", &TutorialController::popup_positions)
        .Field("hint", &TutorialController::hint)
        .Field("steps", &TutorialController::steps)
        .Field("step", &TutorialController::step)
        .Field("previous_parent", &TutorialController::previous_parent)
        .Field("previous_sibling_index", &TutorialController::previous_sibling_index)
        .Field("messages", &TutorialController::messages)
        .Method("Show", &TutorialController::Show)
        .Method("OnClick", &TutorialController::OnClick)
        .Method("ShowStep", &TutorialController::ShowStep)
        .Method("ClosePreviousStep", &TutorialController::ClosePreviousStep)
        .Method("Skip", &TutorialController::Skip);
}
