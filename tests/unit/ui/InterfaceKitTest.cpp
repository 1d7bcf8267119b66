// The interface kit through the frame loop: layout at two screen sizes, clicks, draw order and the
// overlay's buttons.
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace testing_support;

namespace {

class ScriptInput : public InputSource {
public:
    std::vector<std::pair<int, InputEvent>> events;
    void Poll(int frame, std::vector<InputEvent>& out) override {
        for (auto& [f, e] : events)
            if (f == frame) out.push_back(e);
    }
    void Tap(int frame, Vec2 down, Vec2 up, int upFrame = -1) {
        events.push_back({frame, {InputEvent::Kind::MouseDown, 0, down}});
        events.push_back({upFrame < 0 ? frame + 2 : upFrame, {InputEvent::Kind::MouseUp, 0, up}});
    }
};

class InterfaceKit : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UiKit::SetScreenSize({1280, 720});
        auto src = std::make_unique<ScriptInput>();
        input_ = src.get();
        Input::SetSource(std::move(src));
        World::AddModule(&InputModule::Instance());
    }
    void TearDown() override {
        Input::SetSource(nullptr);
        UiKit::SetScreenSize({1280, 720});
        RuntimeTest::TearDown();
    }
    ScriptInput* input_ = nullptr;
};

const char* kMenu = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 1},
                                    {"type": "RectTransform"}],
   "children": [
     {"name": "Corner", "components": [
        {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
         "anchoredPosition": [-10, -10], "sizeDelta": [200, 100]},
        {"type": "Image", "color": [1, 0, 0, 1]},
        {"type": "Button", "onClick": [{"target": {"ref": "Counter"}, "component": "Probe", "method": "Ping"}]}]},
     {"name": "Bar", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
         "anchoredPosition": [0, 0], "sizeDelta": [-40, 50]},
        {"type": "Image", "imageType": "Filled", "fillAmount": 0.5}]},
     {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Привет’s", "alignment": "MiddleCenter"}]}
   ]},
  {"name": "Counter", "components": [{"type": "Probe", "label": "counter"}]}
]})";

TEST_F(InterfaceKit, AnchorsHoldTheLayoutAtAnyScreenSize) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("menu.json", kMenu).string())) << testing::PrintToString(log_.Texts());
    auto* corner = World::Find("Canvas/Corner")->GetComponent<RectTransform>();
    auto* bar = World::Find("Canvas/Bar")->GetComponent<RectTransform>();
    struct Case {
        Vec2 screen;
        Rect corner, bar;
    } cases[] = {
        {{1280, 720}, {1070, 610, 200, 100}, {20, 0, 1240, 50}},
        // Matched on height: twice the height is twice the scale, and the corner keeps to the corner.
        {{1920, 1440}, {1920 - 20 - 400, 1440 - 20 - 200, 400, 200}, {40, 0, 1920 - 80, 100}},
    };
    for (auto& c : cases) {
        UiKit::SetScreenSize(c.screen);
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        EXPECT_EQ(corner->screenRect(), c.corner);
        EXPECT_EQ(bar->screenRect(), c.bar);
    }
}

TEST_F(InterfaceKit, ClickGoesToTheTopmostElementAndNeedsTheReleaseOverIt) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("menu.json", kMenu).string()));
    // A second button on top of the first: it takes the click.
    GameObject* cover = World::CreateObject("Cover", &World::Find("Canvas")->transform());
    auto* rt = cover->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = Vec2(1, 1);
    rt->anchoredPosition = Vec2(-10, -10);
    rt->sizeDelta = Vec2(100, 100);
    cover->AddComponent<Image>();
    auto* top = cover->AddComponent<Button>();
    int topClicks = 0;
    top->onClick.Subscribe([&] { ++topClicks; });

    input_->Tap(2, {1250, 690}, {1250, 690});  // on both: the cover is on top
    input_->Tap(6, {1100, 650}, {1100, 650});  // only the first button
    input_->Tap(10, {1100, 650}, {600, 300});  // released elsewhere: no click
    RunFrames(14);
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "counter:Ping"), 1);

    // Not interactable: it takes no click, and still covers the button beneath it.
    top->interactable = false;
    input_->Tap(16, {1250, 690}, {1250, 690});
    // Moved below its sibling in the drawing order: the first button is on top there now.
    input_->Tap(20, {1100, 650}, {1100, 650});
    RunFrames(4);
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "counter:Ping"), 1);
    cover->transform().SetAsFirstSibling();
    top->interactable = true;
    input_->Tap(24, {1250, 690}, {1250, 690});
    RunFrames(8);
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "counter:Ping"), 3);
}

