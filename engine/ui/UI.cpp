/*
 * Lays out canvas elements, sends the pointer to them and lists what to paint, with a separate
 * immediate-mode overlay beside them. Rectangles are worked out from anchors and parents at each
 * request, so a changed layout field needs no invalidation. Drawing and pointer tests share one
 * ordered walk, taken forwards to draw and backwards to hit, so what is painted last is hit first.
 * Each frame the overlay module paints the canvases and empties the overlay list, GUI calls refill
 * it, and the frame's end paints it.
 */
#include "engine/ui/UI.h"

#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <type_traits>

namespace engine {

void Rect::Fields(StructBuilder<Rect>& b) {
    b.Field("x", &Rect::x).Field("y", &Rect::y).Field("width", &Rect::width).Field("height", &Rect::height);
}

namespace {
// Entry i names the enumerator of value i, so these tables and the enums in the header must change
// together.
constexpr const char* kImageTypes[] = {"Simple", "Filled"};
constexpr const char* kFillMethods[] = {"Horizontal", "Vertical", "Radial360"};
}  // namespace
// The argument's value is unused; its type alone picks the overload.
std::span<const char* const> EnumNames(ImageType) { return kImageTypes; }
std::span<const char* const> EnumNames(FillMethod) { return kFillMethods; }

namespace {
Vec2 g_screen{1280, 720};
std::vector<GuiDrawItem> g_overlay;
int g_guiControl = 0;   // id of the next overlay button this pass
int g_hotControl = -1;  // the overlay button a press began on
}  // namespace

Vec2 UiKit::ScreenSize() { return g_screen; }
void UiKit::SetScreenSize(Vec2 pixels) {
    // A size below one pixel is ignored and the last good one stays, which keeps the logarithms
    // and divisions of the canvas scale finite.
    if (pixels.x >= 1 && pixels.y >= 1) g_screen = pixels;
}

// --- Canvas -------------------------------------------------------------------------------------

float Canvas::scaleFactor() const {
    // Without a usable reference size there is no ratio to take a logarithm of, so one unit is one
    // pixel.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    Vec2 s = UiKit::ScreenSize();
    // Blending logarithms makes doubling one side and halving the other cancel out at the middle
    // setting. On a 2560x720 screen with a 1280x720 reference, lw is 1 and lh is 0; a match of 0.5
    // gives 2^0.5, about 1.41.
    float lw = std::log2(s.x / referenceResolution.x), lh = std::log2(s.y / referenceResolution.y);
    float m = Mathf::Clamp01(matchWidthOrHeight);
    return std::exp2(lw + (lh - lw) * m);
}

Vec2 Canvas::size() const { return UiKit::ScreenSize() / scaleFactor(); }

namespace {
std::vector<Canvas*>& LiveCanvases() {
    // A local static is built on first use, so the list exists whenever the first canvas is
    // enabled.
    static std::vector<Canvas*> list;
    return list;
}
}  // namespace
const std::vector<Canvas*>& Canvas::live() { return LiveCanvases(); }
// The list keeps the order of enabling, which later decides between canvases of equal
// sortingOrder.
void Canvas::OnEnable() { LiveCanvases().push_back(this); }
void Canvas::OnDisable() { std::erase(LiveCanvases(), this); }

// --- what a component is to the interface ----------------------------------------------------------

namespace {
// The interface walks its elements and their ancestors several times a frame; a dynamic_cast
// there compares type names, which cost more than the layout itself. Each component type is
// looked at once, and its kinds kept by the address of its type entry.
enum UiKind : uint8_t { kRectKind = 1, kCanvasKind = 2, kGraphicKind = 4, kImageKind = 8, kTextKind = 16 };

template <class T>
constexpr uint8_t KindBit() {
    // The match is on the exact type asked for; any other T gets 0, and a search by kind then
    // finds nothing.
    if constexpr (std::is_same_v<T, RectTransform>) return kRectKind;
    if constexpr (std::is_same_v<T, Canvas>) return kCanvasKind;
    if constexpr (std::is_same_v<T, Graphic>) return kGraphicKind;
    if constexpr (std::is_same_v<T, Image>) return kImageKind;
    if constexpr (std::is_same_v<T, Text>) return kTextKind;
    return 0;
}

// Looks in the small table, then in the full list, and runs the casts only for a type met for the
// first time. c must not be null, since its type is read at once.
uint8_t KindsOf(Component* c) {
    struct Known {
        const TypeInfo* type = nullptr;
        uint8_t kinds = 0;
    };
    // Type entries are long-lived and few appear under canvases: a small table by address
    // nearly always holds the type, and a list holds every one seen.
    static Known recent[64];
    static std::vector<Known> known;
    const TypeInfo* type = &c->type();
    // The low four address bits are dropped and the next six pick one of 64 slots: 0x1230 becomes
    // 0x123, and its low six bits give slot 35. An unused slot holds a null type and so never
    // matches.
    Known& slot = recent[(reinterpret_cast<uintptr_t>(type) >> 4) & 63];
    if (slot.type == type) return slot.kinds;
    for (const Known& k : known)
        if (k.type == type) {
            // Two types sharing a slot push each other out; refilling it from the list avoids
            // repeating the casts.
            slot = k;
            return k.kinds;
        }
    // The bits follow inheritance, so an Image carries both the graphic and the image bit (4 | 8 =
    // 12), and a search for Graphic finds it too.
    uint8_t kinds =
        uint8_t((dynamic_cast<RectTransform*>(c) ? kRectKind : 0) | (dynamic_cast<Canvas*>(c) ? kCanvasKind : 0) |
                (dynamic_cast<Graphic*>(c) ? kGraphicKind : 0) | (dynamic_cast<Image*>(c) ? kImageKind : 0) |
                (dynamic_cast<Text*>(c) ? kTextKind : 0));
    known.push_back({type, kinds});
    slot = known.back();
    return kinds;
}

bool referenceLookup = false;

// As GameObject::GetComponent<T>, for the interface's own types.
template <class T>
T* Find(const GameObject& go) {
    if (referenceLookup) return go.GetComponent<T>();
    // The first match in component order wins. The static_cast is valid because the bit was set by
    // a successful dynamic_cast to the same T.
    for (auto& c : go.components())
        if (KindsOf(c.get()) & KindBit<T>()) return static_cast<T*>(c.get());
    return nullptr;
}

template <class T>
T* As(Component* c) {
    // This path accepts a null component, while the cached one below does not.
    if (referenceLookup) return dynamic_cast<T*>(c);
    return (KindsOf(c) & KindBit<T>()) ? static_cast<T*>(c) : nullptr;
}
}  // namespace

void UiKit::UseReferenceLookup(bool on) { referenceLookup = on; }

// --- RectTransform ------------------------------------------------------------------------------

Canvas* RectTransform::canvas() const {
    // The walk starts at the element's own object, so a canvas finds itself and a nested element
    // finds its nearest canvas.
    for (GameObject* g = &gameObject(); g; g = g->parent())
        if (auto* c = Find<Canvas>(*g)) return c;
    return nullptr;
}

// Climbs recursively until it meets a canvas, an object without a parent or a parent without a
// RectTransform, then places each level inside the one above.
Rect RectTransform::rect() const {
    Rect parent;
    GameObject* p = gameObject().parent();
    const bool isCanvas = Find<Canvas>(gameObject()) != nullptr;
    if (isCanvas || !p) {
        Canvas* c = canvas();
        Vec2 s = c ? c->size() : UiKit::ScreenSize();
        // A canvas fills the screen whatever its own fields say.
        if (isCanvas) return Rect(0, 0, s.x, s.y);
        parent = Rect(0, 0, s.x, s.y);
    } else if (auto* prt = Find<RectTransform>(*p)) {
        parent = prt->rect();
    } else {
        // A parent without a RectTransform has no rectangle to give, so the element is placed in
        // the whole canvas, or in the screen if there is none.
        Canvas* c = canvas();
        Vec2 s = c ? c->size() : UiKit::ScreenSize();
        parent = Rect(0, 0, s.x, s.y);
    }
    Vec2 pmin(parent.x, parent.y), psize(parent.width, parent.height);
    // Anchors are fractions of the parent. In a 1280x720 parent, both anchors at 0.5 give the
    // point (640, 360); a 100x100 sizeDelta with a centred pivot then puts the corner at (590,
    // 310). Anchors 0 to 1 with a sizeDelta of -20 stretch to 1260x700, a margin of 10 on each
    // side.
    Vec2 amin = pmin + psize * anchorMin, amax = pmin + psize * anchorMax;
    Vec2 size = (amax - amin) + sizeDelta;
    Vec2 pivotPos = amin + (amax - amin) * pivot + anchoredPosition;
    Vec2 lo = pivotPos - size * pivot;
    return Rect(lo.x, lo.y, size.x, size.y);
}

Rect RectTransform::screenRect() const {
    Canvas* c = canvas();
    float k = c ? c->scaleFactor() : 1;
    Rect r = rect();
    // Scales of this element and its ancestors up to the canvas grow it about its pivot.
    Vec2 scale(1, 1);
    for (const Transform* t = &transform(); t; t = t->parent()) {
        // Stops before the canvas's own scale is multiplied in; k already converts canvas units to
        // pixels.
        if (Find<Canvas>(t->gameObject())) break;
        scale *= Vec2(t->localScale());
    }
    // The pivot point stays put while the size grows. A width of 100 at x 590 with pivot 0.5 and
    // scale 2 becomes 200 at x 540; with k at 1.5 that is 300 pixels at x 810.
    Vec2 pivotPos(r.x + r.width * pivot.x, r.y + r.height * pivot.y);
    Vec2 size(r.width * scale.x, r.height * scale.y);
    Vec2 lo = pivotPos - size * pivot;
    return Rect(lo.x * k, lo.y * k, size.x * k, size.y * k);
}

void RectTransform::SetParent(Transform* parent, bool worldPositionStays) {
    // Measured before the move, because rect() reads whatever parent is set at the time of the
    // call.
    Rect before = rect();
    transform().SetParent(parent, worldPositionStays);
    if (!worldPositionStays) return;
    // Keep the rectangle: undo what the new parent's rectangle would change.
    Rect after = rect();
    anchoredPosition += Vec2(before.x - after.x, before.y - after.y);
    sizeDelta += Vec2(before.width - after.width, before.height - after.height);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    // The size is the anchor span plus sizeDelta, so adding the shortfall reaches the target
    // whatever the anchors are. With a span of 400 and a delta of -20 the width is 380; asking for
    // 300 adds -80, and 400 - 100 is 300. Any axis other than 0 means the height.
    Rect r = rect();
    if (axis == 0)
        sizeDelta.x += size - r.width;
    else
        sizeDelta.y += size - r.height;
}

// --- Image, Button --------------------------------------------------------------------------------

void Image::fillAmount(float v) { fillAmount_ = Mathf::Clamp01(v); }

void PersistentCall::Fields(StructBuilder<PersistentCall>& b) {
    b.Field("target", &PersistentCall::target)
        .Field("component", &PersistentCall::component)
        .Field("method", &PersistentCall::method)
        .Field("stringArgument", &PersistentCall::stringArgument)
        .Field("intArgument", &PersistentCall::intArgument);
}

namespace {
// Methods of one argument, by type and name; filled by static registration before main.
template <class Fn>
std::map<std::pair<std::type_index, std::string>, Fn>& ArgumentMethods() {
    // Each function type has its own table, built on first use so that registrations from other
    // source files find it ready in any start-up order.
    static std::map<std::pair<std::type_index, std::string>, Fn> table;
    return table;
}
template <class Fn>
const Fn* FindArgumentMethod(const Component& c, const std::string& name) {
    auto& table = ArgumentMethods<Fn>();
    // The type is part of the key, so a method registered for one type is not found under another,
    // even a derived one.
    auto it = table.find({c.type().typeIndex, name});
    // Map entries do not move when others are added, so the returned pointer stays good.
    return it == table.end() ? nullptr : &it->second;
}
}  // namespace

void PersistentCall::AddStringMethod(std::type_index type, std::string name, StringMethod fn) {
    // Registering the same type and name again replaces the earlier function.
    ArgumentMethods<StringMethod>()[{type, std::move(name)}] = std::move(fn);
}

void PersistentCall::AddIntMethod(std::type_index type, std::string name, IntMethod fn) {
    ArgumentMethods<IntMethod>()[{type, std::move(name)}] = std::move(fn);
}

// Finds the component by type name on the target, then picks the method table by which argument is
// set. Failures past a missing target are logged and end only this call, so a button's other
// handlers still run.
void PersistentCall::Invoke() const {
    GameObject* go = target.get();
    // A target that is unset or already destroyed is passed over without a warning.
    if (!go) return;
    Component* c = go->GetComponent(component);
    if (!c) {
        Log::Warning("click handler: '{}' has no {}", go->name(), component);
        return;
    }
    if (stringArgument && intArgument) {
        Log::Warning("click handler: {}.{} has both a text and a number argument; it is not called", component, method);
        return;
    }
    if (stringArgument) {
        auto* m = FindArgumentMethod<StringMethod>(*c, method);
        if (!m) return Log::Warning("click handler: {} has no method '{}' taking a text", component, method);
        return (*m)(*c, *stringArgument);
    }
    if (intArgument) {
        auto* m = FindArgumentMethod<IntMethod>(*c, method);
        if (!m) return Log::Warning("click handler: {} has no method '{}' taking a number", component, method);
        return (*m)(*c, *intArgument);
    }
    auto* m = c->type().FindMethod(method);
    if (!m) {
        // Tells a method that exists but wants an argument from a name that is unknown, so the
        // warning points at the right mistake in the scene data.
        if (FindArgumentMethod<StringMethod>(*c, method) || FindArgumentMethod<IntMethod>(*c, method))
            return Log::Warning("click handler: {}.{} takes an argument, and none is set", component, method);
        Log::Warning("click handler: {} has no method '{}'", component, method);
        return;
    }
    (*m)(*c);
}

void Button::Click() {
    // Copies: a handler may load a scene, destroy this button or change the list.
    auto calls = onClickCalls;
    // The loop below touches only the local copy and can finish after the button is gone; the Ref
    // turns empty then, which keeps onClick from being reached through a destroyed object.
    Ref<Button> self(this);
    for (auto& call : calls) call.Invoke();
    if (self) onClick.Invoke();
}

void Button::LateUpdate() {
    Image* img = targetGraphic ? targetGraphic.get() : GetComponent<Image>();
    if (!img) return;
    // Saved once, before the first swap, so a pressed or disabled sprite is never taken for the
    // normal one. From then on this method writes the image's sprite and colour every time, and
    // values set on the image from elsewhere do not last.
    if (!spriteSaved_) {
        normalSprite_ = img->sprite;
        spriteSaved_ = true;
    }
    // Disabled comes before pressed, so a button switched off while held shows as disabled at
    // once.
    if (!interactable) {
        img->color = disabledColor;
        img->sprite = disabledSprite.empty() ? normalSprite_ : disabledSprite;
    } else if (pressed_) {
        img->color = pressedColor;
        img->sprite = pressedSprite.empty() ? normalSprite_ : pressedSprite;
    } else {
        img->color = normalColor;
        img->sprite = normalSprite_;
    }
}

// --- EventSystem ------------------------------------------------------------------------------------

namespace {
Ref<EventSystem> g_current;

bool Drawable(const Graphic* g) { return g->isActiveAndEnabled(); }

// Canvases from the top down, and each canvas's graphics from the last drawn to the first.
std::vector<Canvas*> CanvasesBottomUp() {
    // Works on a copy, so filtering and sorting leave the live list and its enabling order alone.
    auto canvases = Canvas::live();
    std::erase_if(canvases, [](Canvas* c) {
        // A canvas under another canvas is drawn as part of it.
        GameObject* p = c->gameObject().parent();
        // A disabled canvas above counts too, so a canvas inside it does not become a root of its
        // own and stays hidden with it.
        for (; p; p = p->parent())
            if (Find<Canvas>(*p)) return true;
        return false;
    });
    // The sort is stable, so canvases of equal sortingOrder keep the order in which they were
    // enabled.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return canvases;
}

// A canvas nested in another is drawn as part of it, unless it is switched off: then what it
// holds is hidden.
void CollectGraphics(Transform& t, std::vector<Graphic*>& out, bool root = true) {
    GameObject& go = t.gameObject();
    // An inactive object ends the walk for its whole subtree, whereas a disabled graphic below
    // loses only itself and its children are still visited.
    if (!go.activeInHierarchy()) return;
    if (auto* nested = root ? nullptr : Find<Canvas>(go); nested && !nested->enabled()) return;
    for (auto& c : go.components())
        if (auto* g = As<Graphic>(c.get()); g && Drawable(g)) out.push_back(g);
    // Parents go in before children and earlier siblings before later ones, so later entries are
    // drawn over earlier ones.
    for (Transform* child : t.children()) CollectGraphics(*child, out, false);
}
}  // namespace

EventSystem* EventSystem::current() { return g_current.get(); }
void EventSystem::Awake() {
    // The first system to wake stays current; others are ignored until it is destroyed and another
    // one wakes.
    if (!g_current) g_current = this;
}
void EventSystem::OnDestroy() {
    if (g_current.get() == this) g_current.reset();
}

// Walks canvases and their graphics in reverse drawing order and stops at the first hit. Only the
// rectangle counts, edges included; a sprite's transparent parts still catch the pointer.
Graphic* EventSystem::RaycastTopmost(Vec2 p) {
    auto canvases = CanvasesBottomUp();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        std::vector<Graphic*> graphics;
        CollectGraphics((*it)->transform(), graphics);
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g) {
            // Such elements let the pointer through to what lies beneath; texts start out this
            // way.
            if (!(*g)->raycastTarget) continue;
            auto* rt = Find<RectTransform>((*g)->gameObject());
            if (rt && rt->screenRect().Contains(p)) return *g;
        }
    }
    return nullptr;
}

