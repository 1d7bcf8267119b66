#include "autoplay/Autoplayer.h"

#include "engine/ads/Ads.h"
#include "engine/app/HouseAd.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "engine/ui/UI.h"
#include "game/missions/ItemType.h"
#include "game/npc/ManAI.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/player/ActivateDizzy.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/player/ObjectPhysics.h"
#include "game/progression/UpgradeBox.h"
#include "game/services/PlayerData.h"
#include "game/world/AddScores.h"
#include "game/world/ItemInfo.h"

#include <cmath>
#include <cstdio>
#include <limits>

using namespace engine;

namespace autoplay {

namespace {

constexpr float kPi = 3.14159265f;

// Distance on the ground plane. Height is left out so that a target's raised or sunken position
// does not keep the brumblet from counting as near it.
float Flat(Vec3 a, Vec3 b) {
    Vec3 d = b - a;
    d.y = 0;
    return glm::length(d);
}

// Degrees from the brumblet's facing to the direction `to`; positive lies to the left.
float Bearing(Vec3 forward, Vec3 to) {
    // The cross and dot products on the ground plane give a signed angle. Facing (0,0,1) with `to`
    // at (-1,0,0), the cross term is 1 and the dot is 0, so the result is +90, a left turn.
    // Neither vector needs unit length, since atan2 uses their ratio.
    return std::atan2(forward.x * to.z - forward.z * to.x, forward.x * to.x + forward.z * to.z) * 180.0f / kPi;
}

InputEvent KeyEvent(bool down, KeyCode key) {
    InputEvent e;
    e.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    e.key = key;
    return e;
}

InputEvent MouseEvent(InputEvent::Kind kind, Vec2 at) {
    InputEvent e;
    e.kind = kind;
    e.id = 0;
    e.position = at;
    return e;
}

// A person's hand on a control: a press, a key, a finger, a stick pushed well off centre.
bool Touches(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::TouchDown:
            case InputEvent::Kind::MouseDown:
            case InputEvent::Kind::KeyDown: return true;
            case InputEvent::Kind::Axis:
                // A stick resting slightly off centre must not end the demo, so up to 0.3 either
                // way is ignored; -0.5 counts because the sign is dropped.
                if (std::fabs(e.value) > 0.3f) return true;
                break;
            case InputEvent::Kind::Button:
                if (e.value > 0.5f) return true;
                break;
            // Pointer moves and releases land here, so a mouse sliding over the window does not
            // take the controls.
            default: break;
        }
    }
    return false;
}

// Same order as Autoplayer::Key and as the arguments of Hold, which indexes all three by one
// number. Change them together.
constexpr KeyCode kKeys[] = {KeyCode::W, KeyCode::A, KeyCode::S, KeyCode::D};

// Water drowns the brumblet: its volumes, flat, widened by a margin.
bool InWater(Vec3 p, float margin) {
    for (GameObject* go : World::FindGameObjectsWithTag("Water")) {
        auto* box = go->GetComponent<BoxCollider>();
        if (!box) continue;
        const Vec3 c = go->transform().position() + box->center;
        // The box is treated as aligned with the world axes, and height is ignored. A volume 10
        // wide at scale 1 has a half width of 5, so with a margin of 0.8 a point up to 5.8 from
        // its centre counts as wet.
        const Vec3 half = box->size * go->transform().lossyScale() * 0.5f;
        if (std::fabs(p.x - c.x) < half.x + margin && std::fabs(p.z - c.z) < half.z + margin) return true;
    }
    return false;
}

// `v` turned about the vertical by `degrees`, positive to the left as Bearing counts.
Vec3 Turned(Vec3 v, float degrees) {
    const float a = degrees * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
    // Uses the same sign as Bearing: (0,0,1) turned by 90 gives (-1,0,0), which Bearing reads back
    // as +90. The height is dropped, so the result is a ground direction.
    return {v.x * c - v.z * s, 0, v.x * s + v.z * c};
}

}  // namespace

