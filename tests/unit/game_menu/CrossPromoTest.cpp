// The cross-promotion banner: its list format, and the real menu scene fetching the list and the
// picture from a local server started by the test, through the web layer, and opening the store
// page on a press; with the server slow, huge, talking garbage or down, the menu is as without it.
#include "engine/net/NetSettings.h"
#include "game/promo/CrossPromoSettings.h"
#include "tests/support/GameBuildSettings.h"
#include "engine/net/Http.h"
#include "engine/net/Url.h"
#include "game/level/MenuController.h"
#include "game/promo/CrossPromoBanner.h"
#include "game/promo/CrossPromoData.h"
#include "tests/support/LevelFixture.h"
#include "tests/unit/net/LocalHttpServer.h"

#include <gmock/gmock.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;
using Answer = test::LocalHttpServer::Answer;

namespace {

// Binary mode keeps the PNG bytes unchanged. A path that cannot be opened gives an empty string,
// not an error: SetUp checks the picture for that, and Opened relies on it when no address was
// written.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// --- the list ---------------------------------------------------------------------------------

struct ParseCase {
    // Becomes the last part of the generated test name, so it must be unique within the table and
    // made of letters and digits.
    const char* name;
    std::string text;
    std::vector<CrossGame> games;
};

}  // namespace
// googletest finds PrintTo through the namespace of the printed type, and that lookup does not see
// into an unnamed namespace, so the function stands outside it. It makes a failed list comparison
// readable.
void PrintTo(const CrossGame& g, std::ostream* os) {
    *os << "(" << g.img << ", " << g.bundle << ", " << g.iosId << ")";
}
namespace {

class ListFormat : public testing::TestWithParam<ParseCase> {};

// The whole vector is compared, so the order of the games counts, as does an empty iosId where a
// line has two fields.
TEST_P(ListFormat, LinesAndFieldsSplitOnEitherSeparator) {
    EXPECT_EQ(CrossPromoBanner::Parse(GetParam().text), GetParam().games);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListFormat,
    testing::Values(
        ParseCase{
            "CrLf", "a.png;p.q.one\r\nb.png,p.q.two,123", {{"a.png", "p.q.one", ""}, {"b.png", "p.q.two", "123"}}},
        ParseCase{"LfAndCrAlone",
                  "a;x.y.a\nb;x.y.b\rc;x.y.c\n",
                  {{"a", "x.y.a", ""}, {"b", "x.y.b", ""}, {"c", "x.y.c", ""}}},
        ParseCase{"ExtraFieldsIgnoredNothingTrimmed", " a ; x.y.z ;9;more,still", {{" a ", " x.y.z ", "9"}}},
        ParseCase{"ShortLinesSkipped", "just-a-picture.png\n\n\r\nb.png;p.q.b\nhello", {{"b.png", "p.q.b", ""}}},
        ParseCase{"WithoutAStoreIdSkipped", "a.png;\nb.png,,9\nc.png;p.q.c", {{"c.png", "p.q.c", ""}}},
        ParseCase{"Nothing", "", {}},
        // No store page or picture has an address this long; the rest of the list stays.
        ParseCase{
            "OverlongStoreIdLeftOut", "a.png;" + std::string(200000, 'p') + "\nb.png;p.q.b", {{"b.png", "p.q.b", ""}}},
        ParseCase{"OverlongPictureLeftOut",
                  "https://x.test/" + std::string(3000, 'a') + ";p.q.a\nb;p.q.b",
                  {{"b", "p.q.b", ""}}},
        ParseCase{"LongestStoreIdKept", "a;" + std::string(2028, 'p'), {{"a", std::string(2028, 'p'), ""}}},
        // Bytes that are not UTF-8 become U+FFFD; well-formed text, any script, stays as it is.
        ParseCase{"ByteNotTextReplaced", "a;\xff\n", {{"a", "\xEF\xBF\xBD", ""}}},
        ParseCase{"CutSequencesReplacedWholeOnesKept",
                  "\xC3\xA9t\xC3;q.\xF0\x9F\x98\x80;\xE2\x82",
                  {{"\xC3\xA9t\xEF\xBF\xBD", "q.\xF0\x9F\x98\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"}}}),
    [](const auto& info) { return std::string(info.param.name); });

class PromoList : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        BuildSettings s;
        // Init compares the list with this identifier to find the running game, and GetCompanyName
        // is expected to give its middle part, "tumblewick".
        s.Edit<AppSettings>().identifier = "com.tumblewick.brumblet";
        Application::Configure(s);
    }
    void TearDown() override {
        // The application settings are process-wide, so the defaults go back before the next test.
        Application::Configure(BuildSettings{});
        RuntimeTest::TearDown();
    }
};