// A button that is enabled but not interactable ends the search with null, so a press on it does
// not reach a button further up. Button has no kind bit, hence GetComponent rather than Find.
Button* EventSystem::ButtonAt(Vec2 p) {
    Graphic* top = RaycastTopmost(p);
    if (!top) return nullptr;
    // The nearest button at or above the element takes the press; the topmost element blocks
    // whatever lies beneath it.
    for (GameObject* g = &top->gameObject(); g; g = g->parent())
        if (auto* b = g->GetComponent<Button>(); b && b->isActiveAndEnabled()) return b->interactable ? b : nullptr;
    return nullptr;
}

void EventSystem::Update() {
    // Only the current system acts, so a second one in the scene cannot deliver the same click
    // twice.
    if (g_current.get() != this) return;
    Vec2 p(Input::mousePosition());
    if (Input::GetMouseButtonDown(0)) {
        // Clears a press whose release was never seen, or that button would go on looking pressed.
        if (pressed_) pressed_->pressed_ = false;
        pressed_ = ButtonAt(p);
        if (pressed_) pressed_->pressed_ = true;
    }
    // Checked after the press in the same call, so a press and release within one frame still
    // click.
    if (Input::GetMouseButtonUp(0) && pressed_) {
        Ref<Button> b = pressed_;
        b->pressed_ = false;
        // Forgotten before Click runs, since a handler may destroy the button or load another
        // scene; b holds the reference for the comparison below.
        pressed_.reset();
        // A press becomes a click when it is released over the same button.
        if (ButtonAt(p) == b.get() && b->interactable) b->Click();
    }
}

