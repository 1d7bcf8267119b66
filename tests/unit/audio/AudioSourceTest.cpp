// Audio sources on the recording device: what plays, on which voice, how loud, and for how long.
#include "engine/audio/Audio.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {
using namespace engine;
using testing_support::RuntimeTest;
using Kind = AudioRequest::Kind;

// A clip of a set length, so that timings can be checked to the frame.
std::unique_ptr<AudioClip> Beep(const char* name, float seconds) {
    return std::make_unique<AudioClip>(name, 22050, std::vector<int16_t>(size_t(seconds * 22050), 3000));
}

class AudioSourceTest : public RuntimeTest {
protected:
    AudioSource* Source(const char* name, AudioClip* clip = nullptr) {
        auto* s = GameObject::Create(name)->AddComponent<AudioSource>();
        s->clip(clip);
        return s;
    }
    std::vector<AudioVoice> VoicesOf(const std::string& source) {
        std::vector<AudioVoice> out;
        for (auto& v : Audio::Voices())
            if (v.source == source) out.push_back(v);
        return out;
    }
    std::unique_ptr<AudioClip> music_ = Beep("music", 5);
    std::unique_ptr<AudioClip> beep_ = Beep("beep", 0.5f);
};

TEST_F(AudioSourceTest, OneShotsOverlapOneAnotherAndTheClipWhichStaysAssigned) {
    AudioSource* s = Source("Player", music_.get());
    s->Play();
    s->PlayOneShot(beep_.get());
    s->PlayOneShot(beep_.get(), 0.5f);
    s->PlayOneShot("coin");
    RunFrames(1);

    EXPECT_EQ(s->clip(), music_.get());
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->voiceCount(), 4);
    auto voices = VoicesOf("Player");
    ASSERT_EQ(voices.size(), 4u);
    EXPECT_EQ(std::count_if(voices.begin(), voices.end(), [](auto& v) { return v.oneShot; }), 3);

    auto& r = Audio::Requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].kind, Kind::Play);
    EXPECT_EQ(r[0].clip, "music");
    EXPECT_FALSE(r[0].oneShot);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(r[i].kind, Kind::PlayOneShot);
        EXPECT_TRUE(r[i].oneShot);
        EXPECT_EQ(r[i].source, "Player");
    }
    EXPECT_EQ(r[2].volumeScale, 0.5f);
    EXPECT_EQ(r[3].clip, "coin");
}

TEST_F(AudioSourceTest, VolumePitchAndMuteApplyToOneShotsAlreadyPlaying) {
    AudioSource* s = Source("Sound");
    AudioSource* other = Source("Other");
    s->volume(0.5f);
    s->PlayOneShot(beep_.get(), 0.5f);
    other->PlayOneShot(beep_.get());
    ASSERT_EQ(VoicesOf("Sound").size(), 1u);
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].gain, 0.25f);

    s->volume(1);
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].gain, 0.5f);
    s->pitch(1.5f);
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].pitch, 1.5f);
    s->mute(true);
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].gain, 0.0f);
    // Only this source's sounds change.
    EXPECT_FLOAT_EQ(VoicesOf("Other")[0].gain, 1.0f);
    EXPECT_FLOAT_EQ(VoicesOf("Other")[0].pitch, 1.0f);

    s->volume(7);
    EXPECT_EQ(s->volume(), 1.0f);
}

struct Timing {
    const char* name;
    float pitch;
    float timeScale;
    bool loop;
    int framesPlaying;  // frames of 0.1 s during which the half-second beep is still heard
};

class AudioTimingTest : public AudioSourceTest, public ::testing::WithParamInterface<Timing> {};

// Starts its source in the middle of the first frame, as game code does.
class PlayInFirstUpdate : public Behaviour {
public:
    AudioSource* source = nullptr;
    void Update() override {
        if (Time::frameCount() == 1) source->Play();
    }
};

