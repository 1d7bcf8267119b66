// Audio sources on the recording device: what plays, on which voice, how loud, and for how long.
#include "engine/audio/Audio.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {
using namespace engine;
using testing_support::RuntimeTest;
using Kind = AudioRequest::Kind;

// A clip of a set length, so that timings can be checked to the frame.
std::unique_ptr<AudioClip> Beep(const char* name, float seconds) {
    // The sample count is rounded down: 0.5 s gives 11025 samples. The level is constant and not
    // zero, so the clip itself is not silence.
    return std::make_unique<AudioClip>(name, 22050, std::vector<int16_t>(size_t(seconds * 22050), 3000));
}

class AudioSourceTest : public RuntimeTest {
protected:
    AudioSource* Source(const char* name, AudioClip* clip = nullptr) {
        // playOnAwake is on by default, so the clip is handed over after AddComponent: the source
        // has then already come on with nothing to play, and sounds start where a test calls Play.
        auto* s = GameObject::Create(name)->AddComponent<AudioSource>();
        s->clip(clip);
        return s;
    }
    // A snapshot by value: ask again after any change. Sources that share a name, such as the many
    // "Loud" ones, are gathered together.
    std::vector<AudioVoice> VoicesOf(const std::string& source) {
        std::vector<AudioVoice> out;
        for (auto& v : Audio::Voices())
            if (v.source == source) out.push_back(v);
        return out;
    }
    // Sources are given raw pointers, so the fixture keeps the clips for the length of a test.
    // Five seconds is long enough that the clip does not run out by itself in the tests that play
    // it without looping.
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
    // One for the assigned clip and one for each of the three one-shots; a one-shot neither
    // replaces the clip nor another one-shot.
    EXPECT_EQ(s->voiceCount(), 4);
    auto voices = VoicesOf("Player");
    ASSERT_EQ(voices.size(), 4u);
    EXPECT_EQ(std::count_if(voices.begin(), voices.end(), [](auto& v) { return v.oneShot; }), 3);

    auto& r = Audio::Requests();
    // The record is in the order of the calls, so index 0 is the Play and 1 to 3 are the
    // one-shots. The size is asserted first because the indexing below relies on it.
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
    // 0.5 of the source times 0.5 of the shot. No frame runs in this test, so each setter must
    // reach the playing voice at once.
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].gain, 0.25f);

    s->volume(1);
    // The shot's own scale is kept apart from the source's volume: raising the source to 1 gives 1
    // x 0.5, not 1.
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].gain, 0.5f);
    s->pitch(1.5f);
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].pitch, 1.5f);
    s->mute(true);
    // The muted sound still has a voice here, at gain 0, because no frame has passed. Running one
    // first would take the voice away from a silent sound and leave nothing at index 0.
    EXPECT_FLOAT_EQ(VoicesOf("Sound")[0].gain, 0.0f);
    // Only this source's sounds change.
    EXPECT_FLOAT_EQ(VoicesOf("Other")[0].gain, 1.0f);
    EXPECT_FLOAT_EQ(VoicesOf("Other")[0].pitch, 1.0f);

    // Volumes above the range are clamped to 1 by the setter, as reading the value back shows.
    s->volume(7);
    EXPECT_EQ(s->volume(), 1.0f);
}

struct Timing {
    const char* name;
    float pitch;
    float timeScale;
    bool loop;
    // At pitch 1 the beep fills five frames. At pitch 2 it lasts 0.25 s, which reaches into a
    // third frame, hence 3.
    int framesPlaying;  // frames of 0.1 s during which the half-second beep is still heard
    float volume = 1;
    bool crowdedOut = false;  // louder loops hold every device voice
};

// AudioSourceTest already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second base.
class AudioTimingTest : public AudioSourceTest, public ::testing::WithParamInterface<Timing> {};

// Starts its source in the middle of the first frame, as game code does.
class PlayInFirstUpdate : public Behaviour {
public:
    // Must be set before the first frame, as Update uses it without a check.
    AudioSource* source = nullptr;
    void Update() override {
        // Just the first frame: starting the beep again on later ones would keep it from ever
        // ending.
        if (Time::frameCount() == 1) source->Play();
    }
};