ENGINE_COMPONENT(EventSystem) { type.ExecutionOrder(-1000); }

// --- drawing ----------------------------------------------------------------------------------------

std::vector<UiDrawItem> UiKit::BuildDrawList() {
    std::vector<UiDrawItem> out;
    for (Canvas* canvas : CanvasesBottomUp()) {
        std::vector<Graphic*> graphics;
        CollectGraphics(canvas->transform(), graphics);
        float k = canvas->scaleFactor();
        for (Graphic* g : graphics) {
            auto* rt = Find<RectTransform>(g->gameObject());
            // Without a RectTransform there is no rectangle to draw into.
            if (!rt) continue;
            UiDrawItem item;
            item.rect = rt->screenRect();
            item.color = g->color;
            if (auto* img = As<Image>(g)) {
                item.kind = UiDrawItem::Kind::Image;
                item.sprite = img->sprite;
                item.picture = img->picture;
                item.type = img->type;
                item.fillMethod = img->fillMethod;
                item.fillOrigin = img->fillOrigin;
                item.fillClockwise = img->fillClockwise;
                // Read through the getter, which clamps to 0..1, because scene data writes the
                // field directly.
                item.fillAmount = img->fillAmount();
            } else if (auto* txt = As<Text>(g)) {
                if (txt->text.empty()) continue;
                item.kind = UiDrawItem::Kind::Text;
                item.text = txt->text;
                item.font = txt->font;
                // The rectangle is already in pixels, so the font size must be scaled as well: 24
                // units at a factor of 1.5 are 36 pixels.
                item.fontSize = float(txt->fontSize) * k;
                item.alignment = txt->alignment;
                item.wrap = txt->wrap;
                item.lineSpacing = txt->lineSpacing;
            } else {
                // A plain Graphic has nothing to paint, though it can still catch the pointer.
                continue;
            }
            out.push_back(std::move(item));
        }
    }
    return out;
}