// Looks the mission up in a table indexed by its number. Row 0 is a placeholder that keeps row n
// at mission n, so a new mission needs its row in the right position, not merely somewhere in the
// list.
MissionPlan PlanFor(int mission) {
    using T = ItemType;
    struct Row {
        Deed deed;
        ItemType kind;
    };
    // What each briefing asks, by mission number.
    static const Row rows[31] = {
        {Deed::None, T::Default},    {Deed::Coin, T::Coin},          {Deed::Person, T::Cat},
        {Deed::Pickup, T::Mushroom}, {Deed::Prop, T::Lamp},          {Deed::Person, T::Geek},
        {Deed::Coin, T::Coin},       {Deed::Rocket, T::BazookaKill}, {Deed::Person, T::Hippy},
        {Deed::Prop, T::Nadgrob},    {Deed::Man, T::Zombi},          {Deed::Prop, T::Bin},
        {Deed::Person, T::Emo},      {Deed::Pickup, T::Mushroom},    {Deed::Person, T::Geek},
        {Deed::Prop, T::Hudrant},    {Deed::Coin, T::Coin},          {Deed::Rocket, T::BazookaFire},
        {Deed::Person, T::Old},      {Deed::Prop, T::Klumba},        {Deed::Man, T::Kingkong},
        {Deed::Prop, T::Zontik},     {Deed::Person, T::Worker},      {Deed::Person, T::Mankik},
        {Deed::Pickup, T::Mushroom}, {Deed::Person, T::Pozarn},      {Deed::Coin, T::Coin},
        {Deed::Person, T::Mankik},   {Deed::Man, T::Bicers},         {Deed::Prop, T::Svetofor},
        {Deed::Man, T::Godzila},
    };
    // Outside 1 to 30 the plan is Deed::None, for which ChooseTarget finds nothing and the
    // brumblet stands still unless it needs food or health.
    if (mission < 1 || mission > 30) return {};
    return {rows[mission].deed, int(rows[mission].kind)};
}

Autoplayer::Autoplayer(int mission, bool headless, std::unique_ptr<InputSource> person)
    : mission_(mission), headless_(headless), person_(std::move(person)) {
    // Should the menu come up, OnMenu then chooses the requested mission; otherwise the chain
    // starts at mission 1.
    if (mission_ > 0) nextMission_ = mission_;
}

Autoplayer::~Autoplayer() = default;

void Autoplayer::Poll(int frame, std::vector<InputEvent>& out) {
    if (person_) {
        std::vector<InputEvent> theirs;
        person_->Poll(frame, theirs);
        // The window's own news (focus, minimising) is no hand on the controls: it always goes on,
        // so that the demo pauses and falls silent as the game does.
        if (!handedBack_)
            for (const InputEvent& e : theirs)
                if (e.kind == InputEvent::Kind::Focus) out.push_back(e);
        if (!handedBack_ && Touches(theirs)) {
            // The person takes over: let go of everything first, then pass their input on.
            handedBack_ = true;
            pending_.clear();
            ReleaseAll();
            out.insert(out.end(), pending_.begin(), pending_.end());
            // Releases in flight (a click's button, a strike's key) go now, so nothing stays held;
            // a click is let go off the screen, so that the button it was on is not pressed.
            for (auto& [when, e] : scheduled_) {
                if (e.kind == InputEvent::Kind::MouseUp) {
                    e.position = Vec2(-100, -100);
                    out.push_back(MouseEvent(InputEvent::Kind::MouseMove, e.position));
                }
                out.push_back(e);
            }
            scheduled_.clear();
            Log::Info("autoplay: the player took the controls");
        }
        if (handedBack_) {
            out.insert(out.end(), theirs.begin(), theirs.end());
            return;
        }
    }
    pending_.clear();
    for (auto it = scheduled_.begin(); it != scheduled_.end() && it->first <= frame;) {
        pending_.push_back(it->second);
        it = scheduled_.erase(it);
    }
    if (!finished_) Think(frame);
    out.insert(out.end(), pending_.begin(), pending_.end());
}

void Autoplayer::End() {
    if (ended_) return;
    ended_ = true;
    if (!attempt_.reported) Report("timeout");
}

void Autoplayer::Report(const char* result) {
    // Mission 0 is the free regime: reported too, while a level of it is being played.
    if (attempt_.reported || attempt_.mission < 0 || (attempt_.mission == 0 && !level_)) return;
    attempt_.reported = true;
    std::printf("autoplay mission=%d result=%s time=%.1f\n", attempt_.mission, result,
                double(Time::time()) - attempt_.start);
    std::fflush(stdout);
}

void Autoplayer::Think(int frame) {
    if (!Input::hasFocus()) {
        // The window is not looked at: a person would not play on either.
        lookedAway_ = true;
        ReleaseAll();
        return;
    }
    if (OnAd(frame)) return;
    if (frame < busyUntil_) return;
    // By path from the roots: a plain name would find the level's own "Menu" buttons too.
    if (World::Find("Menu/MainPanel") || World::Find("Menu/Levels")) {
        OnMenu(frame);
        return;
    }
    if (World::Find("LevelCore")) OnLevel(frame);
}

void Autoplayer::OnMenu(int frame) {
    ReleaseAll();
    // Forgetting the level makes whatever LevelCore comes next count as a new attempt in OnLevel.
    level_ = nullptr;
    const std::string level = "Menu/Levels/Grid/Level" + std::to_string(nextMission_);
    if (World::Find("Menu/Levels")) {
        // The wait starts only if the button was found. Otherwise the click is tried again on the
        // next frame, which covers a panel that is still being built.
        if (Click(frame, level)) busyUntil_ = frame + 30;
    } else if (Click(frame, "Menu/MainPanel/MissionsButton")) {
        busyUntil_ = frame + 20;
    }
}

