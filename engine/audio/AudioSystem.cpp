/*
 * Keeps the list of playing sounds and decides which of them hold the device's limited voices.
 * Play adds a sound and gives it a free voice at once if it is audible; later changes of gain,
 * pause or membership just set dirty_. EndFrame then advances the device, moves the unheard sounds
 * along by arithmetic, removes the ended ones and, if dirty_ is set, lets Arrange hand out the
 * voices again. A sound's voice index and taken_ must always agree, which is why voices are gained
 * and given up through Place and Unplace. The functions of the Audio namespace at the end forward
 * to this one System.
 */
#include "engine/audio/detail/System.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace engine::audio_detail {

namespace {
constexpr int kVoices = 32;
// Silent sounds cost a little each frame; this many is far past any scene and stops a runaway.
constexpr size_t kMaxSounds = 1024;
// Enough for any test or bot run; a long run keeps the latest half.
constexpr size_t kMaxRequests = 1 << 16;
// Never destroyed: clips may be released after everything else at exit.
System* g_system = nullptr;

double LengthOf(const AudioClip& c) { return c.frequency() > 0 ? double(c.samples()) / double(c.frequency()) : 0.0; }
}  // namespace

// Creates the System and registers it with the World once, without opening a device; Get does
// that.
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

// Null until the first Instance call. After Close it still returns the System, now without a
// device, so users check device_ themselves.
System* System::IfStarted() { return g_system; }

void System::Choose(AudioBackend backend, std::string_view name) {
    // Voice numbers belong to the old device, so every sound is dropped before another device is
    // opened.
    Close();
    if (backend == AudioBackend::OpenAL) {
        std::string why;
        device_ = OpenOpenAL(name, kVoices, why);
        if (!device_) Log::Warning("audio: {}; sounds are recorded silently instead", why);
    }
    if (!device_) device_ = MakeRecordingDevice(kVoices);
    taken_.assign(size_t(device_->voices()), false);
    sounds_.reserve(64);
    ranking_.reserve(64);
    // The volume and mute state outlive a device, so a new one has to be told them.
    device_->MasterGain(muted_ ? 0.0f : master_);
    warnedFull_ = false;
}

void System::Close() {
    // Must come before the device goes, since giving up a voice reads its time and stops it there.
    StopEverything();
    taken_.clear();
    device_.reset();
}

Device& System::device() {
    if (!device_) Choose(AudioBackend::Recording, {});
    return *device_;
}

// Volume times one-shot scale times group volume: 0.5 with scale 2 in a group at 0.8 gives 0.8.
// The overall volume is left out because the device applies it. A source that is gone or muted
// gives 0, which also keeps its sounds off the voices.
float System::GainOf(const Sound& s) const {
    const AudioSource* source = s.owner.get();
    if (!source || source->mute()) return 0;
    return source->volume() * s.scale * groups_[size_t(source->group())];
}

// The order in which sounds get device voices: playing before paused, then louder; between equals
// a source's clip before a one-shot (a loop dropping out is heard, one more overlapping blip is
// not), then the newer sound.
bool System::Outranks(const Sound& a, const Sound& b) const {
    if (a.paused != b.paused) return !a.paused;
    if (a.gain != b.gain) return a.gain > b.gain;
    if (a.oneShot != b.oneShot) return !a.oneShot;
    // Order numbers are unique, so two different sounds never tie and the ranking is a strict
    // order, as nth_element requires.
    return a.order > b.order;
}

// Asks the device only while the sound holds a voice, and remembers the answer in `ended`;
// EndFrame sets the flag for sounds off the device.
bool System::Ended(Sound& s) {
    if (!s.ended && s.voice >= 0 && device_->Finished(s.voice)) s.ended = true;
    return s.ended;
}

// While a voice plays the sound, the device's clock is the true one and s.position is stale until
// Unplace copies it back.
double System::Position(const Sound& s) { return s.voice >= 0 ? double(device_->Time(s.voice)) : s.position; }

int System::FreeVoice() const {
    for (size_t i = 0; i < taken_.size(); ++i)
        if (!taken_[i]) return int(i);
    return -1;
}

