// Every mission whose deeds the town already offers, played in the real town through the real
// controls: the brumblet is put down by a target, then walks into it with the W key or strikes it
// with the attack button, target after target, until the mission is completed. The bosses are
// fought by a brumblet whose maxima were bought in the shop with the gold of rewarded ads, and
// which picks up health packs when the fight goes badly.
#include "engine/core/BuildSettings.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/level/MainConroller.h"
#include "game/missions/ItemType.h"
#include "game/missions/TaskController.h"
#include "game/npc/BotController.h"
#include "game/npc/ManAI.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/player/ActivateDizzy.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "game/traffic/WaypointNew.h"
#include "game/world/AddScores.h"
#include "engine/ads/Ads.h"
#include "game/world/ItemInfo.h"
#include "game/weapons/ProjectileLogic.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace engine;

namespace {

constexpr double kDt = 0.02;

// How a deed is done: walking into a coin, a mushroom or a prop, striking a pedestrian or a man,
// or firing the bazooka.
enum class Deed { Coin, Mushroom, Prop, Person, Man, Rocket };

struct MissionCase {
    int level;
    Deed deed;
    ItemType kind;      // the prop's, pedestrian's or man's kind; Mankik takes any pedestrian
    int seconds;        // game time the mission may take at most
    bool boss = false;  // fought at the vitals' own numbers, with maxima bought in the shop
};

std::ostream& operator<<(std::ostream& os, const MissionCase& c) { return os << "mission " << c.level; }

class MissionTable : public game_test::GameDataLevelTest, public testing::WithParamInterface<MissionCase> {
protected:
    void Load(int mission, bool boss = false) {
        // Outside the boss fights, a brumblet with its health raised, so that the men it fights
        // do not end the level; a boss is fought from the saved maxima of a new player.
        PlayerPrefs::SetInt("GoldCurrent", 0);
        PlayerPrefs::SetInt("PlayerLevel", 1);
        PlayerPrefs::SetInt("HigestLevel", mission);
        PlayerPrefs::SetInt("MaxHealth", boss ? 100 : 100000);
        PlayerPrefs::SetInt("MaxEnegry", 100);
        PlayerPrefs::SetInt("MaxHunger", 100);
        ASSERT_TRUE(LoadTown(mission));
        RunFrames(2, kDt);
        AfterLoad();
    }

    void AfterLoad() {
        ASSERT_NE(MainConroller::Instance, nullptr);
        player_ = World::Find("LevelCore/FROBBIN");
        ASSERT_NE(player_, nullptr);
        MainConroller::Instance->taskController->MissionCompleted.Subscribe([this] { completed_ = true; });
        auto* area = World::Find("LevelCore/GUI/Panel/attack_btn/Click/Area");
        ASSERT_NE(area, nullptr);
        attack_ = area->GetComponent<RectTransform>()->screenRect().center();
    }

