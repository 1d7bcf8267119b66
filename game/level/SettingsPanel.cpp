/*
 * Shows the player's settings as text and changes them one row at a time. Open hides the controls
 * underneath and fills the texts through Show; Lower and Raise go through Step, which edits a copy
 * of the current settings, hands it to GameSettings and calls Show to read the result back. Close
 * brings back just the controls that Open had hidden. The static open_ is shared by the instances,
 * and counted_ records whether this one is in it.
 */
#include "game/level/SettingsPanel.h"

#include "engine/input/Input.h"
#include "game/services/GameSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {
// Volumes and the scale move in tenths, and stay on them.
float Tenths(float v, int direction, float lo, float hi) {
    // Rounding after the step brings a value that lies between tenths back onto one: 0.74 raised
    // gives 8.4, rounds to 8 and becomes 0.8. At a limit the clamp holds, so 1 raised stays 1.
    return std::clamp(std::round(v * 10 + float(direction)) / 10, lo, hi);
}
std::string Percent(float v) { return fmt::format("{}%", int(std::lround(v * 100))); }
std::string OnOff(bool v) { return v ? "On" : "Off"; }
}  // namespace

int SettingsPanel::open_ = 0;

void SettingsPanel::Awake() {
    // Goes straight to SetActive, not through Close: nothing has been counted or hidden yet.
    if (panel) panel->SetActive(false);
}

bool SettingsPanel::isOpen() const { return panel && panel->activeSelf(); }
bool SettingsPanel::AnyOpen() { return open_ > 0; }

void SettingsPanel::LateUpdate() {
    if (!isOpen()) return;
    if (Input::GetKeyDown(KeyCode::Escape) || Input::GetGamepadButtonDown(1) || Input::GetGamepadButtonDown(6)) Close();
}

void SettingsPanel::OnDestroy() {
    // open_ outlives the scene, so a panel destroyed while open must take itself out, or AnyOpen
    // would stay true.
    if (counted_) --open_;
    counted_ = false;
}

void SettingsPanel::Open() {
    // A second Open has to stop here, since clearing hidden_ below would lose the controls that
    // Close must bring back.
    if (!panel || isOpen()) return;
    // What lies under the panel goes while it is open, so that no click reaches it.
    hidden_.clear();
    for (auto& go : hideWhileOpen)
        if (go && go->activeSelf()) {
            // Controls that were already off are not recorded, so Close doesn't switch them on.
            go->SetActive(false);
            hidden_.push_back(go);
        }
    panel->SetActive(true);
    if (!counted_) ++open_;
    counted_ = true;
    Show();
}

void SettingsPanel::Close() {
    if (!isOpen()) return;
    panel->SetActive(false);
    if (counted_) --open_;
    counted_ = false;
    for (auto& go : hidden_)
        if (go) go->SetActive(true);
    hidden_.clear();
}

void SettingsPanel::Lower(int row) { Step(row, -1); }
void SettingsPanel::Raise(int row) { Step(row, 1); }

void SettingsPanel::Step(int row, int direction) {
    UserSettings s = GameSettings::Current();
    switch (row) {
        case Master: s.masterVolume = Tenths(s.masterVolume, direction, 0, 1); break;
        case Music: s.musicVolume = Tenths(s.musicVolume, direction, 0, 1); break;
        case Effects: s.effectsVolume = Tenths(s.effectsVolume, direction, 0, 1); break;
        case FullScreen: s.fullScreen = !s.fullScreen; break;
        case Vsync: s.vsync = !s.vsync; break;
        case Shadows: s.shadows = !s.shadows; break;
        case ShadowQuality:
            // The clamp also keeps the value a valid index for the names in Show.
            s.shadowQuality = engine::ShadowQuality(std::clamp(int(s.shadowQuality) + direction, 0, 2));
            break;
        case ResolutionScale: s.resolutionScale = Tenths(s.resolutionScale, direction, 0.5f, 1); break;
        // Leaves before Change, so an unknown row alters nothing.
        default: Log::Warning("SettingsPanel: there is no row {}", row); return;
    }
    GameSettings::Change(s);
    Show();
}

void SettingsPanel::Show() {
    const UserSettings s = GameSettings::Current();
    // The order must follow Row, as values is indexed by the same numbers.
    const std::string texts[RowCount] = {Percent(s.masterVolume),
                                         Percent(s.musicVolume),
                                         Percent(s.effectsVolume),
                                         OnOff(s.fullScreen),
                                         OnOff(s.vsync),
                                         OnOff(s.shadows),
                                         EnumNames(s.shadowQuality)[size_t(s.shadowQuality)],
                                         Percent(s.resolutionScale)};
    // A list of values that is shorter or longer than the rows is fine; the surplus on either side
    // is ignored.
    for (size_t i = 0; i < values.size() && i < size_t(RowCount); ++i)
        if (values[i]) values[i]->text = texts[i];
}

ENGINE_COMPONENT(SettingsPanel) {
    type.Field("panel", &SettingsPanel::panel)
        .Field("values", &SettingsPanel::values)
        .Field("hideWhileOpen", &SettingsPanel::hideWhileOpen)
        .Method("Open", &SettingsPanel::Open)
        .Method("Close", &SettingsPanel::Close);
    PersistentCall::AddMethod(type, "Lower", &SettingsPanel::Lower);
    PersistentCall::AddMethod(type, "Raise", &SettingsPanel::Raise);
}
