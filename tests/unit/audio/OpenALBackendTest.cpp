// The OpenAL backend: its fallback when no device opens, and real playback on OpenAL Soft's
// silent output, which works on machines without a sound card.
#include "engine/audio/Audio.h"
#include "tests/support/Runtime.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
using namespace engine;
using testing_support::RuntimeTest;

// OpenAL Soft reads this once, when the first device opens; it must be set before any test does.
[[maybe_unused]] const bool kSilentOutput = setenv("ALSOFT_DRIVERS", "null", 1) == 0;

class OpenALBackendTest : public RuntimeTest {
protected:
    void TearDown() override {
        Audio::Shutdown();
        RuntimeTest::TearDown();
    }
};

TEST_F(OpenALBackendTest, NoDeviceFallsBackToTheRecordingDeviceWithOneLine) {
    Audio::Init(AudioBackend::OpenAL, "no such sound card");
    EXPECT_EQ(Audio::backend(), AudioBackend::Recording);
    auto lines = log_.Texts();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("no such sound card"), std::string::npos);

    // The game runs on, and its sounds are still accounted for.
    auto* s = GameObject::Create("Horn")->AddComponent<AudioSource>();
    s->PlayOneShot("train_horn", 0.2f);
    ASSERT_EQ(Audio::Requests().size(), 1u);
    EXPECT_EQ(Audio::Requests()[0].clip, "train_horn");
    EXPECT_EQ(log_.Texts().size(), 1u);
}

TEST_F(OpenALBackendTest, PlaysOverlappingVoicesWithTheirSourcesVolume) {
    Audio::Init(AudioBackend::OpenAL);
    ASSERT_EQ(Audio::backend(), AudioBackend::OpenAL) << ::testing::PrintToString(log_.Texts());
    EXPECT_GE(Audio::maxVoices(), 16);

    AudioClip shortClip("short", 22050, std::vector<int16_t>(2205, 2000));  // 0.1 s
    auto* s = GameObject::Create("Car")->AddComponent<AudioSource>();
    s->clip(AudioClips::Get("car_engine"));
    s->loop(true);
    s->Play();
    s->PlayOneShot(&shortClip, 0.5f);
    s->PlayOneShot(&shortClip, 0.5f);
    EXPECT_EQ(s->voiceCount(), 3);
    EXPECT_TRUE(s->isPlaying());
    s->volume(0.4f);
    for (auto& v : Audio::Voices()) EXPECT_FLOAT_EQ(v.gain, v.oneShot ? 0.2f : 0.4f);
    EXPECT_TRUE(Audio::Requests().empty()) << "only the recording device keeps a record";

    // The device plays in real time: the one-shots end, the loop goes on.
    for (int i = 0; i < 100 && s->voiceCount() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RunFrames(1);
    }
    EXPECT_EQ(s->voiceCount(), 1);
    EXPECT_TRUE(s->isPlaying());
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << ::testing::PrintToString(log_.Texts());
}

TEST_F(OpenALBackendTest, ASoundComingBackToTheDeviceStartsWhereItHadGotTo) {
    Audio::Init(AudioBackend::OpenAL);
    ASSERT_EQ(Audio::backend(), AudioBackend::OpenAL) << ::testing::PrintToString(log_.Texts());
    AudioClip longClip("long", 22050, std::vector<int16_t>(22050 * 5, 2000));
    auto* s = GameObject::Create("Walker")->AddComponent<AudioSource>();
    s->clip(&longClip);
    s->loop(true);
    s->volume(0);
    s->Play();
    RunFrames(1, 1.5);
    EXPECT_TRUE(Audio::Voices().empty());
    // Held, so that the device's own clock cannot move it on while we look.
    s->Pause();
    s->volume(1);
    RunFrames(1);
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_GE(voices[0].time, 1.5f - 1e-3f);
    EXPECT_LT(voices[0].time, 2.5f);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_GE(s->time(), 1.5f - 1e-3f);
    s->Stop();
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << ::testing::PrintToString(log_.Texts());
}

}  // namespace