void Autoplayer::OnLevel(int frame) {
    GameObject* core = World::Find("LevelCore");
    if (level_.get() != core) {
        // A new level scene: a new attempt at its mission.
        level_ = core;
        attempt_ = {PlayerData::missionLevel, double(Time::time()), false};
        settledAt_ = frame;
        target_ = nullptr;
        path_.clear();
        stuckOn_.clear();
        ignoredUntil_.clear();
        cars_.clear();
        lastProgressFrame_ = frame;
    }
    if (World::Find("LevelCore/HUD/WinMenu")) {
        ReleaseAll();
        if (!attempt_.reported) {
            Report("won");
            NewCard();
            nextMission_ = attempt_.mission + 1;
            // Single missions end at the win card; so does the chain after the last one.
            if (headless_ && (mission_ > 0 || attempt_.mission >= 30)) {
                finished_ = true;
                return;
            }
            busyUntil_ = frame + 90;  // the reward counts up first
            return;
        }
        if (nextMission_ <= 30 && Shop(frame, nextMission_)) return;
        if (nextMission_ > 30 || !Click(frame, "LevelCore/HUD/WinMenu/Card/Next"))
            Click(frame, "LevelCore/HUD/WinMenu/Card/Restart");
        busyUntil_ = frame + 30;
        return;
    }
    for (const char* lose : {"LevelCore/HUD/LoseMenu", "LevelCore/HUD/LoseMenu2"}) {
        if (!World::Find(lose)) continue;
        ReleaseAll();
        if (!attempt_.reported) {
            Report("lost");
            NewCard();
            ++losses_[attempt_.mission];
            if (Control::satiety <= 0) lostToHunger_.insert(attempt_.mission);
            busyUntil_ = frame + 60;
            return;
        }
        if (Shop(frame, attempt_.mission)) return;
        Click(frame, std::string(lose) + "/Card/Restart");
        busyUntil_ = frame + 30;
        return;
    }
    // A first level shows the tutorial over a paused game; the demo skips it, as players may.
    if (World::Find("LevelCore/Overlay/Tutorial")) {
        ReleaseAll();
        if (Click(frame, "LevelCore/Overlay/Tutorial/Popup/Skip") || Click(frame, "LevelCore/Overlay/Tutorial/Clicker"))
            busyUntil_ = frame + 20;
        return;
    }
    if (lookedAway_) {
        // Back at the window: the pause the look-away opened is closed as a player would, with
        // the pause key; a card or the shop opened meanwhile stays for its own handling.
        lookedAway_ = false;
        if (Control::Pause && World::Find("LevelCore")) {
            Press(KeyCode::Escape, frame);
            busyUntil_ = frame + 5;
            return;
        }
    }
    if (Control::Pause || Time::timeScale() <= 0) {
        ReleaseAll();
        return;
    }
    if (frame - settledAt_ < 30) return;
    Play(frame);
}

bool Autoplayer::Click(int frame, const std::string& path) {
    GameObject* go = World::Find(path);
    if (!go) return false;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) return false;
    // The button's place is read at each click, so a layout that moves or a window that changes
    // size needs no special care.
    ClickAt(frame, rt->screenRect().center());
    return true;
}

void Autoplayer::ClickAt(int frame, Vec2 at) {
    pending_.push_back(MouseEvent(InputEvent::Kind::MouseMove, at));
    pending_.push_back(MouseEvent(InputEvent::Kind::MouseDown, at));
    // The release comes two frames after the press, at the same point. Waits after a click are
    // longer than that, so one click ends before the next decision.
    scheduled_.insert({frame + 2, MouseEvent(InputEvent::Kind::MouseUp, at)});
}

bool Autoplayer::OnAd(int frame) {
    const auto ad = Ads::OnScreen();
    if (!ad) return false;
    // Headless the ad would close by itself; a player presses its close button, and so do we.
    ReleaseAll();
    // A reward waited for comes once the ad is closed.
    if (goldBeforeAd_ >= 0) adGivenUpAt_ = frame + 60;
    // Tries again every 10 frames while the ad stays up, which leaves room for the release two
    // frames after each press.
    if (ad->closeButtonVisible && frame >= adClickAt_) {
        ClickAt(frame, HouseAdModule::CloseButtonCentre());
        adClickAt_ = frame + 10;
    }
    return true;
}

// Resets the shop visit for a card that has just appeared. Without it, shopDone_ from an earlier
// card would keep Shop from ever opening again.
void Autoplayer::NewCard() {
    shopDone_ = false;
    shopOpened_ = false;
    shopAds_ = 0;
    buying_ = Vital::None;
    earnWaitUntil_ = 0;
    goldBeforeAd_ = -1;
}