void System::Place(Sound& s, int voice) {
    const AudioSource* source = s.owner.get();
    if (!source) return;
    const int samples = s.clip->samples();
    // Resumes where the sound had got to: 0.5 s at 44100 samples per second is sample 22050. A
    // position at the very end would round to one past the last sample, hence the upper bound.
    // Play refuses empty clips, so samples - 1 is never negative.
    const int offset = std::clamp(int(std::lround(s.position * double(s.clip->frequency()))), 0, samples - 1);
    taken_[size_t(voice)] = true;
    s.voice = voice;
    device_->Start(voice, *s.clip, s.gain, source->pitch(), !s.oneShot && source->loop(), offset);
    // Start begins playback, so a sound that was paused while off the device has to be paused
    // again here.
    if (s.paused) device_->Pause(voice, true);
}

void System::Unplace(Sound& s) {
    if (s.voice < 0) return;
    // Read before Stop and before the voice is given up; this is the place the sound carries on
    // from, heard or unheard.
    s.position = double(device_->Time(s.voice));
    device_->Stop(s.voice);
    taken_[size_t(s.voice)] = false;
    s.voice = -1;
}

template <class Match>
void System::Remove(Match match) {
    // Voices are released before the erase, or they would stay marked as taken for good. `match`
    // is asked again by erase_if, so it must not depend on the voice or position that Unplace
    // changes.
    for (Sound& s : sounds_)
        if (s.voice >= 0 && match(s)) {
            Unplace(s);
            // A sound waiting off the device may take its place.
            dirty_ = true;
        }
    std::erase_if(sounds_, match);
}

// Gives the device voices to the most audible sounds; the rest go on off the device.
void System::Arrange() {
    dirty_ = false;
    ranking_.clear();
    for (size_t i = 0; i < sounds_.size(); ++i) {
        sounds_[i].wanted = false;
        // Silent and ended sounds never compete, so a muted source frees its voices for others.
        if (sounds_[i].gain > 0 && !sounds_[i].ended) ranking_.push_back(i);
    }
    const size_t n = std::min(ranking_.size(), taken_.size());
    auto byRank = [this](size_t a, size_t b) { return Outranks(sounds_[a], sounds_[b]); };
    // Only membership of the top n matters, not their order, so a partition is enough instead of a
    // full sort. With 40 audible sounds and 32 voices, the 8 lowest ranked end up behind position
    // n.
    if (n < ranking_.size())
        std::nth_element(ranking_.begin(), ranking_.begin() + ptrdiff_t(n), ranking_.end(), byRank);
    for (size_t i = 0; i < n; ++i) sounds_[ranking_[i]].wanted = true;
    // Make room first, then fill it.
    for (Sound& s : sounds_)
        if (!s.wanted) Unplace(s);
    // Sounds that keep their voice are not touched, so they play on without a restart.
    for (Sound& s : sounds_)
        if (s.wanted && s.voice < 0)
            if (int v = FreeVoice(); v >= 0) Place(s, v);
}

bool System::Play(AudioSource& source, AudioClip& clip, bool oneShot, float scale) {
    device();
    // An empty clip would hold a voice that never finishes on some devices.
    if (clip.samples() == 0 || clip.frequency() <= 0) return false;
    // A source has one sound for its clip; playing again restarts it.
    if (!oneShot) StopMain(source);
    // Checked after StopMain, so restarting a clip in a full list can reuse the slot it has just
    // freed.
    if (sounds_.size() >= kMaxSounds) {
        // The least audible one-shot gives way; a source's own clip is never cut for another sound.
        auto last = sounds_.end();
        // Finds the one-shot that every other one-shot outranks.
        for (auto it = sounds_.begin(); it != sounds_.end(); ++it)
            if (it->oneShot && (last == sounds_.end() || Outranks(*last, *it))) last = it;
        if (last == sounds_.end()) {
            if (!warnedFull_)
                Log::Warning("audio: {} sounds are playing already; '{}' does not play", sounds_.size(), clip.name());
            // Stays set until a reset or a new device, so a full list warns once.
            warnedFull_ = true;
            return false;
        }
        // Copied out because Remove reorders the list under the iterator; the number identifies
        // just this sound.
        const uint64_t order = last->order;
        Remove([order](const Sound& s) { return s.order == order; });
    }
    Sound s;
    // Both forms of the owner are needed: `owner` is tested for whether the source still exists,
    // ownerPtr is compared to find a source's sounds.
    s.owner = Ref<AudioSource>(&source);
    s.ownerPtr = &source;
    s.clip = &clip;
    s.oneShot = oneShot;
    s.scale = std::max(scale, 0.0f);
    s.order = nextOrder_++;
    // Lets EndFrame leave out the frame in which the sound began.
    s.startFrame = Time::frameCount();
    s.gain = GainOf(s);
    sounds_.push_back(std::move(s));
    Sound& added = sounds_.back();
    // A sound starting at gain 0 takes no voice but still keeps time, so it comes in at the right
    // place once it is turned up.
    if (added.gain > 0) {
        // A free voice is taken at once; otherwise the end of the frame sees who is loudest.
        if (int v = FreeVoice(); v >= 0) {
            Place(added, v);
        } else {
            dirty_ = true;
        }
    }
    return true;
}

