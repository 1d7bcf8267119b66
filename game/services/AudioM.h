#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"

#include <map>
#include <string>
#include <vector>

// The named-sound player: plays a clip by name as a one-shot for every other part of the game.
class AudioM : public engine::Behaviour {
public:
    engine::Ref<engine::AudioSource> sour;
    engine::Ref<engine::AudioSource> source;
    engine::AudioClip* m = nullptr;
    engine::AudioClip* g = nullptr;
    static engine::Ref<AudioM> a;
    std::vector<engine::AudioClip*> clips;
    static std::map<std::string, engine::AudioClip*> sounds;
    static engine::AudioClip* currentClip;

    static void PlaySound(const std::string& sound);
    static void PlaySoundOnce(const std::string& sound, float volume);
    static void PlayA(const std::string& n);

    void Start() override;
};
