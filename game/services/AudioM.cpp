/*
 * Registers clips by name in a map shared by the whole class and plays them as one-shots through
 * the sources of the last started instance. Start has to run first: until then the play calls
 * return without a sound.
 */
#include "game/services/AudioM.h"

using namespace engine;

Ref<AudioM> AudioM::a;
std::map<std::string, AudioClip*> AudioM::sounds;
AudioClip* AudioM::currentClip = nullptr;

void AudioM::Start() {
    a = this;
    // The first clip registered under a name keeps it, for the whole run.
    for (AudioClip* clip : clips)
        if (clip && !sounds.count(clip->name())) sounds[clip->name()] = clip;
}

namespace {
AudioClip* Lookup(const std::string& sound) {
    auto it = AudioM::sounds.find(sound);
    return it == AudioM::sounds.end() ? nullptr : it->second;
}
}  // namespace

void AudioM::PlaySound(const std::string& sound) {
    if (!a || !a->source) return;
    // PlaySoundOnce leaves its own volume on this shared source, so full volume is set again here.
    a->source->volume(1);
    currentClip = Lookup(sound);
    if (currentClip) a->source->PlayOneShot(currentClip);
}

void AudioM::PlaySoundOnce(const std::string& sound, float volume) {
    if (!a || !a->source) return;
    AudioClip* assigned = a->source->clip();
    // Nothing is played, and currentClip stays as it was, when the source's assigned clip already
    // has this name.
    if (assigned && assigned->name() == sound) return;
    a->source->volume(volume);
    currentClip = Lookup(sound);
    // An unknown name leaves currentClip null and plays nothing.
    if (currentClip) a->source->PlayOneShot(currentClip);
}

void AudioM::PlayA(const std::string& n) {
    if (!a || !a->sour) return;
    if (n == "m" && a->m) a->sour->PlayOneShot(a->m);
    if (n == "g" && a->g) a->sour->PlayOneShot(a->g);
}

ENGINE_COMPONENT(AudioM) {
    type.Field("sour", &AudioM::sour)
        .Field("source", &AudioM::source)
        .Field("m", &AudioM::m)
        .Field("g", &AudioM::g)
        .Field("clips", &AudioM::clips)
        .ClassField("a", &AudioM::a)
        .ClassField("sounds", &AudioM::sounds)
        .ClassField("currentClip", &AudioM::currentClip);
}