bool Autoplayer::WantsUpgrades(int mission) const {
    auto lost = losses_.find(mission);
    return PlanFor(mission).deed == Deed::Man || (lost != losses_.end() && lost->second > 0);
}

Autoplayer::Vital Autoplayer::WantedUpgrade(int mission) const {
    constexpr int kLast = UpgradeBox::kLastBuyableMax;
    // A hunger loss stays on record for the mission, so on later cards it still asks for satiety
    // alone; once that is at its last buyable step, nothing more is wanted.
    if (lostToHunger_.count(mission)) return PlayerData::maxHunger <= kLast ? Vital::Hunger : Vital::None;
    const bool health = PlayerData::maxHealth <= kLast, energy = PlayerData::maxEnegry <= kLast;
    // The lower maximum goes first, and a tie goes to health. With health at 120 and energy at
    // 100, energy is chosen; at 100 each, health is, as long as both can still be bought.
    if (health && (!energy || PlayerData::maxHealth <= PlayerData::maxEnegry)) return Vital::Health;
    return energy ? Vital::Energy : Vital::None;
}

// One step of the visit per call, with the progress kept in members: open the shop, buy or earn,
// close it, then notice that it is gone. Callers must keep calling until it returns false before
// they leave the card.
bool Autoplayer::Shop(int frame, int mission) {
    if (shopDone_ || !WantsUpgrades(mission)) return false;
    const std::string shop = "LevelCore/Overlay/Shop";
    if (!World::Find(shop)) {
        // Closed again (or never there): the visit is over.
        if (!shopOpened_ && Click(frame, "LevelCore/Overlay/ShopButton")) {
            shopOpened_ = true;
            busyUntil_ = frame + 10;
            return true;
        }
        shopDone_ = true;
        return false;
    }
    shopOpened_ = true;
    // Any change in gold ends the wait. OnAd keeps moving adGivenUpAt_ to 60 frames ahead while an
    // ad is up, so the time limit really runs from the moment the ad closes, or from the press if
    // none showed.
    if (goldBeforeAd_ >= 0) {
        // Earn was pressed: the reward comes when the ad is closed.
        if (Control::score == goldBeforeAd_ && frame < adGivenUpAt_) return true;
        goldBeforeAd_ = -1;
    }
    auto maxOf = [](Vital v) {
        return v == Vital::Health   ? PlayerData::maxHealth
               : v == Vital::Energy ? PlayerData::maxEnegry
                                    : PlayerData::maxHunger;
    };
    auto rowOf = [](Vital v) { return v == Vital::Health ? "Health" : v == Vital::Energy ? "Energy" : "Hunger"; };
    // A purchase is confirmed by the maximum having grown since the button was pressed, not by the
    // press itself.
    if (buying_ != Vital::None && maxOf(buying_) > buyingFrom_)
        Log::Info("autoplay: bought {} {} before mission {}; {} gold left", rowOf(buying_), maxOf(buying_), mission,
                  Control::score);
    buying_ = Vital::None;
    const Vital want = WantedUpgrade(mission);
    if (want != Vital::None) {
        const int max = maxOf(want);
        const char* row = rowOf(want);
        const int price = UpgradeBox::Price(max);
        // Returning here leads to a fresh choice on the next call, so one visit can buy several
        // upgrades, with the price and the wanted vital worked out anew each time.
        if (Control::score >= price && Click(frame, shop + "/Card/" + row + "/Buy")) {
            buying_ = want;
            buyingFrom_ = max;
            busyUntil_ = frame + 6;
            return true;
        }
        // One ad closes the gap: watch it, once its button can be pressed.
        constexpr int kMostAds = 3;
        // With a price of 300 and 250 gold the gap is 50, so an ad is worth watching if the reward
        // is at least 50. A wider gap is not chased through several ads.
        if (price - Control::score <= UpgradeBox::kRewardGold && shopAds_ < kMostAds) {
            GameObject* earn = World::Find(shop + "/Card/Earn");
            Button* button = earn ? earn->GetComponent<Button>() : nullptr;
            if (button && button->interactable && Click(frame, shop + "/Card/Earn")) {
                Log::Info("autoplay: watches a rewarded ad for the {} gold it lacks", price - Control::score);
                ++shopAds_;
                earnWaitUntil_ = 0;
                goldBeforeAd_ = Control::score;
                adGivenUpAt_ = frame + 60;  // unless the ad shows

                busyUntil_ = frame + 6;
                return true;
            }
            // Zero means that no wait has begun. The first call that finds Earn not pressable
            // allows 150 frames for it, and a press resets this so that a later ad gets its own
            // wait.
            if (earnWaitUntil_ == 0) earnWaitUntil_ = frame + 150;
            if (frame < earnWaitUntil_) return true;
        }
    }
    // Nothing more to buy or earn. The visit ends on a later call, which finds the shop gone with
    // shopOpened_ set and marks it done.
    Click(frame, shop + "/Card/Close");
    busyUntil_ = frame + 10;
    return true;
}