    // --- the shop, through its buttons ---
    static Vec2 Centre(const std::string& path) {
        GameObject* go = World::Find("LevelCore/Overlay/" + path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<RectTransform>()->screenRect().center() : Vec2(-100, -100);
    }
    void Press(const std::string& path, double dt = kDt) {
        input->Tap(Time::frameCount() + 1, Centre(path));
        RunFrames(4, dt);
    }
    // Watches rewarded ads in the shop for gold and buys health and energy up to 200, then starts
    // the level again from the in-game menu so that the brumblet fills up to its new maxima.
    void BuyMaximaInTheShop() {
        // An ad plays in real time; frames of a quarter second let the test sit through them.
        constexpr double kAdDt = 0.25;
        Press("ShopButton");
        auto* earn = World::Find("LevelCore/Overlay/Shop/Card/Earn")->GetComponent<Button>();
        for (const std::string vital : {"Health", "Energy"}) {
            int& max = vital == "Health" ? PlayerData::maxHealth : PlayerData::maxEnegry;
            while (max < 200) {
                while (Control::score < 10 * max + 100) {
                    for (int i = 0; i < 100 && !earn->interactable; ++i) RunFrames(1, kAdDt);
                    const int before = Control::score;
                    Press("Shop/Card/Earn", kAdDt);
                    for (int i = 0; i < 100 && Control::score == before; ++i) RunFrames(1, kAdDt);
                    ASSERT_EQ(Control::score, before + 150) << "an ad did not pay";
                }
                const int before = max;
                Press("Shop/Card/" + vital + "/Buy", kAdDt);
                ASSERT_EQ(max, before + 10);
            }
        }
        Press("Shop/Card/Close");
        Press("MenuIcon");
        GameObject* quit = World::Find("LevelCore/GUI/Panel/quit_btn");
        ASSERT_NE(quit, nullptr);
        const Vec3 at = Control::control->GUICam->WorldToScreenPoint(quit->transform().position());
        MainConroller* old = MainConroller::Instance.get();
        input->Tap(Time::frameCount() + 1, Vec2(at));
        for (int i = 0; i < 400 && MainConroller::Instance.get() == old; ++i) RunFrames(1, kDt);
        ASSERT_NE(MainConroller::Instance.get(), old) << "the in-game menu did not start the level again";
        RunFrames(2, kDt);
        completed_ = false;
        AfterLoad();
        ASSERT_EQ(Control::Health(), 200);
        ASSERT_EQ(Control::Energy(), 200);
    }

    // Puts the brumblet down `gap` units short of the point, facing it.
    void PlaceBefore(Vec3 target, float gap) {
        Vec3 from = player_->transform().position();
        Vec3 d = target - from;
        d.y = 0;
        if (glm::length(d) < 1e-3f) d = {0, 0, 1};
        d = glm::normalize(d);
        Vec3 at = target - d * gap;
        at.y = from.y;
        float yaw = std::atan2(d.x, d.z) * 180.0f / float(M_PI);
        player_->transform().position(at);
        player_->transform().eulerAngles({0, yaw, 0});
        RunFrames(1, kDt);
    }

    void HoldW(int frames) {
        int f = Time::frameCount() + 1;
        input->events.insert({f, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::W}});
        input->events.insert({f + frames, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::W}});
        RunFrames(frames + 1, kDt);
    }

    // One press of the attack button, then the cool-down it starts.
    void Strike() {
        input->Tap(Time::frameCount() + 1, attack_);
        RunFrames(3, kDt);
        RunFrames(52, kDt);
    }

    // The nearest thing that still has something to give, over the whole town.
    template <class Pred>
    GameObject* Nearest(Pred ok) {
        GameObject* best = nullptr;
        float bestD = std::numeric_limits<float>::infinity();
        const Vec3 here = player_->transform().position();
        for (GameObject* go : World::SceneObjects()) {
            if (!ok(*go) || unreachable_.count(go)) continue;
            float d = glm::length(go->transform().position() - here);
            if (d < bestD) bestD = d, best = go;
        }
        return best;
    }

    GameObject* NextTarget(const MissionCase& c) {
        switch (c.deed) {
            case Deed::Coin:
                return Nearest([](GameObject& go) {
                    auto* s = go.GetComponent<AddScores>();
                    return s && s->score > 0 && go.activeInHierarchy();
                });
            case Deed::Mushroom:
                return Nearest(
                    [](GameObject& go) { return go.GetComponent<ActivateDizzy>() && go.activeInHierarchy(); });
            case Deed::Prop:
                return Nearest([&](GameObject& go) {
                    auto* info = go.GetComponent<ItemInfo>();
                    return info && !info->block && info->itemType == c.kind && go.CompareTag("IsDynamic");
                });
            case Deed::Person:
                return Nearest([&](GameObject& go) {
                    if (auto* p = go.GetComponent<PeopleAI>())
                        return p->health > 0 && (c.kind == ItemType::Mankik || p->manItemType == c.kind);
                    if (auto* p = go.GetComponent<PeopleAISimple>()) return p->health > 0 && c.kind == ItemType::Mankik;
                    return false;
                });
            case Deed::Man:
                return Nearest([&](GameObject& go) {
                    auto* m = go.GetComponent<ManAI>();
                    return m && m->isOn && m->itemType == c.kind;
                });
            case Deed::Rocket: return nullptr;
        }
        return nullptr;
    }

