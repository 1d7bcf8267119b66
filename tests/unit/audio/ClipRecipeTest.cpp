// Clip recipes: the shipped ones are all sound, and what a recipe says is what is heard.
#include "engine/audio/Audio.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>

namespace {
using namespace engine;
using ::testing::HasSubstr;
using testing_support::RuntimeTest;

double Rms(const AudioClip& c, float from = 0, float to = 1e9f) {
    // The window is given in seconds. The default end lies far past any clip and is cut to the
    // sample count; the product is taken in double to keep its precision at that size.
    size_t a = size_t(from * c.frequency()), b = std::min(c.data().size(), size_t(double(to) * c.frequency()));
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(c.data()[i]) * c.data()[i];
    // Scaled so that full height is 1: a sine at full height gives about 0.707. An empty window
    // counts as silence instead of dividing by zero.
    return b > a ? std::sqrt(sum / double(b - a)) / 32767.0 : 0.0;
}

// Pitch as the sign changes per second, halved: exact for pure tones, a brightness measure for noise.
double CrossingHz(const AudioClip& c, float from, float to) {
    // A 440 Hz tone changes sign 880 times a second, which halves to 440. The window has to hold
    // samples, as its length is the divisor below.
    size_t a = size_t(from * c.frequency()), b = std::min(c.data().size(), size_t(to * c.frequency()));
    int changes = 0;
    // Starts one past the window's first sample because each step looks back by one. Zero counts
    // as positive, so flat silence gives no changes.
    for (size_t i = a + 1; i < b; ++i) changes += (c.data()[i - 1] < 0) != (c.data()[i] < 0);
    return changes / 2.0 / (double(b - a) / c.frequency());
}

// Without errorsOut the recipe is expected to be flawless and any error fails the test. With it
// the errors go to the caller, and the clip may be null.
std::unique_ptr<AudioClip> Make(const char* json, std::vector<std::string>* errorsOut = nullptr) {
    std::vector<std::string> errors;
    auto clip = AudioClips::Synthesise("test", Json::parse(json), errors, "test.json");
    if (errorsOut)
        *errorsOut = errors;
    else
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    return clip;
}

TEST(ShippedClips, EveryRecipeSynthesisesAudibleAndUnclipped) {
    auto names = AudioClips::Names();
    // Guards the loop below, which would pass without checking anything if no recipes were found.
    ASSERT_GE(names.size(), 30u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::vector<std::string> errors;
        std::ifstream in(Data::Dir() / "audio" / (name + ".json"));
        // Synthesises straight from the file instead of asking AudioClips::Get, so that the list
        // of errors is at hand when a recipe fails.
        auto clip = AudioClips::Synthesise(name, Json::parse(in), errors, name + ".json");
        ASSERT_NE(clip, nullptr) << ::testing::PrintToString(errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_GT(clip->length(), 0.01f);
        EXPECT_LE(clip->length(), 5.0f) << "game sounds are short";
        EXPECT_GT(Rms(*clip), 0.02) << "too quiet to hear over the game";
        size_t atFullScale = 0;
        // Both ends of the 16-bit range count, -32768 included.
        for (int16_t s : clip->data()) atFullScale += s >= 32767 || s <= -32767;
        // One sample in a thousand may touch full scale. The division is in whole numbers, so a
        // clip shorter than 1000 samples is allowed none.
        EXPECT_LE(atFullScale, clip->data().size() / 1000) << "clipped";
    }
}

TEST(ShippedClips, EverySoundTheGameAsksForByNameExists) {
    for (const char* name : {"level_up", "game_over", "event", "pee", "dog_walk", "train_horn", "m", "g"}) {
        AudioClip* clip = AudioClips::Get(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(clip->name(), name);
        // The same pointer both times: a second lookup must not make a new clip.
        EXPECT_EQ(AudioClips::Get(name), clip) << "made once and kept";
    }
}

// A recipe, what it should last, and a property of the sound that shows the recipe was followed.
struct Feature {
    const char* name;
    const char* recipe;
    float seconds;
    // Runs after the length has been checked, and is a plain function pointer, so the lambdas
    // below capture nothing.
    void (*check)(const AudioClip&);
};

class RecipeFeatureTest : public ::testing::TestWithParam<Feature> {};

TEST_P(RecipeFeatureTest, SoundsAsWritten) {
    auto clip = Make(GetParam().recipe);
    ASSERT_NE(clip, nullptr);
    // A millisecond is about 22 samples at 22050, which leaves room for rounding each part to
    // whole samples.
    EXPECT_NEAR(clip->length(), GetParam().seconds, 0.001f);
    GetParam().check(*clip);
}

INSTANTIATE_TEST_SUITE_P(
    Recipes, RecipeFeatureTest,
    ::testing::Values(
        Feature{"ToneInHz", R"({"tone": "sine", "freq": 440, "duration": 0.5})", 0.5f,
                [](const AudioClip& c) { EXPECT_NEAR(CrossingHz(c, 0.05f, 0.45f), 440, 5); }},
        Feature{"ToneByNoteName", R"({"tone": "square", "freq": "A5", "duration": 0.5, "rate": 44100})", 0.5f,
                [](const AudioClip& c) {
                    EXPECT_EQ(c.frequency(), 44100);
                    // A5 is one octave above A4 at 440 Hz, hence 880. The window leaves out both
                    // ends of the clip, where the envelope may act.
                    EXPECT_NEAR(CrossingHz(c, 0.05f, 0.45f), 880, 10);
                }},
        Feature{"SweepRises", R"({"tone": "saw", "freq": 200, "to": 800, "duration": 1})", 1,
                [](const AudioClip& c) { EXPECT_GT(CrossingHz(c, 0.8f, 1), 2.5 * CrossingHz(c, 0, 0.2f)); }},
        Feature{"LowpassDarkensNoise",
                R"({"noise": "white", "duration": 0.5, "filter": {"type": "lowpass", "freq": 300, "stages": 2}})", 0.5f,
                [](const AudioClip& c) { EXPECT_LT(CrossingHz(c, 0, 0.5f), 800); }},
        Feature{"HighpassBrightensNoise",
                R"({"noise": "brown", "duration": 0.5, "filter": {"type": "highpass", "freq": 4000}})", 0.5f,
                [](const AudioClip& c) { EXPECT_GT(CrossingHz(c, 0, 0.5f), 3000); }},
        Feature{
            "EnvelopeDecays",
            R"({"tone": "triangle", "freq": 300, "duration": 1, "envelope": {"attack": 0.01, "decay": 0.5, "sustain": 0}})",
            1, [](const AudioClip& c) { EXPECT_GT(Rms(c, 0, 0.25f), 5 * Rms(c, 0.5f, 1)); }},
        Feature{"NotesFollowOneAnother",
                R"({"notes": ["A4", "rest", {"note": "A5", "duration": 0.3}], "duration": 0.2, "gap": 0.05})", 0.8f,
                [](const AudioClip& c) {
                    // 0.2 + 0.05 + 0.2 + 0.05 + 0.3 = 0.8 s: A4 runs to 0.2, the rest from 0.25 to
                    // 0.45, and A5 from 0.5. The entry's own duration wins over the shared 0.2.
                    // The windows keep a little inside these borders.
                    EXPECT_NEAR(CrossingHz(c, 0.02f, 0.18f), 440, 10);
                    EXPECT_LT(Rms(c, 0.27f, 0.47f), 0.001);
                    EXPECT_NEAR(CrossingHz(c, 0.52f, 0.78f), 880, 10);
                }},
        Feature{"ChordsSoundTogether", R"({"chord": ["C4", "E4", "G4"], "tone": "sine", "duration": 0.4})", 0.4f,
                [](const AudioClip& c) { EXPECT_GT(Rms(c), 0.2); }},
        Feature{"SequencesAndRepeatsAddUp",
                R"({"sequence": [{"tone": "sine", "freq": 300, "duration": 0.1},
                                 {"repeat": {"noise": "white", "duration": 0.05}, "count": 3, "interval": 0.2}],
                    "gap": 0.1})",
                0.65f, [](const AudioClip& c) { EXPECT_LT(Rms(c, 0.46f, 0.59f), 0.001) << "silence between repeats"; }},
        Feature{
            "MixesLayerFromTheirStarts",
            R"({"mix": [{"tone": "sine", "freq": 200, "duration": 0.2}, {"start": 0.5, "tone": "sine", "freq": 2000, "duration": 0.2}]})",
            0.7f,
            [](const AudioClip& c) {
                // The first layer ends at 0.2 and the second starts at 0.5, so nothing may sound
                // in between, and the clip lasts until the later layer ends at 0.7.
                EXPECT_LT(Rms(c, 0.25f, 0.45f), 0.001);
                EXPECT_NEAR(CrossingHz(c, 0.52f, 0.68f), 2000, 30);
            }},
        Feature{"ALengthPadsTheSound", R"({"tone": "sine", "freq": 200, "duration": 0.2, "length": 0.5})", 0.5f,
                [](const AudioClip& c) { EXPECT_LT(Rms(c, 0.25f, 0.5f), 0.001); }},
        Feature{"PeakNormalises", R"({"tone": "sine", "freq": 200, "duration": 0.2, "gain": 0.01, "peak": 0.5})", 0.2f,
                [](const AudioClip& c) { EXPECT_NEAR(Rms(c, 0.05f, 0.15f), 0.5 / std::sqrt(2.0), 0.01); }},
        Feature{"WithoutPeakTheGainIsKept",
                R"({"tone": "sine", "freq": 200, "duration": 0.2, "gain": 0.1, "peak": null})", 0.2f,
                [](const AudioClip& c) { EXPECT_NEAR(Rms(c, 0.05f, 0.15f), 0.1 / std::sqrt(2.0), 0.005); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecipeLoops, ALoopJoinsItsStartWithoutAClick) {
    // 0.2537 s of 100 Hz is not a whole number of cycles: played plain, the end jumps to the start.
    const char* tone =
        R"({"tone": "sine", "freq": 100, "duration": 0.2537, "envelope": {"attack": 0, "release": 0}, "peak": 0.8)";
    // The step heard when playback wraps from the last sample to the first, widened to int since
    // the difference can exceed 16 bits.
    auto seam = [](const AudioClip& c) { return std::abs(int(c.data().back()) - int(c.data().front())); };
    auto plain = Make((std::string(tone) + "}").c_str());
    auto looped = Make((std::string(tone) + R"(, "loop": {"crossfade": 0.05}})").c_str());
    ASSERT_TRUE(plain && looped);
    // One step of a 100 Hz sine at full height is at most about 950 at this rate.
    EXPECT_GT(seam(*plain), 5000);
    EXPECT_LT(seam(*looped), 1500);
    // The crossfade uses up 0.05 s of the sound: 0.2537 - 0.05 = 0.2037.
    EXPECT_NEAR(looped->length(), 0.2037f, 0.001f);
}

TEST(RecipeErrors, EveryProblemIsReportedWithWhereItIs) {
    struct Case {
        const char* recipe;
        // Parts of the expected messages, one for each error and in the order reported.
        std::vector<const char*> errors;
    };
    // The "H2" row holds two mistakes in one layer, so checking has to go on after the first. The
    // rows with one entry also show that a mistake brings no follow-up errors. Forty repeats of a
    // one-second noise come to more than the 30 s allowed.
    const Case cases[] = {
        {R"({"tone": "sine", "duration": 0.1})", {"test.json: /: a tone needs a \"freq\""}},
        {R"({"tone": "hum", "freq": 100, "duration": 0.1})", {"test.json: /tone: expected one of"}},
        {R"({"mix": [{"noise": "white", "duration": 0.1}, {"tone": "sine", "freq": "H2", "duration": 0.1, "gian": 2}]})",
         {"/mix/1/freq: 'H2' is not a note name", "/mix/1/gian: unknown key"}},
        {R"({"noise": "pink", "duration": 99})", {"/duration: 99 is out of range"}},
        {R"({"tone": "sine", "noise": "white", "freq": 100, "duration": 0.1})", {"/: a sound needs exactly one of"}},
        {R"({"noise": "white", "duration": 0.1, "filter": {"type": "lowpass"}})",
         {"/filter: a filter needs a \"freq\""}},
        {R"({"repeat": {"noise": "white", "duration": 0.1}, "interval": 0.5})", {"/: a repeat needs a \"count\""}},
        {R"({"notes": [], "duration": 0.1})", {"/notes: expected a list of notes"}},
        {R"({"repeat": {"noise": "white", "duration": 1}, "count": 40})", {"longer than the 30 s"}},
        {R"({"noise": "white", "duration": 0.1, "rate": 32000})", {"/rate: expected 22050 or 44100"}},
        {R"([1, 2])", {"test.json: /: expected a recipe object"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        std::vector<std::string> errors;
        // One error is enough for no clip to be made, even where the rest of the recipe is usable.
        EXPECT_EQ(Make(c.recipe, &errors), nullptr);
        // Asserted, because the loop below indexes both lists by the same i.
        ASSERT_EQ(errors.size(), c.errors.size()) << ::testing::PrintToString(errors);
        for (size_t i = 0; i < errors.size(); ++i) EXPECT_THAT(errors[i], HasSubstr(c.errors[i]));
    }
}

}  // namespace