const std::vector<GuiDrawItem>& UiKit::OverlayDrawList() { return g_overlay; }

// --- the overlay ---------------------------------------------------------------------------------------

Color GUI::color = Color::white;

namespace {
// Starts each frame's overlay pass afresh; runs before OnGUI.
class OverlayModule final : public EngineModule {
public:
    OverlayModule() : EngineModule(ModuleOrder::Overlay) {}
    // Canvases draw over the 3D view; the GUI pass then starts afresh.
    void Render() override {
        UiKit::PaintCanvases();
        g_overlay.clear();
        // Button ids are handed out by call order, so counting must restart for a button to get
        // the same id in each frame.
        g_guiControl = 0;
        GUI::color = Color::white;
    }
    // After the GUI pass: its overlay goes on top. A release ends the press, whether or not a
    // button saw it.
    void EndFrame() override {
        UiKit::PaintOverlay();
        // Must come after the GUI pass: GUI::Button compares its id with g_hotControl on release,
        // and clearing it earlier would lose the click.
        if (Input::GetMouseButtonUp(0)) g_hotControl = -1;
    }
    void Reset() override {
        g_overlay.clear();
        // A press held across a reset must not click whichever new button happens to get the same
        // id.
        g_hotControl = -1;
        GUI::color = Color::white;
    }
};
OverlayModule g_overlayModule;

Vec2 PointerTopLeft() {
    Vec3 m = Input::mousePosition();
    // Mouse positions count from the bottom and overlay rectangles from the top: y 700 on a 720
    // pixel screen becomes 20.
    return {m.x, UiKit::ScreenSize().y - m.y};
}
}  // namespace