void Autoplayer::Hold(bool w, bool a, bool s, bool d) {
    const bool want[] = {w, a, s, d};
    for (int k = 0; k < int(Key::Count); ++k) {
        // Only changes become events: holding W for 100 frames sends one KeyDown, and repeated
        // calls to ReleaseAll send nothing. held_ must therefore match what was really sent.
        if (held_[k] == want[k]) continue;
        held_[k] = want[k];
        pending_.push_back(KeyEvent(want[k], kKeys[k]));
    }
}

void Autoplayer::Press(KeyCode key, int frame) {
    pending_.push_back(KeyEvent(true, key));
    // This key is not tracked in held_, so ReleaseAll does not let it go; the scheduled release
    // does.
    scheduled_.insert({frame + 1, KeyEvent(false, key)});
}

void Autoplayer::ReleaseAll() { Hold(false, false, false, false); }

GameObject* Autoplayer::Nearest(const std::vector<GameObject*>& candidates) {
    GameObject* player = World::Find("LevelCore/FROBBIN");
    if (!player) return nullptr;
    const Vec3 here = player->transform().position();
    const float now = Time::time();
    GameObject* best = nullptr;
    float bestD = std::numeric_limits<float>::infinity();
    for (GameObject* go : candidates) {
        auto ignored = ignoredUntil_.find(go);
        // These limits are seconds of game time, unlike most waits here, which count frames.
        if (ignored != ignoredUntil_.end() && now < float(ignored->second)) continue;
        // Chasing one along the water's edge ends in the water.
        if (InWater(go->transform().position(), 1.5f)) continue;
        // Something high up (a roof) counts as further away than it looks.
        float d =
            Flat(here, go->transform().position()) + 4 * std::max(0.0f, go->transform().position().y - here.y - 1);
        // Something 10 away on the ground and 5 above counts as 10 + 4 * 4 = 26, so a pick-up at
        // street level 20 away wins over it. The first metre of height costs nothing.
        if (d < bestD) bestD = d, best = go;
    }
    return best;
}

GameObject* Autoplayer::ChooseTarget(const MissionPlan& plan) {
    std::vector<GameObject*> found;
    for (GameObject* go : World::SceneObjects()) {
        bool ok = false;
        switch (plan.deed) {
            case Deed::Coin:
                // Inactive objects are skipped, so that a coin already collected is not chased if
                // it is merely switched off.
                if (auto* s = go->GetComponent<AddScores>()) ok = s->score > 0 && go->activeInHierarchy();
                break;
            case Deed::Prop:
                if (auto* info = go->GetComponent<ItemInfo>())
                    ok = !info->block && int(info->itemType) == plan.kind && go->CompareTag("IsDynamic");
                break;
            case Deed::Pickup:
                // Mushrooms are eaten by walking into them.
                ok = plan.kind == int(ItemType::Mushroom) && go->GetComponent<ActivateDizzy>() &&
                     go->activeInHierarchy();
                break;
            case Deed::Person:
                if (auto* p = go->GetComponent<PeopleAI>())
                    ok = p->health > 0 && (plan.kind == int(ItemType::Mankik) || int(p->manItemType) == plan.kind);
                else if (auto* q = go->GetComponent<PeopleAISimple>())
                    ok = q->health > 0 && plan.kind == int(ItemType::Mankik);
                break;
            case Deed::Man:
                if (auto* m = go->GetComponent<ManAI>()) ok = m->isOn && int(m->itemType) == plan.kind;
                break;
            case Deed::Rocket:
                // Without rockets the target is an ammunition box. With them, a victim is looked
                // for when the mission counts kills; for the other rocket mission no target is
                // set, and Play fires wherever the brumblet faces.
                if (Control::BazookaAmmo() == 0) {
                    if (auto* s = go->GetComponent<AddScores>()) ok = s->ammo > 0 && go->activeInHierarchy();
                } else if (plan.kind == int(ItemType::BazookaKill)) {
                    ok = go->activeInHierarchy() && (go->GetComponent<PeopleAI>() ||
                                                     go->GetComponent<PeopleAISimple>() || go->GetComponent<ManAI>());
                }
                break;
            case Deed::None: break;
        }
        if (ok) found.push_back(go);
    }
    return Nearest(found);
}

GameObject* Autoplayer::HealthPack() {
    std::vector<GameObject*> found;
    for (GameObject* go : World::SceneObjects())
        if (auto* s = go->GetComponent<AddScores>(); s && s->hp > 0 && go->activeInHierarchy()) found.push_back(go);
    return Nearest(found);
}

