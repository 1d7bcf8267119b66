#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

#include <string>
#include <vector>

// The settings panel, opened from the main menu and from the pause panel: master, music and
// effects volume, full screen, vsync, shadows and their quality, and the resolution scale. Each
// row has a lower and a raise button; a change is applied at once and kept for the next start.
class SettingsPanel : public engine::Behaviour {
public:
    enum Row { Master, Music, Effects, FullScreen, Vsync, Shadows, ShadowQuality, ResolutionScale, RowCount };

    engine::Ref<engine::GameObject> panel;                       // shown while open
    std::vector<engine::Ref<engine::Text>> values;               // per row, the text of its value
    std::vector<engine::Ref<engine::GameObject>> hideWhileOpen;  // controls under the panel that must take no clicks

    void Open();
    void Close();
    bool isOpen() const;
    // Whether any settings panel is open: keys that pause and resume leave the game alone then.
    static bool AnyOpen();
    // The row's value one step down or up; a switch flips either way.
    void Lower(int row);
    void Raise(int row);

    void Awake() override;
    // Escape, or a gamepad's B or Start, closes an open panel; after the frame's Updates, so that
    // the key that closes it does nothing else.
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void Step(int row, int direction);
    void Show();
    std::vector<engine::Ref<engine::GameObject>> hidden_;
    bool counted_ = false;  // among the open ones
    static int open_;
};
