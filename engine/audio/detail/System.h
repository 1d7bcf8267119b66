// The voice pool shared by every audio source, and the module that ages it each frame.
// Not for game code.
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

    // A voice for a source's clip or one-shot; -1 when none is free or the clip has no samples.
    int Play(AudioSource& source, AudioClip& clip, bool oneShot, float volumeScale);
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

    std::vector<AudioVoice> Voices();
    void Record(AudioRequest::Kind kind, const AudioSource& source, const AudioClip* clip, float scale, bool oneShot);
    const std::vector<AudioRequest>& requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }
    float masterGain() const { return master_; }
    void masterGain(float g);

    void EndFrame() override;
    void Reset() override;

private:
    struct Voice {
        bool used = false;
        Ref<AudioSource> owner;
        const AudioSource* ownerPtr = nullptr;
        AudioClip* clip = nullptr;
        bool oneShot = false;
        bool paused = false;
        float scale = 1;
        uint64_t order = 0;  // when it started; the oldest one-shot gives way first
    };
    System() = default;
    int FreeVoice();
    void Release(int v);
    float GainOf(const Voice& v) const;
    bool Finished(int v);

    std::unique_ptr<Device> device_;
    std::vector<Voice> voices_;
    std::vector<AudioRequest> requests_;
    uint64_t nextOrder_ = 0;
    float master_ = 1;
    bool warnedFull_ = false;
};

// Missing clip names warn again after a reset.
void ResetClipWarnings();

}  // namespace engine::audio_detail