GameObject* Autoplayer::Food() {
    std::vector<GameObject*> found;
    for (GameObject* go : World::SceneObjects())
        if (auto* s = go->GetComponent<AddScores>(); s && s->satiety > 0 && go->activeInHierarchy())
            found.push_back(go);
    return Nearest(found);
}

bool Autoplayer::DangerAhead(Vec3 heading) {
    GameObject* player = World::Find("LevelCore/FROBBIN");
    if (!player) return false;
    const Vec3 here = player->transform().position();
    const float now = Time::time();
    for (GameObject* go : World::FindGameObjectsWithTag("Train")) {
        Vec3 to = go->transform().position() - here;
        to.y = 0;
        const float d = glm::length(to);
        // Trains need no estimate of their speed: one within 14 and less than about 72 degrees off
        // the heading is reason enough to back away.
        if (d <= 14.0f && d > 1e-3f && glm::dot(to / d, heading) > 0.3f) return true;
    }
    // A car is in the way when the two would come close within the next second, the brumblet
    // walking on and the car driving on as it has been: one that drives away, or alongside at its
    // pace, is not, and one that comes across from the side is.
    constexpr float kWalk = 6, kLook = 1.0f, kClose = 3.0f;
    bool danger = false;
    for (GameObject* go : World::FindGameObjectsWithTag("Car")) {
        const Vec3 at = go->transform().position();
        Vec3 to = at - here;
        to.y = 0;
        if (glm::length(to) > 14) continue;
        // A car seen for the first time is taken as standing still until a second sighting gives
        // it a velocity.
        Seen& seen = cars_.try_emplace(go, Seen{at, now, Vec3(0)}).first->second;
        // Very short intervals would make the division noisy, so the velocity is refreshed only
        // after more than 0.05 seconds.
        if (now - seen.time > 0.05f) {
            seen.velocity = (at - seen.at) / (now - seen.time);
            seen.velocity.y = 0;
            seen.at = at;
            seen.time = now;
        }
        // Only what closes in from ahead or the side: backing off from one behind would meet it.
        const Vec3 closing = seen.velocity - heading * kWalk;
        // `closing` is the car's motion as seen from the walking brumblet. A car ahead driving off
        // at 6 gives zero, so the gap does not shrink and it is skipped.
        if (glm::dot(to, closing) >= 0 || glm::dot(to, heading) < -0.2f * glm::length(to)) continue;
        // Steps through the next second. A parked car 8 ahead is 2.6 away after 0.9 seconds, which
        // is danger; one 10 ahead is still 4 away after a full second, which is not. Once danger
        // is found, the remaining cars are still visited so that their velocities stay current.
        for (float t = 0; t <= kLook && !danger; t += 0.1f) {
            const Vec3 gap = to + closing * t;
            danger = glm::length(Vec3(gap.x, 0, gap.z)) < kClose;
        }
    }
    return danger;
}