TEST_P(AudioTimingTest, SoundsEndAfterTheirLengthInRealTime) {
    const Timing& t = GetParam();
    AudioSource* s = Source("Timer", beep_.get());
    s->pitch(t.pitch);
    s->loop(t.loop);
    s->gameObject().AddComponent<PlayInFirstUpdate>()->source = s;
    Time::timeScale(t.timeScale);
    int frames = 0;
    for (int i = 0; i < 100; ++i) {
        RunFrames(1, 0.1);
        if (!s->isPlaying()) break;
        ++frames;
    }
    EXPECT_EQ(frames, t.framesPlaying);
    if (!t.loop) {
        EXPECT_TRUE(Audio::Voices().empty()) << "the voice goes back to the pool";
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, AudioTimingTest,
                         ::testing::Values(Timing{"AtNormalPitch", 1, 1, false, 5}, Timing{"FasterAtHigherPitch", 2, 1, false, 3},
                                           Timing{"WhileThePauseStopsGameTime", 1, 0, false, 5},
                                           Timing{"NeverWhenLooped", 1, 1, true, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSourceTest, PausedSoundsHoldTheirPlaceAndStopEndsEverySoundOfTheSource) {
    AudioSource* s = Source("Radio", music_.get());
    s->Play();
    s->PlayOneShot(beep_.get());
    RunFrames(2, 0.1);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    RunFrames(10, 0.1);
    EXPECT_EQ(s->voiceCount(), 2);
    EXPECT_NEAR(s->time(), 0.2f, 1e-4f);
    s->UnPause();
    RunFrames(2, 0.1);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.4f, 1e-4f);
    s->Stop();
    EXPECT_EQ(s->voiceCount(), 0);
    s->Play();  // from the start again
    RunFrames(1, 0.1);
    EXPECT_NEAR(s->time(), 0.1f, 1e-4f);
}

TEST_F(AudioSourceTest, AFullPoolCutsTheOldestOneShotButNeverAClip) {
    AudioSource* music = Source("Music", music_.get());
    music->loop(true);
    music->Play();
    AudioSource* crowd = Source("Crowd");
    const int total = Audio::maxVoices() + 5;
    for (int i = 0; i < total; ++i) crowd->PlayOneShot(beep_.get());
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(crowd->voiceCount(), Audio::maxVoices() - 1);
    EXPECT_EQ(int(Audio::Requests().size()), total + 1);

    // Once they end, their voices are free for new sounds.
    RunFrames(6, 0.1);
    EXPECT_EQ(crowd->voiceCount(), 0);
    EXPECT_EQ(int(Audio::Voices().size()), 1);
    crowd->PlayOneShot(beep_.get());
    EXPECT_EQ(crowd->voiceCount(), 1);
}

TEST_F(AudioSourceTest, SoundsStopWhenTheSourceGoesAway) {
    struct Case {
        const char* how;
        void (*end)(AudioSource*);
    };
    const Case cases[] = {
        {"disabled", [](AudioSource* s) { s->enabled(false); }},
        {"deactivated", [](AudioSource* s) { s->gameObject().SetActive(false); }},
        {"destroyed", [](AudioSource* s) { World::Destroy(&s->gameObject()); }},
        {"removed", [](AudioSource* s) { World::Destroy(s); }},
    };
    AudioSource* bystander = Source("Bystander");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        AudioSource* s = Source(c.how, music_.get());
        s->Play();
        s->PlayOneShot(beep_.get());
        bystander->PlayOneShot(music_.get());
        RunFrames(1);
        c.end(s);
        RunFrames(1);
        EXPECT_TRUE(VoicesOf(c.how).empty());
        EXPECT_EQ(bystander->voiceCount(), 1);
        bystander->Stop();
    }
}

TEST_F(AudioSourceTest, AnInactiveSourcePlaysNothingWithOneWarning) {
    AudioSource* s = Source("Asleep", beep_.get());
    s->enabled(false);
    for (int i = 0; i < 3; ++i) {
        s->Play();
        s->PlayOneShot(beep_.get());
    }
    EXPECT_TRUE(Audio::Voices().empty());
    EXPECT_TRUE(Audio::Requests().empty());
    EXPECT_EQ(log_.Count("Asleep"), 1);
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysEachTimeTheSourceComesOn) {
    auto* go = GameObject::Create("Jukebox");
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip(beep_.get());
    EXPECT_TRUE(s->playOnAwake());
    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(Audio::Requests().size(), 2u);
    s->playOnAwake(false);
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_FALSE(s->isPlaying());
}

// Each way of naming a clip that does not exist, played many times.
struct Missing {
    const char* name;
    const char* recipe;  // written to the data folder; null for none
};

class MissingClipTest : public AudioSourceTest, public ::testing::WithParamInterface<Missing> {};

TEST_P(MissingClipTest, PlaysNothingAndWarnsOnce) {
    const Missing& m = GetParam();
    if (m.recipe) {
        WriteFile(std::string("audio/") + m.name + ".json", m.recipe);
        Data::SetDir(dir_);
    }
    AudioSource* s = Source("Speaker");
    for (int i = 0; i < 5; ++i) {
        s->PlayOneShot(m.name);
        s->PlayOneShot(AudioClips::Get(m.name), 0.5f);
        s->clip(AudioClips::Get(m.name));
        s->Play();
        RunFrames(1);
    }
    EXPECT_TRUE(Audio::Requests().empty());
    EXPECT_TRUE(Audio::Voices().empty());
    EXPECT_EQ(log_.Texts(LogLevel::Warning).size(), 1u) << ::testing::PrintToString(log_.Texts());
    EXPECT_EQ(log_.Count(m.name), 1);
}

INSTANTIATE_TEST_SUITE_P(Clips, MissingClipTest,
                         ::testing::Values(Missing{"no_such_sound", nullptr}, Missing{"not_json", "{\"tone\": "},
                                           Missing{"bad_recipe", R"({"tone": "sine", "freq": "H9", "duration": 0.1})"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSourceTest, SourcesLoadFromSceneDataAndPlayOnLoad) {
    auto scene = WriteFile("scene.json", R"({"objects": [
        {"name": "Horn", "components": [{"type": "AudioSource", "clip": "train_horn", "volume": 0.2, "pitch": 0.9,
                                         "loop": true}]},
        {"name": "Quiet", "components": [{"type": "AudioSource", "clip": "coin", "playOnAwake": false}]},
        {"name": "Nothing", "components": [{"type": "AudioSource", "clip": null}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(scene.string()));
    RunFrames(1);
    auto& r = Audio::Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].clip, "train_horn");
    EXPECT_EQ(r[0].source, "Horn");
    EXPECT_FLOAT_EQ(r[0].volume, 0.2f);
    EXPECT_FLOAT_EQ(r[0].pitch, 0.9f);
    EXPECT_TRUE(r[0].loop);
    auto* quiet = World::Find("Quiet")->GetComponent<AudioSource>();
    ASSERT_NE(quiet->clip(), nullptr);
    EXPECT_EQ(quiet->clip()->name(), "coin");
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty());

    auto bad = WriteFile("bad.json", R"({"objects": [{"name": "X", "components": [{"type": "AudioSource", "clip": 3}]}]})");
    EXPECT_FALSE(World::LoadSceneNow(bad.string()));
    EXPECT_EQ(log_.Count("/objects/0/components/0/clip: expected a clip name"), 1);
}

TEST_F(AudioSourceTest, ResetStopsEverythingAndForgetsTheRecord) {
    Source("Loud", music_.get())->Play();
    World::Reset();
    EXPECT_TRUE(Audio::Voices().empty());
    EXPECT_TRUE(Audio::Requests().empty());
}

}  // namespace