// The first entry with the running game's identifier goes and a later duplicate stays: of three
// entries two are left, with c.png in second place.
TEST_F(PromoList, TheRunningGameIsDroppedOnceAndTheStoreLinkIsBuilt) {
    CrossPromoBanner banner;
    banner.Init("a.png;com.tumblewick.brumblet\nb.png;p.q.two\nc.png;com.tumblewick.brumblet\n");
    ASSERT_EQ(banner.tempBase.size(), 2u);
    EXPECT_EQ(banner.tempBase[0].bundle, "p.q.two");
    EXPECT_EQ(banner.tempBase[1].img, "c.png");
    EXPECT_EQ(banner.tempBase[0].GetUrl(), "market://details?id=p.q.two");

    // With the flag off the running game's own entry is kept. The size of 1 also shows that Init
    // replaces the earlier list instead of adding to it.
    banner.removeThisApp = false;
    banner.Init("a.png;com.tumblewick.brumblet\n");
    EXPECT_EQ(banner.tempBase.size(), 1u);

    {
        // The capture has its own scope, so its texts hold what this one Init call logs and the
        // exact comparison works.
        LogCapture log;
        // Both entries are too long, the second by one byte: 20 + 2029 = 2049. They share one log
        // line with a count, and the list of the call before is emptied.
        banner.Init("a;" + std::string(200000, 'p') + "\nb;" + std::string(2029, 'p') + "\n");
        EXPECT_TRUE(banner.tempBase.empty());
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"promo list: 2 game(s) left out: a picture or store address "
                                                        "longer than 2048 bytes"});
    }

    EXPECT_EQ(CrossPromoBanner::GetCompanyName(), "tumblewick");
    // The lone brace at the end must come through untouched; the numbered placeholders are what
    // gets replaced.
    EXPECT_EQ(CrossPromoBanner::RequestAddress("http://h/{0}/{1}/list.txt?{", "tumblewick", "android"),
              "http://h/tumblewick/android/list.txt?{");
}

// --- the menu with a server ---------------------------------------------------------------------

// Web transfers and address openers deliver between frames, as in the game's runner.
class WebPump : public EngineModule {
public:
    void PollInput() override {
        Http::Poll();
        Application::PollOpeners();
    }
};

