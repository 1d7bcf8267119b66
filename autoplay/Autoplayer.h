// The demo player behind `--autoplay`: it reads the world (menus, the brumblet, its vitals,
// targets, pick-ups, food, cars, the navigation mesh, the shop, the ad on screen) and acts only
// through input events, the keys and pointer clicks on the on-screen buttons, that a person at
// the controls would make.
//
// Its rules beyond the mission itself:
// - hurt (health under 40 % of its maximum): the nearest health pack first;
// - hungry (satiety under 30 %): the nearest food, before a health pack when under 10 %;
// - a mission needs upgrades when it is a fight with a boss or when an attempt at it was lost:
//   on the card before that attempt (the win card's Next, the lose card's Try again) it opens
//   the shop and buys, while its gold pays, the cheaper of health and energy (health on a tie),
//   or satiety after a loss to hunger; bought there, the maxima fill the next level;
// - a rewarded ad helps when the gold is short of that upgrade by no more than the ad pays:
//   it presses Earn, waits for the ad's close button, closes it, and buys with the reward;
// - any full-screen ad on screen is closed with its close button as soon as it shows one.
#pragma once

#include "engine/app/App.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace autoplay {

// What a mission asks for, as a player reads its briefing.
enum class Deed { None, Coin, Prop, Person, Man, Rocket, Pickup };
struct MissionPlan {
    Deed deed = Deed::None;
    int kind = 0;  // ItemType of the prop, person, man or pick-up
};
MissionPlan PlanFor(int mission);

class Autoplayer final : public engine::Autopilot {
public:
    // mission > 0: play that mission in the scene the run starts in; otherwise start at the menu
    // and play the missions in order. `person` is the window's input (null headless).
    Autoplayer(int mission, bool headless, std::unique_ptr<engine::InputSource> person);
    ~Autoplayer() override;

    void Poll(int frame, std::vector<engine::InputEvent>& out) override;
    bool touchScreen() const override { return person_ && handedBack_ ? person_->touchScreen() : false; }
    bool finished() const override { return finished_; }
    void End() override;

    bool handedBack() const { return handedBack_; }

private:
    enum class Key { W, A, S, D, Count };
    struct Attempt {
        int mission = 0;
        double start = 0;
        bool reported = false;
    };

    enum class Vital { None, Health, Energy, Hunger };

    void Think(int frame);
    // True while a full-screen ad covers the game: it is closed as soon as it can be.
    bool OnAd(int frame);
    void OnMenu(int frame);
    void OnLevel(int frame);
    void Play(int frame);
    void Report(const char* result);
    // A press and release of the pointer on a button's centre; false when it is not there.
    bool Click(int frame, const std::string& path);
    void ClickAt(int frame, engine::Vec2 at);
    // The next step of a visit to the shop before an attempt at `mission`; false once it is over.
    bool Shop(int frame, int mission);
    bool WantsUpgrades(int mission) const;
    Vital WantedUpgrade(int mission) const;
    void NewCard();
    void Hold(bool w, bool a, bool s, bool d);
    void Press(engine::KeyCode key, int frame);
    void ReleaseAll();

    // Steering towards a point, along the navigation mesh; true once within `near`.
    bool GoTo(engine::Vec3 target, float near, int frame);
    engine::GameObject* ChooseTarget(const MissionPlan& plan);
    engine::GameObject* Nearest(const std::vector<engine::GameObject*>& candidates);
    engine::GameObject* HealthPack();
    engine::GameObject* Food();
    // A car or a train that the brumblet would meet in the next moment, walking along `heading`.
    bool DangerAhead(engine::Vec3 heading);
    // In the free regime: kicks back at a man or dog that is after the brumblet and within reach,
    // while health and energy allow; false when there is none to fight.
    bool FightBack(int frame);

    int mission_;
    bool headless_;
    std::unique_ptr<engine::InputSource> person_;
    bool handedBack_ = false;
    bool finished_ = false;
    bool ended_ = false;
    bool lookedAway_ = false;  // the window lost focus: the pause that made is undone on return

    std::vector<engine::InputEvent> pending_;           // this frame's events
    std::multimap<int, engine::InputEvent> scheduled_;  // later frames' events
    bool held_[int(Key::Count)] = {};
    int busyUntil_ = 0;  // a click in progress: no new decision before this frame

    engine::Ref<engine::GameObject> level_;  // the level scene being played
    Attempt attempt_;
    int nextMission_ = 1;  // in the chain: the mission to choose from the menu
    int settledAt_ = 0;    // the frame the level was first seen, so that the brumblet lands first

    // Movement.
    engine::Ref<engine::GameObject> target_;
    std::vector<engine::Vec3> path_;
    engine::Vec3 pathGoal_{0, 0, 0};
    int pathFrame_ = -1000;
    engine::Vec3 lastPos_{0, 0, 0};
    int lastProgressFrame_ = 0;
    int escapeUntil_ = 0;
    int escapeTurn_ = 1;
    std::map<const engine::GameObject*, int> stuckOn_;
    std::map<const engine::GameObject*, int> ignoredUntil_;
    // Where each car was when last seen, and when: how it moves, as a person watching it judges.
    struct Seen {
        engine::Vec3 at;
        float time;
        engine::Vec3 velocity;
    };
    std::map<const engine::GameObject*, Seen> cars_;
    int lastStrike_ = -1000;
    // The one being fought back, his health, and the last frame a kick took some of it.
    engine::Ref<engine::GameObject> fightFoe_;
    int fightHealth_ = 0;
    int fightFrame_ = 0;
    int lastFire_ = -1000;

    // Shopping and ads.
    std::map<int, int> losses_;  // lost attempts by mission
    std::set<int> lostToHunger_;
    bool shopDone_ = false;       // this card's visit to the shop is over
    bool shopOpened_ = false;     // the shop's button was pressed on this card
    int shopAds_ = 0;             // rewarded ads asked for on this visit
    Vital buying_ = Vital::None;  // a buy button pressed, and the maximum it was pressed at
    int buyingFrom_ = 0;
    int earnWaitUntil_ = 0;  // how long to wait for a rewarded ad to be ready
    int goldBeforeAd_ = -1;  // the gold when Earn was pressed, until the reward comes
    int adGivenUpAt_ = 0;    // when to stop waiting for that reward
    int adClickAt_ = 0;      // the next frame a close of the ad on screen may be tried
};

// Registers the autoplayer with the runner; the executable calls it before Main.
void Install();

}  // namespace autoplay