void System::StopMain(const AudioSource& source) {
    Remove([&](const Sound& s) { return s.ownerPtr == &source && !s.oneShot; });
}

void System::StopAll(const AudioSource& source) {
    Remove([&](const Sound& s) { return s.ownerPtr == &source; });
}

void System::Pause(const AudioSource& source, bool paused) {
    for (Sound& s : sounds_) {
        // Sounds already in the wanted state are skipped, so a repeated Pause neither reaches the
        // device nor causes a new ranking.
        if (s.ownerPtr != &source || s.paused == paused) continue;
        s.paused = paused;
        if (s.voice >= 0) device_->Pause(s.voice, paused);
        // Paused sounds rank below playing ones, so the voices may have to change hands.
        dirty_ = true;
    }
}

void System::Refresh(const AudioSource& source) {
    for (Sound& s : sounds_) {
        if (s.ownerPtr != &source) continue;
        const float gain = GainOf(s);
        // A sound on a voice changes at once; whether it keeps that voice is settled at the end of
        // the frame.
        if (s.voice >= 0) device_->Set(s.voice, gain, source.pitch(), !s.oneShot && source.loop());
        // Pitch and loop do not count in the ranking, so only a changed gain calls for a new one.
        if (gain != s.gain) dirty_ = true;
        s.gain = gain;
    }
}

bool System::MainPlaying(const AudioSource& source) {
    // A source has at most one sound that is not a one-shot, so the first match decides.
    for (Sound& s : sounds_)
        if (s.ownerPtr == &source && !s.oneShot) return !s.paused && !Ended(s);
    return false;
}

float System::MainTime(const AudioSource& source) {
    for (const Sound& s : sounds_)
        if (s.ownerPtr == &source && !s.oneShot) return float(Position(s));
    return 0;
}

int System::VoiceCount(const AudioSource& source) {
    int n = 0;
    for (Sound& s : sounds_)
        if (s.ownerPtr == &source && !Ended(s)) ++n;
    return n;
}

void System::StopEverything() {
    for (Sound& s : sounds_)
        if (s.voice >= 0) Unplace(s);
    sounds_.clear();
    dirty_ = false;
}

void System::ForgetClip(uint64_t serial) {
    // Sounds point at the clip's samples, so they go first; then the device can drop its own copy.
    Remove([serial](const Sound& s) { return s.clip->serial() == serial; });
    if (device_) device_->Forget(serial);
}

std::vector<AudioVoice> System::Voices() {
    // Indexed by voice, so the result comes out in voice order whatever the order of sounds_.
    std::vector<const Sound*> byVoice(taken_.size(), nullptr);
    for (Sound& s : sounds_)
        if (s.voice >= 0 && !Ended(s) && s.owner) byVoice[size_t(s.voice)] = &s;
    std::vector<AudioVoice> out;
    for (size_t i = 0; i < byVoice.size(); ++i) {
        const Sound* s = byVoice[i];
        if (!s) continue;
        AudioVoice a;
        a.clip = s->clip->name();
        a.source = s->owner->gameObject().name();
        // Gain, pitch and time come from the device, so they show what it was really given.
        a.gain = device_->Gain(int(i));
        a.pitch = device_->Pitch(int(i));
        a.oneShot = s->oneShot;
        a.loop = !s->oneShot && s->owner->loop();
        a.paused = s->paused;
        a.time = device_->Time(int(i));
        out.push_back(std::move(a));
    }
    return out;
}