TEST_P(AudioTimingTest, SoundsEndAfterTheirLengthInRealTime) {
    const Timing& t = GetParam();
    AudioSource* s = Source("Timer", beep_.get());
    s->pitch(t.pitch);
    s->loop(t.loop);
    s->gameObject().AddComponent<PlayInFirstUpdate>()->source = s;
    s->volume(t.volume);
    // Fills every device voice with loops at volume 1, louder than the 0.5 of the crowded-out
    // rows, so the timed beep gets none of them.
    if (t.crowdedOut)
        for (int i = 0; i < Audio::maxVoices(); ++i) {
            AudioSource* loud = Source("Loud", music_.get());
            loud->loop(true);
            loud->Play();
        }
    // Unheard sounds must keep the same time as heard ones, so the silent and crowded-out rows
    // expect the same frame counts as their audible counterparts.
    const bool heard = t.volume > 0 && !t.crowdedOut;
    // With a scale of 0 game time stands still, while the 0.1 s handed to RunFrames still has to
    // carry the sound to its end.
    Time::timeScale(t.timeScale);
    int frames = 0;
    // The cap ends the looped rows: for them 100 frames means the sound was still going when the
    // test gave up waiting.
    for (int i = 0; i < 100; ++i) {
        RunFrames(1, 0.1);
        if (!heard) {
            EXPECT_TRUE(VoicesOf("Timer").empty()) << "frame " << i;
        }
        // Checked before counting, so the frame in which the sound ends is left out of the total.
        if (!s->isPlaying()) break;
        ++frames;
    }
    EXPECT_EQ(frames, t.framesPlaying);
    if (!t.loop) {
        EXPECT_EQ(s->voiceCount(), 0);
        // In the crowded rows the loud loops go on holding their voices, so the device is expected
        // to be empty just in the others.
        if (!t.crowdedOut) {
            EXPECT_TRUE(Audio::Voices().empty()) << "the voice goes back to the pool";
        }
    }
}

