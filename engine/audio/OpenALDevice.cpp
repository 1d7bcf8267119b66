// OpenAL Soft: one AL source per voice, one AL buffer per clip, made on the clip's first play.
// Sources are relative to the listener at its position, so every sound plays flat (2D).
#include "engine/audio/detail/Device.h"
#include "engine/core/Log.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace engine::audio_detail {

namespace {
// Plays clips through OpenAL, with voice v being the source sources_[v]. OpenOpenAL opens the
// device, makes the context current and generates the sources, then hands them all to this object,
// whose destructor frees them. Start fetches the clip's buffer from a cache keyed by the clip's
// serial and binds it to the source. From then on the voice is steered and queried through the
// source itself, so no copy of its state is kept here. Forget releases one clip's buffer while the
// device lives on.
class OpenALDevice final : public Device {
public:
    OpenALDevice(ALCdevice* device, ALCcontext* context, std::vector<ALuint> sources)
        : device_(device), context_(context), sources_(std::move(sources)) {}

    ~OpenALDevice() override {
        // The AL calls below act on the current context, so this one is made current first.
        // Sources go before buffers, because a buffer still attached to a source cannot be
        // deleted, and the context is released before it is destroyed.
        alcMakeContextCurrent(context_);
        for (ALuint s : sources_) alSourceStop(s);
        alDeleteSources(ALsizei(sources_.size()), sources_.data());
        for (auto& [serial, buffer] : buffers_) alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    AudioBackend kind() const override { return AudioBackend::OpenAL; }
    int voices() const override { return int(sources_.size()); }

    void Start(int v, const AudioClip& clip, float gain, float pitch, bool loop, int offset) override {
        ALuint s = sources_[size_t(v)];
        // A source refuses a new AL_BUFFER while it plays or is paused, so it is stopped first.
        // Detaching the old buffer here also means that a clip without a buffer leaves the voice
        // empty instead of holding the previous sound.
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
        ALuint buffer = BufferOf(clip);
        if (!buffer) return;
        alSourcei(s, AL_BUFFER, ALint(buffer));
        // A clip without samples has already returned above, so samples() - 1 is at least 0 in the
        // next step. With 22050 samples an offset of 30000 becomes 22049, the last valid one.
        Set(v, gain, pitch, loop);
        // Set on a stopped source, the offset is where the next play begins.
        if (offset > 0) alSourcei(s, AL_SAMPLE_OFFSET, std::min(offset, clip.samples() - 1));
        alSourcePlay(s);
        Check("play");
    }
    void Set(int v, float gain, float pitch, bool loop) override {
        ALuint s = sources_[size_t(v)];
        alSourcef(s, AL_GAIN, std::max(gain, 0.0f));
        // OpenAL refuses a rate of 0; a held voice is near enough to it.
        alSourcef(s, AL_PITCH, std::max(pitch, 0.001f));
        alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void Pause(int v, bool paused) override {
        ALuint s = sources_[size_t(v)];
        if (paused) {
            alSourcePause(s);
        } else if (State(s) == AL_PAUSED) {
            // Playing a source that is not paused would start it again from the beginning, so
            // resuming a playing or stopped voice does nothing.
            alSourcePlay(s);
        }
    }
    void Stop(int v) override {
        alSourceStop(sources_[size_t(v)]);
        alSourcei(sources_[size_t(v)], AL_BUFFER, 0);
    }
    // A paused voice, or one that has not been played, does not count as finished.
    bool Finished(int v) override { return State(sources_[size_t(v)]) == AL_STOPPED; }
    float Time(int v) override {
        ALfloat t = 0;
        alGetSourcef(sources_[size_t(v)], AL_SEC_OFFSET, &t);
        return t;
    }
    float Gain(int v) override {
        ALfloat g = 0;
        alGetSourcef(sources_[size_t(v)], AL_GAIN, &g);
        return g;
    }
    float Pitch(int v) override {
        ALfloat p = 0;
        alGetSourcef(sources_[size_t(v)], AL_PITCH, &p);
        return p;
    }
    void MasterGain(float gain) override { alListenerf(AL_GAIN, std::max(gain, 0.0f)); }

    void Forget(uint64_t serial) override {
        // A serial that was never uploaded has no entry, and forgetting it is harmless.
        auto it = buffers_.find(serial);
        if (it == buffers_.end()) return;
        // A buffer still queued on a source cannot be deleted; let go of it first.
        for (ALuint s : sources_) {
            ALint b = 0;
            alGetSourcei(s, AL_BUFFER, &b);
            if (ALuint(b) == it->second) {
                alSourceStop(s);
                alSourcei(s, AL_BUFFER, 0);
            }
        }
        alDeleteBuffers(1, &it->second);
        buffers_.erase(it);
    }

private:
    static ALint State(ALuint s) {
        ALint state = AL_INITIAL;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        return state;
    }
    ALuint BufferOf(const AudioClip& clip) {
        auto it = buffers_.find(clip.serial());
        // Later plays of the same clip, on whichever voice, share this one buffer.
        if (it != buffers_.end()) return it->second;
        if (clip.samples() == 0) return 0;
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, clip.data().data(), ALsizei(clip.data().size() * sizeof(int16_t)),
                     clip.frequency());
        // A failed upload is not cached, so the next play of the clip tries again.
        if (!Check("upload")) {
            alDeleteBuffers(1, &buffer);
            return 0;
        }
        buffers_.emplace(clip.serial(), buffer);
        return buffer;
    }
    bool Check(const char* what) {
        // OpenAL holds an error until it is read, and reading clears it. One check therefore
        // covers the calls made since the last one.
        ALenum e = alGetError();
        if (e == AL_NO_ERROR) return true;
        // One warning per device is enough; later failures still return false but are not logged.
        if (!warned_) Log::Warning("audio: OpenAL failed to {} a sound (error 0x{:x})", what, unsigned(e));
        warned_ = true;
        return false;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::vector<ALuint> sources_;
    std::unordered_map<uint64_t, ALuint> buffers_;
    bool warned_ = false;
};
}  // namespace

std::unique_ptr<Device> OpenOpenAL(std::string_view deviceName, int voices, std::string& why) {
    // The library's own complaints would only repeat the one line the caller logs.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The view may not end in a null character, which alcOpenDevice needs. An empty name becomes a
    // null pointer, which asks for the default device.
    std::string name(deviceName);
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (!device) {
        why = name.empty() ? "no sound device could be opened" : "the sound device '" + name + "' could not be opened";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        why = "the sound device opened but gave no playback context";
        return nullptr;
    }
    // Clears any older error, so that the first check in the loop speaks for its own alGenSources.
    alGetError();
    std::vector<ALuint> sources;
    for (int i = 0; i < voices; ++i) {
        ALuint s = 0;
        alGenSources(1, &s);
        // Running out of sources is not a failure as long as one was made: asking for 64 and
        // getting 32 gives a device whose voices() is 32.
        if (alGetError() != AL_NO_ERROR) break;
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0);
        sources.push_back(s);
    }
    if (sources.empty()) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        why = "the sound device has no voices to play on";
        return nullptr;
    }
    return std::make_unique<OpenALDevice>(device, context, std::move(sources));
}

}  // namespace engine::audio_detail