TEST_F(InterfaceKit, NoDispatcherNoInterfaceInput) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("menu.json", kMenu).string()));
    World::Destroy(World::Find("EventSystem"));
    input_->Tap(3, {1100, 650}, {1100, 650});
    RunFrames(6);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "counter:Ping"), 0);
}

// Types built on the kit's own are what they derive from, and a rect transform added later is found.
class BadgeImage : public Image {};
class HudCanvas : public Canvas {};

TEST_F(InterfaceKit, DerivedElementsDrawAsWhatTheyAre) {
    GameObject* hud = World::CreateObject("Hud");
    hud->AddComponent<HudCanvas>()->referenceResolution = {640, 360};  // two screen pixels a unit
    hud->AddComponent<RectTransform>();
    GameObject* badge = World::CreateObject("Badge", &hud->transform());
    badge->AddComponent<BadgeImage>()->color = Color::red;
    EXPECT_TRUE(UiKit::BuildDrawList().empty());  // nothing to lay it out by yet
    badge->AddComponent<RectTransform>()->sizeDelta = {10, 20};
    auto list = UiKit::BuildDrawList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, UiDrawItem::Kind::Image);
    EXPECT_EQ(list[0].color, Color::red);
    EXPECT_EQ(list[0].rect, Rect(630, 340, 20, 40));
}

TEST_F(InterfaceKit, DrawListFollowsCanvasOrderAndSiblingOrder) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("menu.json", kMenu).string()));
    auto list = UiKit::BuildDrawList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].fillAmount, 0.5f);
    EXPECT_EQ(list[2].text, "Привет’s");
    EXPECT_EQ(list[2].alignment, TextAnchor::MiddleCenter);
    World::Find("Canvas/Label")->transform().SetSiblingIndex(0);
    EXPECT_EQ(UiKit::BuildDrawList()[0].text, "Привет’s");
    // A second canvas with a higher sorting order draws over the first.
    GameObject* overlay = World::CreateObject("Overlay");
    overlay->AddComponent<Canvas>()->sortingOrder = 5;
    overlay->AddComponent<RectTransform>();
    GameObject* t = World::CreateObject("T", &overlay->transform());
    t->AddComponent<RectTransform>();
    t->AddComponent<Text>()->text = "on top";
    EXPECT_EQ(UiKit::BuildDrawList().back().text, "on top");
    overlay->GetComponent<Canvas>()->sortingOrder = -5;
    EXPECT_EQ(UiKit::BuildDrawList().front().text, "on top");
    World::Find("Canvas/Bar")->GetComponent<Image>()->fillAmount(3);
    EXPECT_EQ(World::Find("Canvas/Bar")->GetComponent<Image>()->fillAmount(), 1.0f);
}

TEST_F(InterfaceKit, ReparentingKeepsOrResetsTheScreenPlacement) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("menu.json", kMenu).string()));
    auto* corner = World::Find("Canvas/Corner")->GetComponent<RectTransform>();
    Transform* bar = &World::Find("Canvas/Bar")->transform();
    Rect before = corner->screenRect();
    corner->SetParent(bar, true);
    EXPECT_EQ(corner->screenRect(), before);
    EXPECT_EQ(corner->transform().parent(), bar);
    corner->SetParent(&World::Find("Canvas")->transform(), false);
    // Its anchored numbers now apply inside the canvas again, whatever they became under the bar.
    EXPECT_NE(corner->screenRect(), before);
}

struct OverlayUser : Behaviour {
    int clicks = 0;
    void OnGUI() override {
        GUI::color = Color(1, 1, 1, 0.5f);
        GUI::DrawTexture(Rect(0, 0, 50, 50), "ring");
        if (GUI::Button(Rect(100, 100, 200, 50), "Go")) ++clicks;
    }
};

TEST_F(InterfaceKit, OverlayButtonClicksOnReleaseInsideAndDrawsEachFrame) {
    auto* u = GameObject::Create("O")->AddComponent<OverlayUser>();
    // Overlay rectangles count from the top left; the pointer from the bottom left.
    input_->Tap(2, {150, 720 - 120}, {160, 720 - 110});
    input_->Tap(6, {150, 720 - 120}, {500, 500});
    input_->Tap(10, {500, 500}, {150, 720 - 120});
    RunFrames(14);
    EXPECT_EQ(u->clicks, 1);
    const auto& list = UiKit::OverlayDrawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].texture, "ring");
    EXPECT_EQ(list[0].color.a, 0.5f);
    EXPECT_EQ(list[1].text, "Go");
}

}  // namespace