    // The legs of the cars' network, node to next node.
    static std::vector<std::pair<Vec3, Vec3>> CarWays() {
        std::vector<std::pair<Vec3, Vec3>> ways;
        for (GameObject* go : World::SceneObjects())
            if (auto* w = go->GetComponent<WaypointNew>())
                for (const auto& next : w->possibleNodes)
                    if (next) ways.emplace_back(go->transform().position(), next->transform().position());
        return ways;
    }
    static bool NearAWay(const std::vector<std::pair<Vec3, Vec3>>& ways, Vec3 p, float within) {
        const Vec2 q(p.x, p.z);
        for (const auto& [from, to] : ways) {
            const Vec2 a(from.x, from.z), ab = Vec2(to.x, to.z) - a;
            const float len2 = glm::dot(ab, ab);
            const float t = len2 > 0 ? std::clamp(glm::dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            if (glm::length(q - (a + ab * t)) < within) return true;
        }
        return false;
    }

    GameObject* player_ = nullptr;
    // Things walked at again and again in vain (a spawned coin on a roof), passed over from then on.
    std::set<const GameObject*> unreachable_;
    std::map<const GameObject*, int> misses_;
    Vec2 attack_{0, 0};
    bool completed_ = false;
};

TEST_P(MissionTable, TheMissionIsCompletedThroughTheControls) {
    const MissionCase c = GetParam();
    Load(c.level, c.boss);
    if (c.boss) BuyMaximaInTheShop();
    RunFrames(30, kDt);  // the brumblet settles on the ground

    // Counted in frames: a pause would stop game time, and with it a deadline in seconds.
    const int deadline = Time::frameCount() + int(c.seconds / kDt);
    GameObject* target = nullptr;
    int strikesOnTarget = 0;
    while (!completed_ && Time::frameCount() < deadline) {
        if (!target || !NextTarget(c) || NextTarget(c) != target || strikesOnTarget > 60) {
            target = NextTarget(c);
            strikesOnTarget = 0;
        }
        ASSERT_NE(target, nullptr) << "nothing left in the town to do mission " << c.level << " with";
        if (c.deed == Deed::Coin || c.deed == Deed::Mushroom || c.deed == Deed::Prop) {
            PlaceBefore(target->transform().position(), 2.5f);
            HoldW(40);
            if (target->activeInHierarchy() && ++misses_[target] >= 5) unreachable_.insert(target);
            target = nullptr;
        } else if (c.boss && (Control::Health() < 60 || Control::Energy() < 10)) {
            // Hurt or tired: off to the nearest health pack, which also gives energy time to come back.
            // Only those on the ground: the spawner may leave one on a roof.
            GameObject* pack = Nearest([](GameObject& go) {
                auto* s = go.GetComponent<AddScores>();
                return s && s->hp > 0 && go.activeInHierarchy() && go.transform().position().y < 2;
            });
            if (!pack) {
                // All taken: off to a coin far from the fight, to rest there until some come back;
                // not one on a car's way, where resting ends run over and back at the start.
                const Vec3 here = player_->transform().position();
                const std::vector<std::pair<Vec3, Vec3>> ways = CarWays();
                GameObject* away = Nearest([&](GameObject& go) {
                    auto* s = go.GetComponent<AddScores>();
                    return s && s->score > 0 && go.activeInHierarchy() && go.transform().position().y < 2 &&
                           glm::length(go.transform().position() - here) > 60 &&
                           !NearAWay(ways, go.transform().position(), 6);
                });
                ASSERT_NE(away, nullptr);
                PlaceBefore(away->transform().position(), 2.5f);
                HoldW(40);
                RunFrames(250, kDt);
                target = nullptr;
                continue;
            }
            PlaceBefore(pack->transform().position(), 2.5f);
            HoldW(40);
            target = nullptr;
        } else {
            // Far characters are switched off; standing by one switches it on at the next check
            // (pedestrians look every 31st frame, the men every frame: no longer wait by a man).
            if (!target->activeInHierarchy()) {
                PlaceBefore(target->transform().position(), 2.0f);
                for (int i = 0; i < 32 && !target->activeInHierarchy(); ++i) RunFrames(1, kDt);
            }
            // Close enough to be inside the brumblet's reach as it strikes.
            PlaceBefore(target->transform().position(), 0.9f);
            if (!c.boss) Control::energy = std::max(Control::energy, 50);
            Strike();
            ++strikesOnTarget;
        }
    }
    EXPECT_TRUE(completed_) << "mission " << c.level << " was not completed in " << c.seconds << " s; health "
                            << Control::Health() << ", energy " << Control::Energy();
    // The win screen is up and the next mission unlocked.
    EXPECT_EQ(PlayerData::highestLevel, std::min(c.level + 1, PlayerData::kMissionCount));
}

INSTANTIATE_TEST_SUITE_P(
    Town, MissionTable,
    testing::Values(
        MissionCase{1, Deed::Coin, ItemType::Coin, 120}, MissionCase{2, Deed::Person, ItemType::Cat, 120},
        MissionCase{3, Deed::Mushroom, ItemType::Mushroom, 60}, MissionCase{4, Deed::Prop, ItemType::Lamp, 120},
        MissionCase{5, Deed::Person, ItemType::Geek, 120}, MissionCase{6, Deed::Coin, ItemType::Coin, 160},
        MissionCase{8, Deed::Person, ItemType::Hippy, 120}, MissionCase{9, Deed::Prop, ItemType::Nadgrob, 240},
        MissionCase{10, Deed::Man, ItemType::Zombi, 120}, MissionCase{11, Deed::Prop, ItemType::Bin, 160},
        MissionCase{12, Deed::Person, ItemType::Emo, 160}, MissionCase{13, Deed::Mushroom, ItemType::Mushroom, 90},
        MissionCase{14, Deed::Person, ItemType::Geek, 120}, MissionCase{15, Deed::Prop, ItemType::Hudrant, 120},
        MissionCase{16, Deed::Coin, ItemType::Coin, 120}, MissionCase{18, Deed::Person, ItemType::Old, 240},
        MissionCase{19, Deed::Prop, ItemType::Klumba, 160}, MissionCase{20, Deed::Man, ItemType::Kingkong, 200, true},
        MissionCase{21, Deed::Prop, ItemType::Zontik, 120}, MissionCase{22, Deed::Person, ItemType::Worker, 160},
        MissionCase{23, Deed::Person, ItemType::Mankik, 200}, MissionCase{24, Deed::Mushroom, ItemType::Mushroom, 120},
        MissionCase{25, Deed::Person, ItemType::Pozarn, 160}, MissionCase{26, Deed::Coin, ItemType::Coin, 240},
        MissionCase{27, Deed::Person, ItemType::Mankik, 240}, MissionCase{28, Deed::Man, ItemType::Bicers, 300, true},
        MissionCase{29, Deed::Prop, ItemType::Svetofor, 160}),
    [](const testing::TestParamInfo<MissionCase>& info) { return "Mission" + std::to_string(info.param.level); });

// The bazooka missions, without a single jump of the brumblet: it walks into the rocket boxes
// of the Town Square with the arrow keys, as a player at the keyboard would, and fires with the
// FIRE button whenever it has rockets.
class RocketMissions : public MissionTable {
protected:
    // Holds exactly the keys wanted this frame, pressing and releasing only on a change.
    void Keys(bool w, bool a, bool d) {
        int f = Time::frameCount() + 1;
        auto set = [&](bool want, bool& held, KeyCode key) {
            if (want == held) return;
            input->events.insert({f, {want ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
            held = want;
        };
        set(w, w_, KeyCode::W);
        set(a, a_, KeyCode::A);
        set(d, d_, KeyCode::D);
    }

    // Steers towards the box until it is picked up (or the time is up): turns on the spot while
    // it faces more than 20 degrees away, walks on otherwise. Stuck against something for a
    // second, it turns off to the right and walks a few steps before it steers again.
    bool WalkInto(GameObject* box, int frames) {
        float best = std::numeric_limits<float>::infinity();
        int sinceBetter = 0;
        for (int i = 0; i < frames && box->activeInHierarchy(); ++i) {
            Vec3 to = box->transform().position() - player_->transform().position();
            to.y = 0;
            if (glm::length(to) < best - 0.3f) best = glm::length(to), sinceBetter = 0;
            if (++sinceBetter > 50) {
                Keys(false, false, true);
                RunFrames(30, kDt);
                Keys(true, false, false);
                RunFrames(40, kDt);
                i += 70;
                best = std::numeric_limits<float>::infinity();
                sinceBetter = 0;
                continue;
            }
            Vec3 fwd = player_->transform().forward();
            float err = std::atan2(fwd.x * to.z - fwd.z * to.x, fwd.x * to.x + fwd.z * to.z) * 180.0f / float(M_PI);
            // A positive angle lies to the left, and D turns right.
            bool turn = std::fabs(err) > 20;
            Keys(!turn || std::fabs(err) < 45, turn && err > 0, turn && err < 0);
            RunFrames(1, kDt);
        }
        Keys(false, false, false);
        RunFrames(2, kDt);
        if (box->activeInHierarchy())
            ADD_FAILURE() << "did not reach the box at " << box->transform().position().x << ", "
                          << box->transform().position().z << " from " << player_->transform().position().x << ", "
                          << player_->transform().position().z;
        return !box->activeInHierarchy();
    }

    GameObject* NearestBox() {
        return Nearest([](GameObject& go) {
            auto* s = go.GetComponent<AddScores>();
            return s && s->ammo > 0 && go.activeInHierarchy() && glm::length(go.transform().position()) < 45;
        });
    }

    // A press and release on the middle of the FIRE button, which is there only with rockets.
    void Fire() {
        auto* area = World::Find("LevelCore/GUI/Panel/fire_btn/Click/Area");
        ASSERT_NE(area, nullptr) << "no FIRE button with " << Control::BazookaAmmo() << " rockets";
        input->Tap(Time::frameCount() + 1, area->GetComponent<RectTransform>()->screenRect().center());
        RunFrames(3, kDt);
    }

    bool w_ = false, a_ = false, d_ = false;
};

TEST_P(RocketMissions, TheMissionIsCompletedByWalkingIntoRocketBoxesAndFiring) {
    const MissionCase c = GetParam();
    Load(c.level);
    RunFrames(30, kDt);
    // Pick-ups popping up round the brumblet would catch its rockets: no spawner in mission 7.
    EXPECT_EQ(MainConroller::Instance->botController->max_objects, c.level == 7 ? 0 : 12);
    EXPECT_EQ(Control::BazookaAmmo(), 0);
    EXPECT_EQ(World::Find("LevelCore/GUI/Panel/fire_btn"), nullptr) << "no FIRE button without rockets";

    const int deadline = Time::frameCount() + int(c.seconds / kDt);
    int shots = 0, boxes = 0;
    while (!completed_ && Time::frameCount() < deadline) {
        if (Control::BazookaAmmo() == 0) {
            GameObject* box = NearestBox();
            ASSERT_NE(box, nullptr) << "no rocket box left round the Town Square after " << shots << " shots";
            boxes += WalkInto(box, 600);
            continue;
        }
        const int before = Control::BazookaAmmo();
        ASSERT_NO_FATAL_FAILURE(Fire());
        EXPECT_EQ(Control::BazookaAmmo(), before - 1) << "a ready bazooka fires on one press";
        ++shots;
        RunFrames(55, kDt);  // the rocket flies, bursts, and the gun recharges
    }
    EXPECT_TRUE(completed_) << "mission " << c.level << " was not completed in " << c.seconds << " s; " << shots
                            << " shots from " << boxes << " boxes";
    EXPECT_EQ(PlayerData::highestLevel, c.level + 1);
    if (c.level == 17) {
        EXPECT_EQ(shots, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Town, RocketMissions,
                         testing::Values(MissionCase{7, Deed::Rocket, ItemType::BazookaKill, 120},
                                         MissionCase{17, Deed::Rocket, ItemType::BazookaFire, 240}),
                         [](const testing::TestParamInfo<MissionCase>& info) {
                             return "Mission" + std::to_string(info.param.level);
                         });

// The last boss, fought as a player fights him: with the bazooka. From the mission's start the
// brumblet walks the walkable way (W, A and D only) to a rocket box, waiting for the train to
// pass before it crosses the rails, takes the box, turns to Godzilla and fires the FIRE button.
class BossWithRockets : public RocketMissions {
protected:
    static constexpr float kRailsZ = 166;  // the railway between the start and the north field

    // A train within reach of the point where the brumblet would cross the rails.
    bool TrainComing() const {
        const Vec3 here = player_->transform().position();
        for (GameObject* go : World::FindGameObjectsWithTag("Train"))
            if (std::fabs(go->transform().position().x - here.x) < 40) return true;
        return false;
    }

    // Steers along the navigation path to `goal` until within `reach` (planar) or `done`, for at
    // most `frames`. Stuck for a second, it turns off to the right for a few steps.
    bool WalkAlong(Vec3 goal, float reach, int frames, const std::function<bool()>& done) {
        std::vector<Vec3> path;
        Vec3 best = player_->transform().position();
        int sinceMoved = 0;
        for (int i = 0; i < frames; ++i) {
            if (done()) break;
            const Vec3 here = player_->transform().position();
            Vec3 flat = goal - here;
            flat.y = 0;
            if (glm::length(flat) < reach) break;
            if (i % 40 == 0 && !NavMesh::CalculatePath(here, goal, path)) path.clear();
            while (path.size() > 1 && glm::length(Vec3(path.front().x - here.x, 0, path.front().z - here.z)) < 0.8f)
                path.erase(path.begin());
            Vec3 to = (path.size() > 1 ? path.front() : goal) - here;
            to.y = 0;
            // Before the rails, the train goes first.
            const float railsAhead = (kRailsZ - here.z) * (to.z > 0 ? 1 : -1);
            if (railsAhead > 2.5f && railsAhead < 7 && TrainComing()) {
                Keys(false, false, false);
                RunFrames(1, kDt);
                sinceMoved = 0;
                continue;
            }
            if (glm::length(here - best) > 0.5f) best = here, sinceMoved = 0;
            if (++sinceMoved > 50) {
                Keys(false, false, true);
                RunFrames(30, kDt);
                Keys(true, false, false);
                RunFrames(40, kDt);
                i += 70;
                sinceMoved = 0;
                path.clear();
                continue;
            }
            Vec3 fwd = player_->transform().forward();
            float err = std::atan2(fwd.x * to.z - fwd.z * to.x, fwd.x * to.x + fwd.z * to.z) * 180.0f / float(M_PI);
            // A positive angle lies to the left, and D turns right.
            bool turn = std::fabs(err) > 15;
            Keys(!turn || std::fabs(err) < 45, turn && err > 0, turn && err < 0);
            RunFrames(1, kDt);
        }
        Keys(false, false, false);
        RunFrames(2, kDt);
        return done();
    }

    // Turns on the spot until the brumblet faces the point.
    void Face(Vec3 point, int frames) {
        for (int i = 0; i < frames; ++i) {
            Vec3 to = point - player_->transform().position();
            to.y = 0;
            Vec3 fwd = player_->transform().forward();
            float err = std::atan2(fwd.x * to.z - fwd.z * to.x, fwd.x * to.x + fwd.z * to.z) * 180.0f / float(M_PI);
            if (std::fabs(err) < 6) break;
            Keys(false, err > 0, err < 0);
            RunFrames(1, kDt);
        }
        Keys(false, false, false);
        RunFrames(1, kDt);
    }
};

TEST_P(BossWithRockets, TheBossIsKilledWithRocketsFromTheBoxesOfTheTown) {
    const MissionCase c = GetParam();
    Load(c.level, c.boss);
    RunFrames(30, kDt);  // the brumblet settles on the ground
    const int deadline = Time::frameCount() + int(c.seconds / kDt);
    int shots = 0, boxes = 0;
    while (!completed_ && Time::frameCount() < deadline) {
        GameObject* boss = NextTarget(c);
        ASSERT_NE(boss, nullptr) << "no boss in the town";
        if (Control::BazookaAmmo() == 0) {
            GameObject* box = Nearest([](GameObject& go) {
                auto* s = go.GetComponent<AddScores>();
                return s && s->ammo > 0 && go.activeInHierarchy() && go.transform().position().y < 2;
            });
            ASSERT_NE(box, nullptr) << "no rocket box left after " << shots << " shots";
            boxes += WalkAlong(box->transform().position(), 0, 1500, [&] { return !box->activeInHierarchy(); });
            continue;
        }
        // Within 20 of him, where he is in sight and the blast reaches him.
        const Vec3 at = boss->transform().position();
        if (glm::length(Vec3(at.x, 0, at.z) -
                        Vec3(player_->transform().position().x, 0, player_->transform().position().z)) > 15) {
            WalkAlong(at, 12, 300, [] { return false; });
            continue;
        }
        Face(boss->transform().position(), 100);
        const int before = Control::BazookaAmmo();
        ASSERT_NO_FATAL_FAILURE(Fire());
        EXPECT_EQ(Control::BazookaAmmo(), before - 1) << "a ready bazooka fires on one press";
        ++shots;
        RunFrames(55, kDt);  // the rocket flies, bursts, and the gun recharges
    }
    EXPECT_TRUE(completed_) << "mission " << c.level << " was not completed in " << c.seconds << " s; health "
                            << Control::Health() << ", " << shots << " shots from " << boxes << " boxes";
    EXPECT_EQ(PlayerData::highestLevel, PlayerData::kMissionCount);
}

INSTANTIATE_TEST_SUITE_P(Town, BossWithRockets,
                         testing::Values(MissionCase{30, Deed::Man, ItemType::Godzila, 240, true}),
                         [](const testing::TestParamInfo<MissionCase>& info) {
                             return "Mission" + std::to_string(info.param.level);
                         });

}  // namespace