// The rows come in three sets: heard, silent at volume 0, and crowded out at volume 0.5. The row
// names become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Clips, AudioTimingTest,
                         ::testing::Values(Timing{"AtNormalPitch", 1, 1, false, 5},
                                           Timing{"FasterAtHigherPitch", 2, 1, false, 3},
                                           Timing{"WhileThePauseStopsGameTime", 1, 0, false, 5},
                                           Timing{"NeverWhenLooped", 1, 1, true, 100},
                                           Timing{"SilentAtNormalPitch", 1, 1, false, 5, 0},
                                           Timing{"SilentFasterAtHigherPitch", 2, 1, false, 3, 0},
                                           Timing{"SilentWhileThePauseStopsGameTime", 1, 0, false, 5, 0},
                                           Timing{"CrowdedOutAtNormalPitch", 1, 1, false, 5, 0.5f, true},
                                           Timing{"CrowdedOutFasterAtHigherPitch", 2, 1, false, 3, 0.5f, true},
                                           Timing{"CrowdedOutNeverWhenLooped", 1, 1, true, 100, 0.5f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSourceTest, PausedSoundsHoldTheirPlaceAndStopEndsEverySoundOfTheSource) {
    AudioSource* s = Source("Radio", music_.get());
    s->Play();
    s->PlayOneShot(beep_.get());
    RunFrames(2, 0.1);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    // One second of pause is twice the length of the beep, so it would be gone by now if paused
    // sounds kept ageing.
    RunFrames(10, 0.1);
    // A paused source reports that it is not playing, yet its two sounds still count.
    EXPECT_EQ(s->voiceCount(), 2);
    EXPECT_NEAR(s->time(), 0.2f, 1e-4f);
    s->UnPause();
    RunFrames(2, 0.1);
    EXPECT_TRUE(s->isPlaying());
    // 0.2 s before the pause and 0.2 s after it; the second spent paused adds nothing.
    EXPECT_NEAR(s->time(), 0.4f, 1e-4f);
    s->Stop();
    EXPECT_EQ(s->voiceCount(), 0);
    s->Play();  // from the start again
    RunFrames(1, 0.1);
    // Play after Stop begins at zero, so one frame gives 0.1. Resuming at the old place would give
    // 0.5.
    EXPECT_NEAR(s->time(), 0.1f, 1e-4f);
}

TEST_F(AudioSourceTest, AFullDeviceGivesItsVoicesToTheNewestOneShotsButNeverCutsAClip) {
    AudioSource* music = Source("Music", music_.get());
    music->loop(true);
    music->Play();
    AudioSource* crowd = Source("Crowd");
    // With the looping music this asks for six sounds more than the device has voices.
    const int total = Audio::maxVoices() + 5;
    for (int i = 0; i < total; ++i) crowd->PlayOneShot(beep_.get());
    RunFrames(1, 0.1);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(VoicesOf("Music").size(), 1u);
    // The assigned clip keeps its voice even though every one-shot is as loud, which leaves all
    // voices but one to the crowd.
    EXPECT_EQ(int(VoicesOf("Crowd").size()), Audio::maxVoices() - 1);
    // The ones left off the device play on unheard.
    EXPECT_EQ(crowd->voiceCount(), total);
    // Each one-shot is recorded, including those left off the device, plus the one Play of the
    // music.
    EXPECT_EQ(int(Audio::Requests().size()), total + 1);

    // Once they end, heard or not, their voices are free for new sounds.
    RunFrames(5, 0.1);
    // Six frames of 0.1 s have passed and the beeps last 0.5 s, so both the heard and the unheard
    // ones are over. The looping music is what remains on the device.
    EXPECT_EQ(crowd->voiceCount(), 0);
    EXPECT_EQ(int(Audio::Voices().size()), 1);
    crowd->PlayOneShot(beep_.get());
    EXPECT_EQ(crowd->voiceCount(), 1);
    EXPECT_EQ(VoicesOf("Crowd").size(), 1u);
    // Running out of voices is ordinary and must not fill the log.
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << ::testing::PrintToString(log_.Texts());
}

// A town full of walkers whose murmur loops play from the start at volume 0 (muted, or at a
// volume scale of 0), raised only when the player comes near.
TEST_F(AudioSourceTest, SilentSoundsLeaveTheDeviceToTheOnesHeard) {
    for (int i = 0; i < 100; ++i) {
        AudioSource* walker = Source(("Walker" + std::to_string(i)).c_str(), music_.get());
        walker->loop(true);
        switch (i % 3) {
            case 0: walker->volume(0); break;
            case 1: walker->mute(true); break;
            default:
                // Audible by its own volume; the silence comes from the one-shot's scale: 0.15 x 0
                // = 0.
                walker->volume(0.15f);
                walker->PlayOneShot(beep_.get(), 0);
                break;
        }
        // The third kind has played its one-shot already. Its assigned clip would be heard at 0.15
        // and break the count of voices below.
        if (i % 3 != 2) walker->Play();
    }
    AudioSource* coins = Source("Coins");
    coins->PlayOneShot(beep_.get());
    // Read before any frame has run: the coin must get its voice inside the PlayOneShot call.
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u) << "the coin is heard at once";
    EXPECT_EQ(voices[0].source, "Coins");
    RunFrames(2, 0.1);
    voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].source, "Coins");
    EXPECT_NEAR(voices[0].time, 0.2f, 1e-4f);

    // Walker0 is silent by volume and Walker1 by mute; both must count as playing although they
    // hold no voice.
    EXPECT_TRUE(World::Find("Walker0")->GetComponent<AudioSource>()->isPlaying());
    EXPECT_TRUE(World::Find("Walker1")->GetComponent<AudioSource>()->isPlaying());
    // Every request is on record, heard or not.
    EXPECT_EQ(Audio::Requests().size(), 101u);
    EXPECT_EQ(Audio::Requests().front().source, "Walker0");
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << ::testing::PrintToString(log_.Texts());
}

