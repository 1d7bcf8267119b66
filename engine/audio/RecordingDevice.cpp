// The silent device: it keeps each voice's place in its clip by the real time that passes, so
// that sounds end when they would have ended on a speaker.
#include "engine/audio/detail/Device.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine::audio_detail {

namespace {
// Plays nothing, but tracks for each voice how many seconds into its clip it would be. Start fills
// a Voice, Set and Pause change it, and Advance moves the active ones on by the time passed,
// wrapping loops and marking the others finished at their end. The queries only read what these
// left behind, so Finished and Time change as Advance is called.
class RecordingDevice final : public Device {
public:
    explicit RecordingDevice(int n) : voices_(size_t(n)) {}
    AudioBackend kind() const override { return AudioBackend::Recording; }
    int voices() const override { return int(voices_.size()); }

    void Start(int v, const AudioClip& clip, float gain, float pitch, bool loop, int offset) override {
        Voice& s = voices_[size_t(v)];
        // Clears the paused and finished marks of the voice's previous sound.
        s = Voice{};
        // Samples become seconds here: an offset of 11025 at 22050 Hz is 0.5 s. With no frequency
        // the length stays 0 and the voice ends at its first advance.
        if (clip.frequency() > 0) {
            s.length = double(clip.samples()) / double(clip.frequency());
            s.position = double(std::clamp(offset, 0, clip.samples())) / double(clip.frequency());
        }
        s.gain = gain;
        s.pitch = pitch;
        s.loop = loop;
        s.active = true;
        // A sound started during a frame has not heard that frame's time go by.
        s.startFrame = Time::frameCount();
    }
    void Set(int v, float gain, float pitch, bool loop) override {
        voices_[size_t(v)].gain = gain;
        voices_[size_t(v)].pitch = pitch;
        voices_[size_t(v)].loop = loop;
    }
    void Pause(int v, bool paused) override { voices_[size_t(v)].paused = paused; }
    // A stopped voice is inactive and not finished, since finished means that the clip reached its
    // end.
    void Stop(int v) override { voices_[size_t(v)] = Voice{}; }
    bool Finished(int v) override { return voices_[size_t(v)].finished; }
    float Time(int v) override { return float(voices_[size_t(v)].position); }
    float Gain(int v) override { return voices_[size_t(v)].gain; }
    float Pitch(int v) override { return voices_[size_t(v)].pitch; }
    void MasterGain(float) override {}

    void Advance(double dt) override {
        const int frame = engine::Time::frameCount();
        for (Voice& s : voices_) {
            if (!s.active || s.paused || s.finished || s.startFrame == frame) continue;
            // Pitch is the playback rate, so at pitch 2 a clip ends in half its time, and at 0 it
            // stands still.
            s.position += dt * double(s.pitch);
            if (s.position < s.length) continue;
            // The overshoot is kept so that loops stay in time: in a 2 s clip, 1.9 s plus 0.3 s
            // lands on 0.2 s. A loop of length 0 would make fmod return NaN, so it finishes
            // instead.
            if (s.loop && s.length > 0) {
                s.position = std::fmod(s.position, s.length);
            } else {
                s.position = s.length;
                s.finished = true;
            }
        }
    }

private:
    struct Voice {
        double position = 0;
        double length = 0;
        float gain = 1;
        float pitch = 1;
        bool loop = false;
        bool paused = false;
        bool active = false;
        bool finished = false;
        int startFrame = 0;
    };
    std::vector<Voice> voices_;
};
}  // namespace

std::unique_ptr<Device> MakeRecordingDevice(int voices) { return std::make_unique<RecordingDevice>(voices); }

}  // namespace engine::audio_detail
