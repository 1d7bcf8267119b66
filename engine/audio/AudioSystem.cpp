#include "engine/audio/detail/System.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace engine::audio_detail {

namespace {
constexpr int kVoices = 32;
// Enough for any test or bot run; a long run keeps the latest half.
constexpr size_t kMaxRequests = 1 << 16;
// Never destroyed: clips may be released after everything else at exit.
System* g_system = nullptr;
}  // namespace

System& System::Instance() {
    if (!g_system) {
        g_system = new System();
        World::AddModule(g_system);
    }
    return *g_system;
}

System& System::Get() {
    System& s = Instance();
    if (!s.device_) s.Choose(AudioBackend::Recording, {});
    return s;
}

System* System::IfStarted() { return g_system; }

void System::Choose(AudioBackend backend, std::string_view name) {
    Close();
    if (backend == AudioBackend::OpenAL) {
        std::string why;
        device_ = OpenOpenAL(name, kVoices, why);
        if (!device_) Log::Warning("audio: {}; sounds are recorded silently instead", why);
    }
    if (!device_) device_ = MakeRecordingDevice(kVoices);
    voices_.assign(size_t(device_->voices()), Voice{});
    device_->MasterGain(master_);
    warnedFull_ = false;
}

void System::Close() {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].used) Release(int(i));
    voices_.clear();
    device_.reset();
}

Device& System::device() {
    if (!device_) Choose(AudioBackend::Recording, {});
    return *device_;
}

float System::GainOf(const Voice& v) const {
    if (!v.ownerPtr || v.ownerPtr->mute()) return 0;
    return v.ownerPtr->volume() * v.scale;
}

bool System::Finished(int v) { return !voices_[size_t(v)].used || device_->Finished(v); }

void System::Release(int v) {
    Voice& voice = voices_[size_t(v)];
    if (!voice.used) return;
    if (device_) device_->Stop(v);
    voice = Voice{};
}

int System::FreeVoice() {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (!voices_[i].used || Finished(int(i))) {
            Release(int(i));
            return int(i);
        }
    // Full: the oldest one-shot gives way; a source's own clip is never cut for another sound.
    int oldest = -1;
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].oneShot && (oldest < 0 || voices_[i].order < voices_[size_t(oldest)].order)) oldest = int(i);
    if (oldest >= 0) Release(oldest);
    return oldest;
}

int System::Play(AudioSource& source, AudioClip& clip, bool oneShot, float scale) {
    device();
    // An empty clip would hold a voice that never finishes on some devices.
    if (clip.samples() == 0 || clip.frequency() <= 0) return -1;
    int v = -1;
    if (!oneShot) {
        // A source has one voice for its clip; playing again restarts it.
        for (size_t i = 0; i < voices_.size(); ++i)
            if (voices_[i].used && voices_[i].ownerPtr == &source && !voices_[i].oneShot) {
                Release(int(i));
                v = int(i);
            }
    }
    if (v < 0) v = FreeVoice();
    if (v < 0) {
        if (!warnedFull_) Log::Warning("audio: all {} voices are busy; '{}' does not play", voices_.size(), clip.name());
        warnedFull_ = true;
        return -1;
    }
    Voice& voice = voices_[size_t(v)];
    voice.used = true;
    voice.owner = Ref<AudioSource>(&source);
    voice.ownerPtr = &source;
    voice.clip = &clip;
    voice.oneShot = oneShot;
    voice.scale = std::max(scale, 0.0f);
    voice.order = nextOrder_++;
    device_->Start(v, clip, GainOf(voice), source.pitch(), !oneShot && source.loop());
    return v;
}

void System::StopMain(const AudioSource& source) {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].used && voices_[i].ownerPtr == &source && !voices_[i].oneShot) Release(int(i));
}

void System::StopAll(const AudioSource& source) {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].used && voices_[i].ownerPtr == &source) Release(int(i));
}

void System::Pause(const AudioSource& source, bool paused) {
    for (size_t i = 0; i < voices_.size(); ++i) {
        Voice& v = voices_[i];
        if (!v.used || v.ownerPtr != &source || v.paused == paused) continue;
        v.paused = paused;
        device_->Pause(int(i), paused);
    }
}

