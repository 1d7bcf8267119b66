// The backends behind the audio sources: a fixed set of voices that each play one clip.
// Not for game code.
#pragma once

#include "engine/audio/Audio.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine::audio_detail {

class Device {
public:
    virtual ~Device() = default;
    virtual AudioBackend kind() const = 0;
    virtual int voices() const = 0;
    // Starts a clip on a voice `offset` samples in (0: from its beginning), replacing whatever the
    // voice played.
    virtual void Start(int voice, const AudioClip& clip, float gain, float pitch, bool loop, int offset) = 0;
    virtual void Set(int voice, float gain, float pitch, bool loop) = 0;
    virtual void Pause(int voice, bool paused) = 0;
    virtual void Stop(int voice) = 0;
    // The voice's clip has run out by itself.
    virtual bool Finished(int voice) = 0;
    virtual float Time(int voice) = 0;
    // What the voice was last told, as it is heard.
    virtual float Gain(int voice) = 0;
    virtual float Pitch(int voice) = 0;
    virtual void MasterGain(float gain) = 0;
    // Real time has passed; only the recording device keeps its own clock.
    virtual void Advance(double realSeconds) { (void)realSeconds; }
    // The clip is going away; drop any copy of its samples.
    virtual void Forget(uint64_t clipSerial) { (void)clipSerial; }
};

std::unique_ptr<Device> MakeRecordingDevice(int voices);
// Null, with the reason in `why`, when no device opens.
std::unique_ptr<Device> OpenOpenAL(std::string_view deviceName, int voices, std::string& why);

// Called by clips as they are destroyed.
void ForgetClip(uint64_t clipSerial);

}  // namespace engine::audio_detail