// The real menu against a local server. Routes and settings have to be in place before OpenMenu,
// because the banner asks for its list once the menu starts running.
class Banner : public game_test::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(server_.running());
        std::vector<std::string> errors;
        auto settings = testing_support::LoadGameBuildSettings((Data::Dir() / "settings.json").string(), errors);
        ASSERT_TRUE(settings) << testing::PrintToString(errors);
        // {0} and {1} are filled with the company and the platform, giving
        // /tumblewick/android/games.txt, the path the tests route.
        settings->Edit<CrossPromoSettings>().bannerServerURL = server_.Url("/{0}/{1}/games.txt");
        Application::Configure(*settings);
        SetCurrentBuildSettings(*settings);
        opener_ = dir_ / "opener";
        opened_ = dir_ / "opened.txt";
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string() << "'\n";
        fs::permissions(opener_, fs::perms::owner_all);
        Application::SetOpener(opener_.string());
        Http::Options o;
        // Short limits, so that a server that does not answer holds a transfer for two seconds at
        // most.
        o.totalTimeoutSeconds = 2;
        o.connectTimeoutSeconds = 1;
        Http::SetOptions(o);
        // The module is a member of the fixture, so TearDown has to take it out of the world
        // before the fixture is destroyed.
        World::AddModule(&web_);
        picture_ = ReadFile(fs::path(BRUMBLET_DATA_DIR) / "textures" / "joystick_ring.png");
        ASSERT_FALSE(picture_.empty());
    }
    void TearDown() override {
        // The pump and the scene go before the web layer shuts down, so nothing in the menu is
        // left waiting for a transfer. After that the process-wide options, opener and settings
        // return to their defaults.
        World::RemoveModule(&web_);
        World::Reset();
        Http::Shutdown();
        Http::SetOptions(Http::Options{});
        Application::SetOpener("");
        Application::Configure(BuildSettings{});
        SetCurrentBuildSettings(BuildSettings{});
        LevelTest::TearDown();
    }
    void ServeGoodList() {
        // The two lines use different separators on purpose. The second is the running game, which
        // is dropped, so /mine.png needs no route.
        server_.Route(
            "/tumblewick/android/games.txt",
            Answer{200, "http://127.0.0.1:" + std::to_string(server_.port()) + "/other.png;com.tumblewick.other\r\n" +
                            server_.Url("/mine.png") + ",com.tumblewick.brumblet,77\r\n"});
        server_.Route("/other.png", Answer{200, picture_});
    }
    void OpenMenu() {
        ASSERT_TRUE(World::LoadSceneNow("menu")) << testing::PrintToString(log_.Texts());
        // One frame lets the menu's components start, which is when the banner decides whether to
        // ask.
        RunFrames(1);
    }
    CrossPromoBanner* Promo() {
        // Looked up afresh on each call, since loading the menu again replaces the object and
        // would leave a kept pointer dangling.
        GameObject* go = World::Find("Menu/MainPanel/CrossPromo");
        return go ? go->GetComponent<CrossPromoBanner>() : nullptr;
    }
    bool Shown() {
        CrossPromoBanner* b = Promo();
        return b && b->GetComponent<Canvas>()->enabled();
    }
    // Frames until the banner shows, or the given number of frames of real time have gone by;
    // the frames themselves never wait.
    void RunUntilShown(int frames) {
        // The 5 ms sleep gives the server real time to answer: 600 frames allow at least 3 s, 300
        // frames 1.5 s. Where no banner is expected, the full count is spent.
        for (int i = 0; i < frames && !Shown(); ++i) {
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void Tap(const std::string& path) {
        GameObject* go = World::Find(path);
        ASSERT_NE(go, nullptr) << path;
        // The press is set for the coming frame; the four frames after it let the press, the
        // release and their effects go through.
        input->Tap(Time::frameCount() + 1, go->GetComponent<RectTransform>()->screenRect().center());
        RunFrames(4);
    }
    std::string Opened() {
        // The opener is a separate process, so its file is complete only after it has been waited
        // for.
        Application::WaitForOpeners();
        return ReadFile(opened_);
    }
    // The menu still does its work: the missions button opens the level list.
    void ExpectMenuWorks() {
        Tap("Menu/MainPanel/MissionsButton");
        GameObject* levels = World::Find("Menu/Levels");
        EXPECT_TRUE(levels && levels->activeInHierarchy());
    }

    test::LocalHttpServer server_;
    WebPump web_;
    std::string picture_;
    fs::path opener_, opened_;
};

TEST_F(Banner, TheMenuShowsAnotherGameAndAPressOpensItsStorePage) {
    ServeGoodList();
    OpenMenu();
    // The reply cannot have been delivered yet, so the banner must still be hidden.
    EXPECT_FALSE(Shown());
    RunUntilShown(600);
    ASSERT_TRUE(Shown()) << testing::PrintToString(log_.Texts());
    // The running game was dropped, so the other one is the only choice.
    CrossPromoBanner* b = Promo();
    EXPECT_EQ(b->bannerAppURL, "market://details?id=com.tumblewick.other");
    auto picture = World::Find("Menu/MainPanel/CrossPromo/Banner/Picture")->GetComponent<Image>()->picture;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, DecodeImage(picture_).width);

    Tap("Menu/MainPanel/CrossPromo/Banner");
    EXPECT_FALSE(Shown());
    // The log has the market address as requested, while the opener receives the web address of
    // the same store page.
    EXPECT_EQ(Opened(), "https://play.google.com/store/apps/details?id=com.tumblewick.other\n");
    EXPECT_THAT(log_.Texts(), testing::Contains("OPEN market://details?id=com.tumblewick.other"));
}

TEST_F(Banner, OnceAShowingPerRunAcrossMenuLoads) {
    ServeGoodList();
    OpenMenu();
    RunUntilShown(600);
    ASSERT_TRUE(Shown());
    // The number of connections so far; an unchanged number after the second load proves that no
    // request was made, not merely that no banner appeared.
    const int asked = server_.connections();
    EXPECT_TRUE(CrossPromoData::isCrossShowed);

    OpenMenu();
    RunUntilShown(60);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(server_.connections(), asked) << "a once-only banner asked again";

    // Without the once-only flag the banner shows on every load.
    ASSERT_TRUE(World::LoadSceneNow("menu"));
    // The flag has to change before the first frame, so this loads the scene directly: OpenMenu
    // would run a frame with the flag still set.
    Promo()->onceShow = false;
    RunFrames(1);
    RunUntilShown(600);
    EXPECT_TRUE(Shown());
}

