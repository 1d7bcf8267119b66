// The interface kit: canvases of rect-transformed texts, images and buttons, an event dispatcher
// that clicks the topmost element under the pointer, and the immediate-mode overlay (GUI).
//
// Canvas units are pixels of the canvas's reference resolution, origin at the bottom left; the
// canvas scales them to the screen. The overlay's rectangles are screen pixels from the top left.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/TextAnchor.h"
#include "engine/net/Picture.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Rect() = default;
    Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
    static void Fields(StructBuilder<Rect>& b);
};

// --- canvases and layout ----------------------------------------------------------------------

// The root of an interface: screen-space, drawn over the 3D view in sorting order.
class Canvas : public Behaviour {
public:
    int sortingOrder = 0;
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;  // 0 scales with the width, 1 with the height
    float scaleFactor() const;        // screen pixels per canvas unit
    Vec2 size() const;                // the canvas's size in canvas units
    // The canvases taking part in the frame, kept as they come and go so that drawing and
    // pointer tests never search the scene.
    static const std::vector<Canvas*>& live();
    void OnEnable() override;
    void OnDisable() override;
};

// Placement of an interface element inside its parent's rectangle.
class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    // The element's rectangle in canvas units (bottom-left origin), scale not applied.
    Rect rect() const;
    // The rectangle on the screen in pixels (bottom-left origin), with the local scale applied.
    Rect screenRect() const;
    Canvas* canvas() const;
    // Moves under a new parent; when the screen placement stays, position and size are adjusted.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    void SetSizeWithCurrentAnchors(int axis, float size);
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
// Names scene data may use for these.
std::span<const char* const> EnumNames(ImageType);
std::span<const char* const> EnumNames(FillMethod);

// A drawn element; raycastTarget decides whether it catches the pointer.
class Graphic : public Behaviour {
public:
    Color color = Color::white;
    bool raycastTarget = true;
};

class Text : public Graphic {
public:
    std::string text;
    std::string font = "DejaVuSans";
    int fontSize = 24;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;  // wrap words at the rectangle's width; otherwise lines run over
    float lineSpacing = 1;
    Text() { raycastTarget = false; }
};

class Image : public Graphic {
public:
    std::string sprite;  // a picture in data/textures, by name; empty for a plain colour
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;  // horizontal: 0 left, 1 right; radial: 0 bottom, 1 right, 2 top, 3 left
    bool fillClockwise = true;
    float fillAmount() const { return Mathf::Clamp01(fillAmount_); }
    void fillAmount(float v);  // clamped to 0..1
    // A picture made at run time (a downloaded banner), drawn instead of `sprite`.
    std::shared_ptr<const Picture> picture;
    float fillAmount_ = 1;
};

// A method of a component, bound in scene data: a button's persistent click handler. With an
// argument set ("stringArgument": "town" or "intArgument": 7) it calls a method of one
// text or one whole number, registered beside the type's fields:
//   engine::PersistentCall::AddMethod(type, "OnSceneChonsen", &MenuController::OnSceneChonsen);
struct PersistentCall {
    Ref<GameObject> target;
    std::string component;  // type name of the component on the target
    std::string method;     // a method registered by that type
    std::optional<std::string> stringArgument;
    std::optional<int> intArgument;
    static void Fields(StructBuilder<PersistentCall>& b);
    void Invoke() const;

    using StringMethod = std::function<void(Component&, const std::string&)>;
    using IntMethod = std::function<void(Component&, int)>;
    template <class T, class C>
    static void AddMethod(TypeBuilder<T>&, std::string name, void (C::*fn)(const std::string&)) {
        static_assert(std::is_base_of_v<C, T>);
        AddStringMethod(typeid(T), std::move(name),
                        [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); });
    }
    template <class T, class C>
    static void AddMethod(TypeBuilder<T>&, std::string name, void (C::*fn)(int)) {
        static_assert(std::is_base_of_v<C, T>);
        AddIntMethod(typeid(T), std::move(name), [fn](Component& c, int a) { (static_cast<T&>(c).*fn)(a); });
    }
    static void AddStringMethod(std::type_index type, std::string name, StringMethod fn);
    static void AddIntMethod(std::type_index type, std::string name, IntMethod fn);
};

class Button : public Behaviour {
public:
    bool interactable = true;
    Ref<Image> targetGraphic;  // tinted by the state colours; the image on this object if unset
    Color normalColor = Color::white;
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    std::string pressedSprite, disabledSprite;  // sprite swaps, when set
    std::vector<PersistentCall> onClickCalls;   // handlers bound in scene data
    Event<> onClick;                            // handlers added from code

    bool pressed() const { return pressed_; }
    void Click();  // what a click does: the scene's handlers, then those added from code
    void LateUpdate() override;

private:
    friend class EventSystem;
    bool pressed_ = false;
    std::string normalSprite_;
    bool spriteSaved_ = false;
};

// Sends the primary pointer's presses and clicks to the interface. A scene without one gets no
// interface input.
class EventSystem : public Behaviour {
public:
    static EventSystem* current();
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    // The topmost element that catches the pointer at a screen point (pixels, bottom left), or null.
    static Graphic* RaycastTopmost(Vec2 screenPoint);
    // The button that would take a press at a screen point, or null.
    static Button* ButtonAt(Vec2 screenPoint);

private:
    Ref<Button> pressed_;
};

// --- what is drawn ----------------------------------------------------------------------------

// One element to draw, in order; rectangles in screen pixels with the origin at the bottom left.
struct UiDrawItem {
    enum class Kind { Image, Text } kind = Kind::Image;
    Rect rect;
    Color color;
    std::string sprite;
    std::shared_ptr<const Picture> picture;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;
    std::string text, font;
    float fontSize = 0;  // in screen pixels
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;
};

// One overlay element; rectangles in screen pixels with the origin at the top left.
struct GuiDrawItem {
    enum class Kind { Texture, Label, Box, Button } kind = Kind::Texture;
    Rect rect;
    Color color;
    std::string texture;
    std::string text;
    bool pressed = false;
};

namespace UiKit {
// Every canvas's elements, in drawing order (canvases by sorting order, then hierarchy order).
std::vector<UiDrawItem> BuildDrawList();
// The overlay drawn in this frame's GUI pass.
const std::vector<GuiDrawItem>& OverlayDrawList();
// The screen size the kit lays out for (the renderer keeps it current).
Vec2 ScreenSize();
void SetScreenSize(Vec2 pixels);
// Hands the canvases and then the overlay to the 2D drawing of the renderer.
void PaintCanvases();
void PaintOverlay();
// Finds elements as the kit once did, a dynamic_cast for every component looked at: the
// baseline of the headless frame benchmark, nothing else.
void UseReferenceLookup(bool on);
}  // namespace UiKit

// The immediate-mode overlay, for OnGUI: rectangles in screen pixels from the top left.
class GUI {
public:
    static Color color;  // tints everything drawn after it is set
    static void DrawTexture(Rect r, const std::string& texture);
    static void Label(Rect r, const std::string& text);
    static void Box(Rect r, const std::string& text = {});
    // True in the frame a press that began inside the rectangle is released inside it.
    static bool Button(Rect r, const std::string& text);
};

}  // namespace engine
