// Every sound that plays, and the device voices that the most audible of them hold; the module
// that ages them each frame. Not for game code.
#pragma once

#include "engine/audio/Audio.h"
#include "engine/audio/detail/Device.h"
#include "engine/core/World.h"

#include <memory>
#include <vector>

namespace engine::audio_detail {

class System final : public EngineModule {
public:
    // The pool, registered with the world; Get also opens the recording device if no backend was
    // chosen yet.
    static System& Instance();
    static System& Get();
    static System* IfStarted();

    void Choose(AudioBackend backend, std::string_view device);
    void Close();
    Device& device();

    // Starts a source's clip or one-shot, on a device voice if it is among the most audible; false
    // when it cannot play at all (no samples, or no room even for a silent sound).
    bool Play(AudioSource& source, AudioClip& clip, bool oneShot, float volumeScale);
    void StopMain(const AudioSource& source);
    void StopAll(const AudioSource& source);
    void Pause(const AudioSource& source, bool paused);
    // The source's volume, pitch, loop or mute changed.
    void Refresh(const AudioSource& source);
    bool MainPlaying(const AudioSource& source);
    float MainTime(const AudioSource& source);
    int VoiceCount(const AudioSource& source);
    void StopEverything();
    void ForgetClip(uint64_t serial);

    // The sounds on device voices, in voice order.
    std::vector<AudioVoice> Voices();
    void Record(AudioRequest::Kind kind, const AudioSource& source, const AudioClip* clip, float scale, bool oneShot);
    const std::vector<AudioRequest>& requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }
    float masterGain() const { return master_; }
    void masterGain(float g);

    void EndFrame() override;
    void Reset() override;

private:
    // A playing sound. Off the device it keeps its own place in the clip, so that it ends, loops
    // and comes back exactly where it would be had it been heard all along.
    struct Sound {
        Ref<AudioSource> owner;
        const AudioSource* ownerPtr = nullptr;  // identity only; read the source through `owner`
        AudioClip* clip = nullptr;
        bool oneShot = false;
        bool paused = false;
        bool ended = false;
        bool wanted = false;  // scratch for Arrange
        float scale = 1;
        float gain = 0;       // as last worked out; 0 never takes a device voice
        uint64_t order = 0;   // when it started
        double position = 0;  // seconds into the clip, while it has no device voice
        int startFrame = 0;   // a sound hears no time go by in the frame it starts
        int voice = -1;       // its device voice, or -1
    };
    System() : EngineModule(ModuleOrder::Audio) {}
    float GainOf(const Sound& s) const;
    bool Outranks(const Sound& a, const Sound& b) const;
    bool Ended(Sound& s);
    double Position(const Sound& s);
    int FreeVoice() const;
    void Place(Sound& s, int voice);
    void Unplace(Sound& s);
    template <class Match>
    void Remove(Match match);
    void Arrange();

    std::unique_ptr<Device> device_;
    std::vector<Sound> sounds_;  // in start order
    std::vector<bool> taken_;    // per device voice
    std::vector<size_t> ranking_;
    std::vector<AudioRequest> requests_;
    uint64_t nextOrder_ = 0;
    float master_ = 1;
    bool dirty_ = false;  // who holds the device voices needs working out again
    bool warnedFull_ = false;
};

// Missing clip names warn again after a reset.
void ResetClipWarnings();

}  // namespace engine::audio_detail