TEST_F(Banner, AListWithBytesThatAreNotTextLeavesTheStateWritable) {
    // Five bytes: a picture "a", a bundle of one byte that is not UTF-8.
    server_.Route("/tumblewick/android/games.txt", Answer{200, std::string("a;\xff\n")});
    OpenMenu();
    // Waits for the list and not for the banner, since "a" is no address a picture could come
    // from.
    for (int i = 0; i < 600 && Promo()->tempBase.empty(); ++i) {
        RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(Promo()->tempBase.size(), 1u) << testing::PrintToString(log_.Texts());
    EXPECT_EQ(Promo()->tempBase[0].bundle, "\xEF\xBF\xBD");
    RunFrames(10);
    // The replaced byte is what makes this pass: a raw 0xFF in the bundle is not valid UTF-8 and
    // could not be written as strict JSON.
    EXPECT_NO_THROW(World::StateHash());
    // Strict JSON, as any reader of a dump is.
    EXPECT_NO_THROW(World::DumpState().dump());
    EXPECT_FALSE(Shown());
    ExpectMenuWorks();
}

TEST_F(Banner, APictureFarLargerThanTheBannerIsRefusedFromItsHeaderWithOneLine) {
    // 4096x4096 of one grey compresses to little; unpacked it would take 64 MiB.
    std::string huge;
    const std::vector<std::uint8_t> grey(size_t(4096) * 4096, 128);
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &huge, 4096, 4096, 1, grey.data(), 4096);
    // The file must fit the download limit, or it would be refused for its bytes and the check of
    // its pixel size would not be reached.
    ASSERT_LT(huge.size(), Http::GetOptions().maxImageBytes);
    server_.Route("/tumblewick/android/games.txt", Answer{200, server_.Url("/huge.png") + ";com.tumblewick.other\n"});
    server_.Route("/huge.png", Answer{200, huge});
    OpenMenu();
    RunUntilShown(300);
    EXPECT_FALSE(Shown());
    // A count of exactly one also shows that the refused picture is not tried again on later
    // frames.
    EXPECT_EQ(log_.Count("picture of 4096x4096 pixels is larger than 2048x1024, the most its use needs; not decoded"),
              1)
        << testing::PrintToString(log_.Texts());
    ExpectMenuWorks();
}

struct Trouble {
    const char* name;
    Answer list;
    // Tells the test to build the list itself, because the server's port is not known when the
    // parameters are made.
    bool pictureGarbage = false;
};

void PrintTo(const Trouble& t, std::ostream* os) { *os << t.name; }

class BannerTrouble : public Banner, public testing::WithParamInterface<Trouble> {};

TEST_P(BannerTrouble, TheMenuWorksAsWithoutABanner) {
    Trouble t = GetParam();
    // The list points at this server's picture, which is not a picture at all.
    if (t.pictureGarbage) t.list.body = server_.Url("/other.png") + ";com.tumblewick.other\n";
    server_.Route("/tumblewick/android/games.txt", t.list);
    // Outside the garbage picture case a good picture is served, so a hidden banner is down to the
    // list alone.
    server_.Route("/other.png", Answer{200, t.pictureGarbage ? std::string(5000, '\x7f') : picture_});
    OpenMenu();
    RunUntilShown(300);
    EXPECT_FALSE(Shown());
    ExpectMenuWorks();
}

// The 404 carries a body that would parse as a list, so the status has to count. The garbage list
// has no separator and thus yields no game. The last case leaves its body empty for the test to
// fill in.
INSTANTIATE_TEST_SUITE_P(Server, BannerTrouble,
                         testing::Values(Trouble{"Slow", Answer{200, "", {}, true, true}},
                                         Trouble{"Huge", Answer{200, std::string(3 * 1024 * 1024, 'a') + ";p.q.r\n"}},
                                         Trouble{"NotFound", Answer{404, "a.png;p.q.r\n"}},
                                         Trouble{"GarbageList",
                                                 Answer{200, std::string("\x01\x02\xff\xfe garbage without fields\n")}},
                                         Trouble{"GarbagePicture", Answer{200, ""}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Banner, AGameWithoutAStoreIdIsNeverOffered) {
    // One line ends after the separator, the other has an empty id but a third field, which does
    // not make up for it. The picture is served properly, so the absent id is the reason nothing
    // shows.
    server_.Route("/tumblewick/android/games.txt",
                  Answer{200, server_.Url("/other.png") + ";\r\n" + server_.Url("/other.png") + ",,77\n"});
    server_.Route("/other.png", Answer{200, picture_});
    OpenMenu();
    RunUntilShown(300);
    EXPECT_FALSE(Shown());
    ExpectMenuWorks();
}

TEST_F(Banner, WithTheServerDownTheMenuWorks) {
    // An address where nothing listens: a port that was just free.
    std::string down;
    {
        // The inner scope destroys this server, which frees its port, while the address outlives
        // it.
        test::LocalHttpServer gone;
        down = gone.Url("/{0}/{1}/games.txt");
    }
    // Changes a copy of the current settings, so the rest stays as SetUp made it, and puts it in
    // place before the menu loads.
    BuildSettings s = CurrentBuildSettings();
    s.Edit<CrossPromoSettings>().bannerServerURL = down;
    SetCurrentBuildSettings(s);
    OpenMenu();
    RunUntilShown(300);
    EXPECT_FALSE(Shown());
    ExpectMenuWorks();
}

}  // namespace