// One frame of walking. The order matters: arrival, then a running escape, then the check for
// being stuck, then the path, and last water and traffic, which may override the direction the
// path gives.
bool Autoplayer::GoTo(Vec3 goal, float near, int frame) {
    GameObject* player = World::Find("LevelCore/FROBBIN");
    if (!player) return false;
    const Vec3 here = player->transform().position();
    const float now = Time::time();
    // Callers that pass 0 want contact rather than arrival: the brumblet keeps walking into the
    // thing until the game reacts.
    if (Flat(here, goal) <= near) {
        Hold(false, false, false, false);
        return true;
    }
    // Stuck against something: back off turning, then walk on turned, before steering again.
    if (frame < escapeUntil_) {
        // Of the 50 frames, roughly the first half backs off and the rest walks forward, turning
        // the same way throughout. The side alternates from one escape to the next, so a failed
        // one is followed by the other direction.
        const bool back = escapeUntil_ - frame > 25;
        Hold(!back, escapeTurn_ > 0, back, escapeTurn_ < 0);
        return false;
    }
    // Progress means having moved more than 0.6 from the last noted spot. Failing that for over 80
    // frames counts as stuck.
    if (Flat(here, lastPos_) > 0.6f) {
        lastPos_ = here;
        lastProgressFrame_ = frame;
    } else if (frame - lastProgressFrame_ > 80) {
        lastProgressFrame_ = frame;
        escapeUntil_ = frame + 50;
        escapeTurn_ = -escapeTurn_;
        path_.clear();
        pathFrame_ = -1000;
        if (target_) {
            const GameObject* t = target_.get();
            // Three times stuck on the same target drops it for about 60 seconds, and Nearest then
            // offers another. The count is not reset by progress in between, so the three need not
            // follow one another.
            if (++stuckOn_[t] >= 3) {
                ignoredUntil_[t] = int(now) + 60;
                stuckOn_[t] = 0;
                target_ = nullptr;
            }
        }
        return false;
    }
    if (frame - pathFrame_ > 40 || Flat(goal, pathGoal_) > 1.5f) {
        path_.clear();
        // With no path the list stays empty and the brumblet heads straight for the goal, leaving
        // obstacles to the stuck check.
        if (!NavMesh::CalculatePath(here, goal, path_)) path_.clear();
        pathGoal_ = goal;
        pathFrame_ = frame;
    }
    while (path_.size() > 1 && Flat(path_.front(), here) < 0.8f) path_.erase(path_.begin());
    // The last corner is where the mesh ends; the goal itself may lie just off it (a trigger).
    Vec3 aim = path_.size() > 1 ? path_.front() : goal;
    Vec3 to = aim - here;
    to.y = 0;
    if (glm::length(to) < 1e-3f) return false;
    to = glm::normalize(to);
    // Round the water, on the side that turns least.
    auto wet = [&](Vec3 d) { return InWater(here + d * 1.5f, 0.8f) || InWater(here + d * 3.0f, 0.8f); };
    if (wet(to)) {
        // Pairs of growing angles, left before right, so the first dry direction is the smallest
        // turn. If none is dry, the original direction stands.
        for (float turn : {30.f, -30.f, 60.f, -60.f, 90.f, -90.f, 120.f, -120.f, 150.f, -150.f, 180.f}) {
            const Vec3 d = Turned(to, turn);
            if (!wet(d)) {
                to = d;
                break;
            }
        }
    }
    if (DangerAhead(to)) {
        // S alone backs away without turning, so the brumblet still faces its route when the way
        // is clear.
        Hold(false, false, true, false);
        return false;
    }
    // Within 12 degrees it walks straight, which avoids jitter between left and right; from 50 on
    // it turns without walking. So 5 gives W, 30 gives W and A, and 70 gives A alone.
    const float err = Bearing(player->transform().forward(), to);
    const bool turn = std::fabs(err) > 12;
    Hold(std::fabs(err) < 50, turn && err > 0, false, turn && err < 0);
    return false;
}

void Autoplayer::Play(int frame) {
    GameObject* player = World::Find("LevelCore/FROBBIN");
    if (!player) return;
    const Vec3 here = player->transform().position();
    // The free regime has no briefing: stroll from coin to coin.
    const MissionPlan plan =
        attempt_.mission == 0 ? MissionPlan{Deed::Coin, int(ItemType::Coin)} : PlanFor(attempt_.mission);

    int cost = 10;
    if (auto* tp = player->GetComponentInChildren<Char_TP>()) cost = tp->energyToHit;

    // Vitals before the mission: food when starving, a health pack when hurt, food when hungry.
    const int hunger = PlayerData::maxHunger;
    const bool starving = hunger > 0 && Control::satiety * 10 < hunger;
    const bool hurt = PlayerData::maxHealth > 0 && Control::health * 10 < PlayerData::maxHealth * 4;
    const bool hungry = hunger > 0 && Control::satiety * 10 < hunger * 3;
    GameObject* fetch = nullptr;
    if (starving) fetch = Food();
    if (!fetch && hurt) fetch = HealthPack();
    if (!fetch && hungry) fetch = Food();
    if (fetch) {
        if (target_.get() != fetch) {
            target_ = fetch;
            path_.clear();
            pathFrame_ = -1000;
        }
        GoTo(fetch->transform().position(), 0, frame);
        return;
    }

    if (attempt_.mission == 0 && FightBack(frame)) return;

    if (!target_ || !target_->activeInHierarchy() || frame % 30 == 0) {
        GameObject* next = ChooseTarget(plan);
        if (next != target_.get()) {
            target_ = next;
            path_.clear();
            pathFrame_ = -1000;
        }
    }

    if (plan.deed == Deed::Rocket && Control::BazookaAmmo() > 0) {
        // Face a victim, if the mission wants one, then fire.
        if (target_ && plan.kind == int(ItemType::BazookaKill)) {
            Vec3 to = target_->transform().position() - here;
            to.y = 0;
            if (glm::length(to) > 18) {
                GoTo(target_->transform().position(), 14, frame);
                return;
            }
            const float err = Bearing(player->transform().forward(), glm::normalize(to));
            if (std::fabs(err) > 8) {
                Hold(false, err > 0, false, err < 0);
                return;
            }
        }
        Hold(false, false, false, false);
        if (frame - lastFire_ > 60 && Click(frame, "LevelCore/GUI/Panel/fire_btn/Click/Area")) lastFire_ = frame;
        return;
    }

    GameObject* t = target_.get();
    if (!t) {
        ReleaseAll();
        return;
    }
    const Vec3 at = t->transform().position();
    if (plan.deed == Deed::Man) {
        // Rockets hurt a man far more than butts do: fire from a distance while there are any,
        // and fetch a box when the man is not on top of the brumblet.
        Vec3 to = at - here;
        to.y = 0;
        const float d = glm::length(to);
        if (Control::BazookaAmmo() > 0 && d > 3 && d < 20) {
            const float err = Bearing(player->transform().forward(), to / d);
            if (std::fabs(err) > 6) {
                Hold(false, err > 0, false, err < 0);
                return;
            }
            Hold(false, false, false, false);
            if (frame - lastFire_ > 60 && Click(frame, "LevelCore/GUI/Panel/fire_btn/Click/Area")) lastFire_ = frame;
            return;
        }
        if (Control::BazookaAmmo() == 0 && d > 4) {
            std::vector<GameObject*> boxes;
            for (GameObject* go : World::SceneObjects())
                if (auto* sc = go->GetComponent<AddScores>(); sc && sc->ammo > 0 && go->activeInHierarchy())
                    boxes.push_back(go);
            if (GameObject* box = Nearest(boxes); box && Flat(here, box->transform().position()) < 60) {
                GoTo(box->transform().position(), 0, frame);
                return;
            }
        }
    }
    if (plan.deed == Deed::Person || plan.deed == Deed::Man) {
        // The butt lands on the one the brumblet last brushed against, up to a few metres off:
        // walk into the target, and strike whenever it is that close.
        // Energy is spent only on a butt that lands: on the one last brushed, if it still counts.
        auto* body = player->GetComponentInChildren<ObjectPhysics>();
        GameObject* brushed = body && body->npcCollider ? &body->npcCollider->gameObject() : nullptr;
        bool counts = brushed == t;
        if (brushed && !counts && plan.kind == int(ItemType::Mankik)) {
            auto* p = brushed->GetComponent<PeopleAI>();
            auto* q = brushed->GetComponent<PeopleAISimple>();
            counts = (p && p->health > 0) || (q && q->health > 0);
        }
        if (counts && body && Flat(body->transform().position(), brushed->transform().position()) < 3.5f &&
            Control::energy >= cost && frame - lastStrike_ > 15) {
            Press(KeyCode::F, frame);
            lastStrike_ = frame;
            lastProgressFrame_ = frame;
        }
        if (GoTo(at, 0.7f, frame)) lastProgressFrame_ = frame;
        return;
    }
    GoTo(at, 0, frame);
}

