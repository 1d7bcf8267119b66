// Sound: named clips synthesised from recipes, audio sources that play them, and the device they
// play on (OpenAL in windowed runs; a silent recording device in headless runs, in tests, and
// whenever no sound device opens).
//
// Clips come from data/audio/NAME.json, a recipe of tones, sweeps, noises, filters, envelopes,
// notes and chords (see data/audio/README.md); the repository holds no recorded sound. Every
// source plays its assigned clip, and each one-shot over it, as a sound of its own. The device has
// a fixed number of voices; the most audible sounds hold them and the rest play on unheard, keeping
// their place in the clip, and take a voice from there when they become loud enough. A sound
// ends when its clip runs out, or when its source stops, is disabled or goes away.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Registry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace engine {

// --- clips -------------------------------------------------------------------------------------

// A mono 16-bit sound. Clips made from recipes live for the whole run.
class AudioClip {
public:
    AudioClip(std::string name, int frequency, std::vector<int16_t> samples);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }
    int frequency() const { return frequency_; }  // samples per second
    int channels() const { return 1; }
    int samples() const { return int(data_.size()); }
    float length() const { return frequency_ > 0 ? float(data_.size()) / float(frequency_) : 0.0f; }
    const std::vector<int16_t>& data() const { return data_; }
    // Unique for the run; devices key their copies of the samples on it.
    uint64_t serial() const { return serial_; }

private:
    std::string name_;
    int frequency_;
    std::vector<int16_t> data_;
    uint64_t serial_;
};

namespace AudioClips {
// The clip of that name, synthesised from data/audio/NAME.json on first use and kept; null when
// there is no such recipe or it is broken, with one warning per name.
AudioClip* Get(std::string_view name);
// Synthesises every recipe now, so that none is made in the middle of play; returns how many
// loaded.
int LoadAll();
// Names of the recipes in data/audio, sorted.
std::vector<std::string> Names();
// Synthesises a recipe without keeping it; null when it is broken, each problem in `errors` as
// "FILE: /pointer: what is wrong".
std::unique_ptr<AudioClip> Synthesise(std::string name, const Json& recipe, std::vector<std::string>& errors,
                                      const std::string& file = "recipe");
// The samples alone (16-bit, at `rate`); nothing when the recipe is broken. Safe on any thread.
std::optional<std::vector<int16_t>> SynthesiseSamples(const std::string& name, const Json& recipe,
                                                      std::vector<std::string>& errors, const std::string& file,
                                                      int& rate);
// Starts synthesising every recipe of the data folder on the other cores, so that the clips a
// scene asks for are ready or nearly so; Get takes them as it would have made them.
void Prefetch();
// Waits for the prefetch and drops what nobody asked for (before the data folder changes).
void EndPrefetch();
// Drops every clip made, so that the next Get makes it again; only once no source holds one
// (after the world is reset), as the load benchmark does between loads.
void ForgetAll();
}  // namespace AudioClips

// Clip fields in data are clip names (or null): "clip": "coin".
template <>
struct Codec<AudioClip*> {
    static void Read(const Json& j, AudioClip*& v, LoadContext& c, const std::string& p);
    static Json Write(AudioClip* const& v);
};

// --- sources -----------------------------------------------------------------------------------

// The mixer group a source plays into; each group has its own volume under the overall one.
enum class AudioGroup { Effects, Music };
std::span<const char* const> EnumNames(AudioGroup);

// Plays its clip, and one-shots over it. Properties apply at once to everything the source is
// playing, one-shots included. Sounds stop when the source is disabled or destroyed.
class AudioSource : public Component {
public:
    AudioClip* clip() const { return clip_; }
    // Assigning another clip stops the one playing; one-shots go on.
    void clip(AudioClip* c);
    float volume() const { return volume_; }
    void volume(float v);  // clamped to 0..1
    float pitch() const { return pitch_; }
    void pitch(float p);  // playback rate, clamped to 0..3
    bool loop() const { return loop_; }
    void loop(bool l);
    bool mute() const { return mute_; }
    void mute(bool m);  // silent, but time goes on
    bool playOnAwake() const { return playOnAwake_; }
    void playOnAwake(bool p) { playOnAwake_ = p; }
    AudioGroup group() const { return group_; }
    void group(AudioGroup g);  // "group": "Music" in data; effects by default

    // Plays the clip from the start (again, if it is playing); without a clip, nothing.
    void Play();
    // Stops the clip and every one-shot of this source.
    void Stop();
    // Holds and resumes the clip and the one-shots.
    void Pause();
    void UnPause();
    // Plays a clip once over whatever is playing, at volume() times volumeScale; the assigned clip
    // stays. A missing clip plays nothing (its name was warned about when it was looked up).
    void PlayOneShot(AudioClip* c, float volumeScale = 1.0f);
    void PlayOneShot(std::string_view clipName, float volumeScale = 1.0f);

    // The assigned clip is playing (not paused; one-shots do not count).
    bool isPlaying() const;
    // Seconds into the assigned clip.
    float time() const;
    // Sounds of this source now: the clip and one-shots, paused ones included.
    int voiceCount() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    static void Describe(TypeBuilder<AudioSource>& type);

private:
    bool CanPlay(const char* what);
    AudioClip* clip_ = nullptr;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = true;
    AudioGroup group_ = AudioGroup::Effects;
    bool warnedInactive_ = false;
};

// --- the device ----------------------------------------------------------------------------------

enum class AudioBackend { Recording, OpenAL };

// One request to the recording device, kept so that tests and tools can see what was played.
struct AudioRequest {
    enum class Kind { Play, PlayOneShot, Stop, Pause, UnPause };
    Kind kind = Kind::Play;
    std::string clip;    // empty for Stop, Pause and UnPause
    std::string source;  // name of the source's object
    float volume = 1;    // the source's volume
    float volumeScale = 1;
    float pitch = 1;
    bool oneShot = false;
    bool loop = false;
    bool mute = false;
    float time = 0;  // game time
    int frame = 0;
};

// A sound playing now, as the device has it.
struct AudioVoice {
    std::string clip;
    std::string source;
    float gain = 1;  // what is heard: volume times the one-shot's scale, 0 when muted
    float pitch = 1;
    bool oneShot = false;
    bool loop = false;
    bool paused = false;
    float time = 0;  // seconds into the clip
};

namespace Audio {
// Chooses the backend once, at start-up; OpenAL falls back to the recording device, with one log
// line, when no device opens. `device` names an OpenAL device (empty: the default one). Without a
// call, the first sound uses the recording device.
void Init(AudioBackend backend, std::string_view device = {});
// Stops every sound and closes the device.
void Shutdown();
AudioBackend backend();
// How many sounds can be heard at once.
int maxVoices();
// Overall volume, 0..1.
float volume();
void volume(float v);
// A mixer group's volume, 0..1; it scales every sound of the group's sources at once.
float groupVolume(AudioGroup group);
void groupVolume(AudioGroup group, float v);
// Silences everything without stopping it (a window that lost the player's attention); time goes on.
bool muted();
void muted(bool m);
// Sounds on the device's voices now, in voice order; sounds playing unheard are not among them.
std::vector<AudioVoice> Voices();
void StopAll();
// Requests the recording device has seen since the start (or the last clear, or World::Reset).
const std::vector<AudioRequest>& Requests();
void ClearRequests();
}  // namespace Audio

}  // namespace engine