void EnsureOverlayModule() { World::AddModule(&g_overlayModule); }

void GUI::DrawTexture(Rect r, const std::string& texture) {
    // The tint is copied now, so a later change of GUI::color affects only what is drawn after it.
    g_overlay.push_back({GuiDrawItem::Kind::Texture, r, color, texture, {}, false});
}
void GUI::Label(Rect r, const std::string& text) {
    g_overlay.push_back({GuiDrawItem::Kind::Label, r, color, {}, text, false});
}
void GUI::Box(Rect r, const std::string& text) {
    g_overlay.push_back({GuiDrawItem::Kind::Box, r, color, {}, text, false});
}
bool GUI::Button(Rect r, const std::string& text) {
    // The id is the button's place in the call order, the third button getting 2. Between press
    // and release the same buttons must be called in the same order, or the press passes to
    // another one.
    int id = g_guiControl++;
    Vec2 p = PointerTopLeft();
    bool inside = r.Contains(p);
    bool clicked = false;
    if (Input::GetMouseButtonDown(0) && inside) g_hotControl = id;
    if (Input::GetMouseButtonUp(0) && g_hotControl == id) {
        // A release outside still uses up the press but reports no click.
        clicked = inside;
        g_hotControl = -1;
    }
    // Read after the release is handled, so the button is already drawn as up in the frame it is
    // clicked.
    g_overlay.push_back({GuiDrawItem::Kind::Button, r, color, {}, text, g_hotControl == id});
    return clicked;
}

