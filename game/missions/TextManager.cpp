/*
 * Shows a message on a text object, fades it out and switches the object off again. Both ShowText
 * overloads and the hunger warning end in the ShowTextFading coroutine, which works frame by frame
 * on the text it was given. The hunger warning is driven by Control's SatietyHasChanged event,
 * subscribed in Start and dropped in OnDestroy.
 */
#include "game/missions/TextManager.h"

#include "engine/core/Log.h"
#include "game/player/Control.h"

using namespace engine;

void TextManager::Start() {
    if (Control::control) Control::control->SatietyHasChanged.Subscribe(this, &TextManager::HungryMessage);
    if (textMessage) textMessage->gameObject().SetActive(false);
}

void TextManager::OnDestroy() {
    if (Control::control) Control::control->SatietyHasChanged.Unsubscribe(this, &TextManager::HungryMessage);
}

void TextManager::ShowText(const std::string& text) { ShowText(text, textMessage.get()); }

void TextManager::ShowText(const std::string& text, Text* textContainer) {
    if (!textContainer) return;
    textContainer->text = text;
    StartCoroutine(ShowTextFading(textContainer, Color::white, 9));
}

void TextManager::HungryMessage() {
    int s = Control::Satiety();
    // Counting down from 20, this lets 20, 15, 10, 5 and 0 through; 17 is low enough but no
    // multiple of 5.
    if (s > 20 || s % 5 != 0) return;
    if (!textMessage) return;
    textMessage->text = "You need to eat";
    StartCoroutine(ShowTextFading(textMessage, Color::white, 5));
}

Routine TextManager::ShowTextFading(Ref<Text> text, Color textColor, float fadeDuration) {
    if (!text) co_return;
    text->gameObject().SetActive(true);
    text->color = textColor;
    const float currentFadeDuration = fadeDuration;
    // With 9 seconds, alpha stays at 1 until about 3.54 are left (3.54 - 9 / 3.54 is about 1) and
    // is 0 from 3 left (3 - 9 / 3).
    while (fadeDuration > 0) {
        co_await NextFrame();
        if (!text) co_return;
        text->gameObject().SetActive(true);
        fadeDuration -= Time::deltaTime();
        // Not a linear fade: opaque for most of the time, then a quick fade, then invisible.
        float alpha = fadeDuration - currentFadeDuration / fadeDuration;
        text->color = Color(textColor.r, textColor.g, textColor.b, Mathf::Clamp01(alpha));
    }
    // A last step below zero makes the formula large again (-0.01 + 5 / 0.01), so the object goes
    // off here without another wait.
    if (text) text->gameObject().SetActive(false);
}

ENGINE_COMPONENT(TextManager) {
    type.Field("textMessage", &TextManager::textMessage).Method("HungryMessage", &TextManager::HungryMessage);
}