void System::Refresh(const AudioSource& source) {
    for (size_t i = 0; i < voices_.size(); ++i) {
        const Voice& v = voices_[i];
        if (v.used && v.ownerPtr == &source) device_->Set(int(i), GainOf(v), source.pitch(), !v.oneShot && source.loop());
    }
}

bool System::MainPlaying(const AudioSource& source) {
    for (size_t i = 0; i < voices_.size(); ++i) {
        const Voice& v = voices_[i];
        if (v.used && v.ownerPtr == &source && !v.oneShot) return !v.paused && !Finished(int(i));
    }
    return false;
}

float System::MainTime(const AudioSource& source) {
    for (size_t i = 0; i < voices_.size(); ++i) {
        const Voice& v = voices_[i];
        if (v.used && v.ownerPtr == &source && !v.oneShot) return device_->Time(int(i));
    }
    return 0;
}

int System::VoiceCount(const AudioSource& source) {
    int n = 0;
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].used && voices_[i].ownerPtr == &source && !Finished(int(i))) ++n;
    return n;
}

void System::StopEverything() {
    for (size_t i = 0; i < voices_.size(); ++i) Release(int(i));
}

void System::ForgetClip(uint64_t serial) {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].used && voices_[i].clip->serial() == serial) Release(int(i));
    if (device_) device_->Forget(serial);
}

std::vector<AudioVoice> System::Voices() {
    std::vector<AudioVoice> out;
    for (size_t i = 0; i < voices_.size(); ++i) {
        const Voice& v = voices_[i];
        if (!v.used || Finished(int(i))) continue;
        AudioVoice a;
        a.clip = v.clip->name();
        a.source = v.ownerPtr->gameObject().name();
        a.gain = device_->Gain(int(i));
        a.pitch = device_->Pitch(int(i));
        a.oneShot = v.oneShot;
        a.loop = !v.oneShot && v.ownerPtr->loop();
        a.paused = v.paused;
        a.time = device_->Time(int(i));
        out.push_back(std::move(a));
    }
    return out;
}

void System::Record(AudioRequest::Kind kind, const AudioSource& source, const AudioClip* clip, float scale,
                    bool oneShot) {
    if (!device_ || device_->kind() != AudioBackend::Recording) return;
    if (requests_.size() >= kMaxRequests) requests_.erase(requests_.begin(), requests_.begin() + kMaxRequests / 2);
    AudioRequest r;
    r.kind = kind;
    r.clip = clip ? clip->name() : std::string();
    r.source = source.gameObject().name();
    r.volume = source.volume();
    r.volumeScale = scale;
    r.pitch = source.pitch();
    r.oneShot = oneShot;
    r.loop = !oneShot && source.loop();
    r.mute = source.mute();
    r.time = Time::time();
    r.frame = Time::frameCount();
    requests_.push_back(std::move(r));
}

void System::masterGain(float g) {
    master_ = std::clamp(g, 0.0f, 1.0f);
    if (device_) device_->MasterGain(master_);
}

void System::EndFrame() {
    if (!device_) return;
    device_->Advance(double(Time::unscaledDeltaTime()));
    for (size_t i = 0; i < voices_.size(); ++i) {
        Voice& v = voices_[i];
        if (v.used && (!v.owner || Finished(int(i)))) Release(int(i));
    }
}

void System::Reset() {
    StopEverything();
    requests_.clear();
    warnedFull_ = false;
    ResetClipWarnings();
}

}  // namespace engine::audio_detail

namespace engine {
using audio_detail::System;

void Audio::Init(AudioBackend backend, std::string_view device) { System::Instance().Choose(backend, device); }
void Audio::Shutdown() {
    if (System* s = System::IfStarted()) s->Close();
}
AudioBackend Audio::backend() { return System::Get().device().kind(); }
int Audio::maxVoices() { return System::Get().device().voices(); }
float Audio::volume() { return System::Get().masterGain(); }
void Audio::volume(float v) { System::Get().masterGain(v); }
std::vector<AudioVoice> Audio::Voices() { return System::Get().Voices(); }
void Audio::StopAll() { System::Get().StopEverything(); }
const std::vector<AudioRequest>& Audio::Requests() { return System::Get().requests(); }
void Audio::ClearRequests() { System::Get().ClearRequests(); }

void audio_detail::ForgetClip(uint64_t serial) {
    if (System* s = System::IfStarted()) s->ForgetClip(serial);
}

}  // namespace engine