ENGINE_COMPONENT(Canvas) {
    // Registering the type also adds the module that paints canvases, and the overlay's painting
    // comes with it.
    EnsureOverlayModule();
    type.Field("sortingOrder", &Canvas::sortingOrder)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}
ENGINE_COMPONENT(RectTransform) {
    type.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}
// The constructor turns raycastTarget off for texts; the key here lets a scene turn it on again.
ENGINE_COMPONENT(Text) {
    type.Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("color", &Text::color)
        .Field("alignment", &Text::alignment)
        .Field("wrap", &Text::wrap)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("raycastTarget", &Text::raycastTarget);
}
ENGINE_COMPONENT(Image) {
    // "type" names the component in scene data, so the image type goes by another key.
    type.Field("sprite", &Image::sprite)
        .Field("color", &Image::color)
        .Field("imageType", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("fillAmount", &Image::fillAmount_)
        .Field("raycastTarget", &Image::raycastTarget);
}
// The key "onClick" fills onClickCalls; the event named onClick takes handlers from code only.
ENGINE_COMPONENT(Button) {
    type.Field("interactable", &Button::interactable)
        .Field("targetGraphic", &Button::targetGraphic)
        .Field("normalColor", &Button::normalColor)
        .Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor)
        .Field("pressedSprite", &Button::pressedSprite)
        .Field("disabledSprite", &Button::disabledSprite)
        .Field("onClick", &Button::onClickCalls);
}

}  // namespace engine
