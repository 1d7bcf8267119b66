#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

#include <string>

// A line of text in the middle of the play screen that fades out by itself.
class TextManager : public engine::Behaviour {
public:
    engine::Ref<engine::Text> textMessage;

    void ShowText(const std::string& text);
    void ShowText(const std::string& text, engine::Text* textContainer);
    engine::Routine ShowTextFading(engine::Ref<engine::Text> text, engine::Color textColor, float fadeDuration);
    void HungryMessage();

    void Start() override;
    void OnDestroy() override;
};