TEST_F(AudioSourceTest, ASilentLoopRaisedIsHeardWhereItWouldHaveBeen) {
    struct Case {
        float pitch;
        float heardAt;  // seconds into the half-second loop after 8 frames of 0.1 s
    };
    // Eight frames move the loop on by 0.8 s times the pitch, wrapped at 0.5 s: 0.8 leaves 0.3,
    // 0.4 stays as it is, and 1.6 leaves 0.1.
    const Case cases[] = {{1, 0.3f}, {0.5f, 0.4f}, {2, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        // More silent loops than there are voices, so that none could be held back for later.
        std::vector<AudioSource*> walkers;
        for (int i = 0; i < Audio::maxVoices() + 8; ++i) {
            walkers.push_back(Source("Walker", beep_.get()));
            walkers.back()->volume(0);
            walkers.back()->loop(true);
            walkers.back()->Play();
        }
        // An arbitrary walker from the crowd. The index needs a crowd of at least 21, that is 13
        // voices or more.
        AudioSource* near = walkers[20];
        // Set before the first frame, so that the whole silent stretch runs at this pitch.
        near->pitch(c.pitch);
        RunFrames(7, 0.1);
        EXPECT_TRUE(Audio::Voices().empty());
        // Seven frames were spent without a voice. The eighth must put the sound on the device at
        // its running position, not at the start of the clip.
        near->volume(0.15f);
        RunFrames(1, 0.1);
        auto voices = Audio::Voices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_NEAR(voices[0].time, c.heardAt, 1e-3f);
        EXPECT_FLOAT_EQ(voices[0].gain, 0.15f);
        EXPECT_NEAR(near->time(), c.heardAt, 1e-3f);

        // Walking away again: off the device, still going.
        near->volume(0);
        RunFrames(1, 0.1);
        EXPECT_TRUE(Audio::Voices().empty());
        EXPECT_TRUE(near->isPlaying());
        // One more frame after going silent: 0.4, 0.45 and 0.3 s for the three cases. The fmod
        // covers a case whose loop would wrap here.
        EXPECT_NEAR(near->time(), std::fmod(c.heardAt + 0.1f * c.pitch, 0.5f), 1e-3f);
        for (AudioSource* w : walkers) World::Destroy(&w->gameObject());
        RunFrames(1);
    }
}

TEST_F(AudioSourceTest, TheLoudestAreHeardAndTheNextComesInWhenOneEnds) {
    // One loop more than there are voices; with the bell below, two sounds have to go without.
    const int loops = Audio::maxVoices() + 1;
    // Quietest first, so that the louder ones have to push in.
    std::vector<AudioSource*> crowd;
    for (int i = 0; i < loops; ++i) {
        crowd.push_back(Source(("Loop" + std::to_string(i)).c_str(), music_.get()));
        // Loop0 is at 0.01, Loop1 at 0.02 and so on, so the index is also the order of loudness.
        // The bell at 1 must stay above them all.
        crowd.back()->volume(float(i + 1) / 100);
        crowd.back()->loop(true);
        crowd.back()->Play();
    }
    Source("Bell")->PlayOneShot(beep_.get());
    RunFrames(1, 0.1);
    // Asks the device anew on each call, so the same lambda serves after every change.
    auto heard = [&] {
        std::vector<std::string> names;
        for (auto& v : Audio::Voices()) names.push_back(v.source);
        return names;
    };
    EXPECT_THAT(heard(), ::testing::Contains("Bell"));
    // The two quietest are the ones left out: one because of the extra loop, one because of the
    // bell.
    EXPECT_THAT(heard(), ::testing::Not(::testing::Contains("Loop0")));
    EXPECT_THAT(heard(), ::testing::Not(::testing::Contains("Loop1")));
    for (int i = 2; i < loops; ++i) EXPECT_THAT(heard(), ::testing::Contains("Loop" + std::to_string(i)));

    RunFrames(5, 0.1);  // the bell has rung out
    EXPECT_THAT(heard(), ::testing::Not(::testing::Contains("Bell")));
    EXPECT_THAT(heard(), ::testing::Not(::testing::Contains("Loop0")));
    // The voice freed by the bell goes to the louder of the two that waited, Loop1 at 0.02, not to
    // Loop0 at 0.01.
    auto next = VoicesOf("Loop1");
    ASSERT_EQ(next.size(), 1u);
    // Six frames since Play, though for most of them Loop1 had no voice: its time ran on unheard,
    // and it joins at 0.6 rather than at 0.
    EXPECT_NEAR(next[0].time, 0.6f, 1e-3f);
    EXPECT_FLOAT_EQ(next[0].gain, 0.02f);

    // Loudness that changes changes who is heard, once the frame is over.
    crowd[0]->volume(1);
    RunFrames(1, 0.1);
    EXPECT_THAT(heard(), ::testing::Contains("Loop0"));
    EXPECT_THAT(heard(), ::testing::Not(::testing::Contains("Loop1")));
    EXPECT_NEAR(crowd[1]->time(), 0.7f, 1e-3f);
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << ::testing::PrintToString(log_.Texts());
}

TEST_F(AudioSourceTest, PausedSoundsHoldTheirPlaceUnheardAndGiveWayToPlayingOnes) {
    AudioSource* radio = Source("Radio", music_.get());
    radio->volume(0);
    radio->Play();
    RunFrames(3, 0.1);
    radio->Pause();
    RunFrames(5, 0.1);
    // Three frames of play, then five paused ones that add nothing. Silence and pause together
    // must still keep the place.
    EXPECT_NEAR(radio->time(), 0.3f, 1e-4f);
    radio->volume(1);
    RunFrames(1, 0.1);
    auto voices = VoicesOf("Radio");
    ASSERT_EQ(voices.size(), 1u) << "a paused sound may hold a voice nobody else needs";
    EXPECT_TRUE(voices[0].paused);
    EXPECT_NEAR(voices[0].time, 0.3f, 1e-4f);

    // Every voice wanted by something playing: the paused radio steps aside, keeping its place.
    for (int i = 0; i < Audio::maxVoices(); ++i) {
        AudioSource* loud = Source("Loud", music_.get());
        // Quieter than the radio at 1, so the radio can lose its voice just for being paused, not
        // for being less loud.
        loud->volume(0.5f);
        loud->loop(true);
        loud->Play();
    }
    RunFrames(2, 0.1);
    EXPECT_TRUE(VoicesOf("Radio").empty());
    EXPECT_EQ(int(VoicesOf("Loud").size()), Audio::maxVoices());
    EXPECT_NEAR(radio->time(), 0.3f, 1e-4f);
    radio->UnPause();
    RunFrames(2, 0.1);
    // Playing again at volume 1, the radio pushes out one of the loops at 0.5 and goes on from 0.3
    // for two frames.
    voices = VoicesOf("Radio");
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_FALSE(voices[0].paused);
    EXPECT_NEAR(voices[0].time, 0.5f, 1e-4f);
}

TEST_F(AudioSourceTest, SoundsStopWhenTheSourceGoesAway) {
    struct Case {
        const char* how;
        // Captureless lambdas, so that each way of ending fits a plain function pointer. The last
        // one destroys just the component and leaves its game object.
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
        // The long clip, so that the bystander's sound is still there after both frames and can
        // show that ending one source leaves others alone.
        bystander->PlayOneShot(music_.get());
        RunFrames(1);
        c.end(s);
        RunFrames(1);
        // Looked up by name, as two of the cases have destroyed the source and s must not be used
        // any more.
        EXPECT_TRUE(VoicesOf(c.how).empty());
        EXPECT_EQ(bystander->voiceCount(), 1);
        // Clears the bystander, or its count would be 2 in the next case.
        bystander->Stop();
    }
}

TEST_F(AudioSourceTest, AnInactiveSourcePlaysNothingWithOneWarning) {
    AudioSource* s = Source("Asleep", beep_.get());
    s->enabled(false);
    // Six refused calls in total, which must share a single warning that names the object.
    for (int i = 0; i < 3; ++i) {
        s->Play();
        s->PlayOneShot(beep_.get());
    }
    EXPECT_TRUE(Audio::Voices().empty());
    // A refused sound is not put on record, in contrast to a silent or crowded-out one, which is.
    EXPECT_TRUE(Audio::Requests().empty());
    EXPECT_EQ(log_.Count("Asleep"), 1);
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysEachTimeTheSourceComesOn) {
    auto* go = GameObject::Create("Jukebox");
    // Switched off before the source is added, so that the clip is in place the first time the
    // source comes on.
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip(beep_.get());
    EXPECT_TRUE(s->playOnAwake());
    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    go->SetActive(false);
    go->SetActive(true);
    // One request for each activation. No frame runs in between, so SetActive itself has to start
    // the sound.
    EXPECT_EQ(Audio::Requests().size(), 2u);
    s->playOnAwake(false);
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_FALSE(s->isPlaying());
}

// Each way of naming a clip that does not exist, played many times.
struct Missing {
    const char* name;
    // The two broken kinds differ: one text does not parse as JSON, the other parses but holds a
    // note that does not exist.
    const char* recipe;  // written to the data folder; null for none
};

class MissingClipTest : public AudioSourceTest, public ::testing::WithParamInterface<Missing> {};

TEST_P(MissingClipTest, PlaysNothingAndWarnsOnce) {
    const Missing& m = GetParam();
    // Without a recipe the data folder stays as it is and the name is simply not found there.
    // Otherwise the lookup is pointed at the folder that holds the broken file.
    if (m.recipe) {
        WriteFile(std::string("audio/") + m.name + ".json", m.recipe);
        Data::SetDir(dir_);
    }
    AudioSource* s = Source("Speaker");
    // Each round looks the name up three times, by PlayOneShot and by two calls of Get. The
    // failure must be remembered over all fifteen lookups for one warning to be enough.
    for (int i = 0; i < 5; ++i) {
        s->PlayOneShot(m.name);
        s->PlayOneShot(AudioClips::Get(m.name), 0.5f);
        s->clip(AudioClips::Get(m.name));
        s->Play();
        RunFrames(1);
    }
    EXPECT_TRUE(Audio::Requests().empty());
    EXPECT_TRUE(Audio::Voices().empty());
    // One warning in all, and the next check shows that it names the clip; either alone would let
    // a stray or nameless message through.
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
    // Just the horn plays on load: "Quiet" has playOnAwake off, and "Nothing" has no clip.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].clip, "train_horn");
    EXPECT_EQ(r[0].source, "Horn");
    EXPECT_FLOAT_EQ(r[0].volume, 0.2f);
    EXPECT_FLOAT_EQ(r[0].pitch, 0.9f);
    EXPECT_TRUE(r[0].loop);
    auto* quiet = World::Find("Quiet")->GetComponent<AudioSource>();
    ASSERT_NE(quiet->clip(), nullptr);
    EXPECT_EQ(quiet->clip()->name(), "coin");
    // A null clip is a valid way to say "none" and must pass without a warning.
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty());

    auto bad =
        WriteFile("bad.json", R"({"objects": [{"name": "X", "components": [{"type": "AudioSource", "clip": 3}]}]})");
    // A clip of the wrong type makes the whole load fail, and the log gives the path to the value
    // inside the scene.
    EXPECT_FALSE(World::LoadSceneNow(bad.string()));
    EXPECT_EQ(log_.Count("/objects/0/components/0/clip: expected a clip name"), 1);
}

TEST_F(AudioSourceTest, ResetStopsEverythingAndForgetsTheRecord) {
    Source("Loud", music_.get())->Play();
    // No frame follows, so Reset itself must empty both the device and the record.
    World::Reset();
    EXPECT_TRUE(Audio::Voices().empty());
    EXPECT_TRUE(Audio::Requests().empty());
}

}  // namespace
