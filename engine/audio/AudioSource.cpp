/*
 * Turns calls on a source into calls on the one shared audio System, which holds the playing
 * sounds; the source itself keeps nothing but its settings. Setters store the new value first and
 * then ask the System to refresh this source's sounds, since the System reads the settings back
 * from the source. Code that merely adjusts, queries or silences goes through IfStarted, so a
 * scene that makes no sound never creates the System. Play, Stop, Pause and UnPause use Get, which
 * opens a device if there is none.
 */
#include "engine/audio/Audio.h"
#include "engine/audio/detail/System.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {
using audio_detail::System;
using Kind = AudioRequest::Kind;

namespace {
// Keeps `old` for NaN and infinities, because std::clamp would let a NaN through into the gain
// arithmetic.
float Clamped(float v, float lo, float hi, float old, const char* what) {
    if (!std::isfinite(v)) {
        Log::Warning("audio: {} {} is not a number; kept at {}", what, v, old);
        return old;
    }
    return std::clamp(v, lo, hi);
}
}  // namespace

void AudioSource::Describe(TypeBuilder<AudioSource>& type) {
    type.Field("clip", &AudioSource::clip_)
        .Field("volume", &AudioSource::volume_)
        .Field("pitch", &AudioSource::pitch_)
        .Field("loop", &AudioSource::loop_)
        .Field("mute", &AudioSource::mute_)
        .Field("playOnAwake", &AudioSource::playOnAwake_);
}

ENGINE_COMPONENT(AudioSource) { AudioSource::Describe(type); }

void AudioSource::clip(AudioClip* c) {
    if (c == clip_) return;
    // Ends the sound of the old clip while one-shots go on; the new clip stays silent until Play.
    if (System* s = System::IfStarted()) s->StopMain(*this);
    clip_ = c;
}

void AudioSource::volume(float v) {
    volume_ = Clamped(v, 0, 1, volume_, "volume");
    if (System* s = System::IfStarted()) s->Refresh(*this);
}

void AudioSource::pitch(float p) {
    pitch_ = Clamped(p, 0, 3, pitch_, "pitch");
    if (System* s = System::IfStarted()) s->Refresh(*this);
}

void AudioSource::loop(bool l) {
    loop_ = l;
    if (System* s = System::IfStarted()) s->Refresh(*this);
}

void AudioSource::mute(bool m) {
    mute_ = m;
    if (System* s = System::IfStarted()) s->Refresh(*this);
}

bool AudioSource::CanPlay(const char* what) {
    if (isActiveAndEnabled()) return true;
    // One warning per source for its lifetime, so a script calling Play every frame does not flood
    // the log.
    if (!warnedInactive_)
        Log::Warning("audio: '{}' cannot {} while its source is disabled or inactive", gameObject().name(), what);
    warnedInactive_ = true;
    return false;
}

void AudioSource::Play() {
    // A missing clip has had its one warning when its name was looked up.
    if (!clip_ || !CanPlay("play")) return;
    System& s = System::Get();
    // Recorded only when the System accepted the sound; an empty clip or a full sound list leaves
    // no request.
    if (s.Play(*this, *clip_, false, 1)) s.Record(Kind::Play, *this, clip_, 1, false);
}

void AudioSource::Stop() {
    // The request is recorded even when nothing was playing.
    System& s = System::Get();
    s.StopAll(*this);
    s.Record(Kind::Stop, *this, nullptr, 1, false);
}

void AudioSource::Pause() {
    System& s = System::Get();
    s.Pause(*this, true);
    s.Record(Kind::Pause, *this, nullptr, 1, false);
}

void AudioSource::UnPause() {
    System& s = System::Get();
    s.Pause(*this, false);
    s.Record(Kind::UnPause, *this, nullptr, 1, false);
}

void AudioSource::PlayOneShot(AudioClip* c, float volumeScale) {
    if (!c || !CanPlay("play a one-shot")) return;
    // A scale above 1 makes the one-shot louder than the source's volume; a non-finite scale
    // counts as 1.
    float scale = Clamped(volumeScale, 0, 16, 1, "one-shot volume");
    System& s = System::Get();
    if (s.Play(*this, *c, true, scale)) s.Record(Kind::PlayOneShot, *this, c, scale, true);
}

void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
    if (AudioClip* c = AudioClips::Get(clipName)) PlayOneShot(c, volumeScale);
}

bool AudioSource::isPlaying() const {
    System* s = System::IfStarted();
    return s && s->MainPlaying(*this);
}

float AudioSource::time() const {
    System* s = System::IfStarted();
    return s ? s->MainTime(*this) : 0.0f;
}

int AudioSource::voiceCount() const {
    System* s = System::IfStarted();
    return s ? s->VoiceCount(*this) : 0;
}

void AudioSource::OnEnable() {
    // Runs on each enable, so switching a source off and on starts its clip from the beginning.
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() {
    if (System* s = System::IfStarted()) s->StopAll(*this);
}

void AudioSource::OnDestroy() {
    // The System finds sounds by the source's address, so none may outlive it: a later source
    // could get the same address.
    if (System* s = System::IfStarted()) s->StopAll(*this);
}

}  // namespace engine