void System::Record(AudioRequest::Kind kind, const AudioSource& source, const AudioClip* clip, float scale,
                    bool oneShot) {
    if (!device_ || device_->kind() != AudioBackend::Recording) return;
    // At 65536 requests the oldest 32768 go in one erase, so the cost of shifting is not paid on
    // every call.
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
    // A non-finite value keeps the old volume. While muted, the new volume is stored but the
    // device stays at 0.
    master_ = std::isfinite(g) ? std::clamp(g, 0.0f, 1.0f) : master_;
    if (device_) device_->MasterGain(muted_ ? 0.0f : master_);
}

void System::groupGain(AudioGroup g, float gain) {
    if (!std::isfinite(gain)) return;
    groups_[size_t(g)] = std::clamp(gain, 0.0f, 1.0f);
    for (Sound& s : sounds_) {
        const AudioSource* source = s.owner.get();
        if (!source || source->group() != g) continue;
        // The group's new volume is already stored, so GainOf picks it up.
        const float now = GainOf(s);
        if (s.voice >= 0) device_->Set(s.voice, now, source->pitch(), !s.oneShot && source->loop());
        if (now != s.gain) dirty_ = true;
        s.gain = now;
    }
}

void System::muted(bool m) {
    // master_ is left alone, so unmuting brings the earlier volume back.
    muted_ = m;
    if (device_) device_->MasterGain(muted_ ? 0.0f : master_);
}

void System::EndFrame() {
    if (!device_) return;
    // Unscaled time, so slowing or stopping game time does not hold up the sounds.
    const double dt = double(Time::unscaledDeltaTime());
    const int frame = Time::frameCount();
    device_->Advance(dt);
    // Sounds off the device keep time as the device would: real time, by the pitch, held while
    // paused.
    for (Sound& s : sounds_) {
        const AudioSource* source = s.owner.get();
        // A sound whose source has vanished without stopping it is ended here and removed below.
        if (!source) s.ended = true;
        // The device has already advanced sounds on voices. A sound begun this frame is skipped
        // because dt would count time from before it started.
        if (Ended(s) || s.voice >= 0 || s.paused || s.startFrame == frame) continue;
        const double length = LengthOf(*s.clip);
        s.position += dt * double(source->pitch());
        if (s.position < length) continue;
        if (!s.oneShot && source->loop() && length > 0) {
            // Keeps the overshoot so that the loop stays in step: in a 2 s clip, a position of 2.2
            // becomes 0.2.
            s.position = std::fmod(s.position, length);
        } else {
            s.position = length;
            s.ended = true;
        }
    }
    // Comes before Arrange, because removing a sound that held a voice sets dirty_ and frees that
    // voice for a waiting one.
    Remove([](const Sound& s) { return s.ended; });
    if (dirty_) Arrange();
}

void System::Reset() {
    StopEverything();
    // A fresh world starts at full volume, heard.
    groups_[0] = groups_[1] = 1;
    // Goes through the setters so that an open device hears of it too; the device itself stays
    // open across a reset.
    muted(false);
    masterGain(1);
    requests_.clear();
    warnedFull_ = false;
    ResetClipWarnings();
}

}  // namespace engine::audio_detail

namespace engine {
using audio_detail::System;

// Instance rather than Get, which would first open a recording device that Choose would close
// again.
void Audio::Init(AudioBackend backend, std::string_view device) { System::Instance().Choose(backend, device); }
void Audio::Shutdown() {
    // A later call through Get opens a recording device.
    if (System* s = System::IfStarted()) s->Close();
}
AudioBackend Audio::backend() { return System::Get().device().kind(); }
int Audio::maxVoices() { return System::Get().device().voices(); }
float Audio::volume() { return System::Get().masterGain(); }
void Audio::volume(float v) { System::Get().masterGain(v); }
float Audio::groupVolume(AudioGroup g) { return System::Get().groupGain(g); }
void Audio::groupVolume(AudioGroup g, float v) { System::Get().groupGain(g, v); }
bool Audio::muted() { return System::Get().muted(); }
void Audio::muted(bool m) { System::Get().muted(m); }
std::vector<AudioVoice> Audio::Voices() { return System::Get().Voices(); }
void Audio::StopAll() { System::Get().StopEverything(); }
const std::vector<AudioRequest>& Audio::Requests() { return System::Get().requests(); }
void Audio::ClearRequests() { System::Get().ClearRequests(); }

// Called from the clip's destructor, so it must not create a System just to forget a clip.
void audio_detail::ForgetClip(uint64_t serial) {
    if (System* s = System::IfStarted()) s->ForgetClip(serial);
}

}  // namespace engine