bool Autoplayer::FightBack(int frame) {
    GameObject* player = World::Find("LevelCore/FROBBIN");
    if (!player) return false;
    const Vec3 here = player->transform().position();
    int cost = 10;
    if (auto* tp = player->GetComponentInChildren<Char_TP>()) cost = tp->energyToHit;
    // The nearest one that is after the brumblet and close enough to strike it.
    ManAI* foe = nullptr;
    float best = 3.0f;
    const float now = Time::time();
    for (ManAI* m : World::FindObjectsOfType<ManAI>()) {
        if (!m->isOn || m->state != 2) continue;
        auto ignored = ignoredUntil_.find(&m->gameObject());
        if (ignored != ignoredUntil_.end() && now < float(ignored->second)) continue;
        const float d = Flat(here, m->transform().position());
        if (d < best) best = d, foe = m;
    }
    if (!foe) return false;
    // Healthy and able to kick: stand and kick back; else run on (the walk outpaces him).
    const bool healthy = Control::health * 10 >= PlayerData::maxHealth * 3;
    if (!healthy || Control::energy < cost) return false;
    // Kicks that take nothing off him (out of reach after all): leave him, and run on.
    if (fightFoe_.get() != &foe->gameObject() || foe->healthCurrent < fightHealth_) fightFrame_ = frame;
    fightFoe_ = &foe->gameObject();
    fightHealth_ = foe->healthCurrent;
    if (frame - fightFrame_ > 200) {
        ignoredUntil_[&foe->gameObject()] = int(now) + 20;
        return false;
    }
    ReleaseAll();
    if (frame - lastStrike_ > 52) {
        Press(KeyCode::F, frame);
        lastStrike_ = frame;
    }
    lastProgressFrame_ = frame;
    return true;
}

namespace {
std::unique_ptr<Autopilot> Make(const RunOptions& options, std::unique_ptr<InputSource> person) {
    auto mission = options.gameOptions.find("mission");
    // Without a mission option this passes 0, which starts the chain from the menu.
    return std::make_unique<Autoplayer>(mission != options.gameOptions.end() ? mission->second : 0, options.headless,
                                        std::move(person));
}
}  // namespace

void Install() { App::SetAutopilot(&Make); }

}  // namespace autoplay
