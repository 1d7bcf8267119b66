// Private to engine/audio: a sound recipe as read and checked, ready to render.
#pragma once

#include "engine/core/Data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::synth {

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr float kMaxSeconds = 30;
inline constexpr int kMaxDepth = 16;

enum class Kind { Tone, Noise, Notes, Chord, Sequence, Mix, Repeat };
enum class Wave { Sine, Square, Saw, Triangle };
enum class Color { White, Pink, Brown };

struct Envelope {
    float attack = 0.004f, decay = 0, sustain = 1, release = 0.008f;
    bool exponential = true;
};

struct Filter {
    enum Type { Low, High, Band } type = Low;
    float freq = 1000, to = 1000;
    float q = 0.7071f;
    int stages = 1;
};

struct Modulation {
    enum Shape { Sine, Random, Square } shape = Sine;
    float rate = 0, depth = 0;
};

struct Note {
    std::vector<float> freqs;  // empty for a rest
    float duration = 0;
    float gain = 1;
};

struct Node {
    Kind kind = Kind::Tone;
    std::string pointer;
    float start = 0, gain = 1, drive = 0;
    Envelope envelope;
    bool hasEnvelope = false;
    std::vector<Filter> filters;
    std::optional<Modulation> am;
    // tones, notes and chords
    Wave wave = Wave::Sine;
    float freq = 440, to = 440;
    bool linearSweep = false;
    float duty = 0.5f;
    float vibratoRate = 0, vibratoDepth = 0;  // Hz, semitones
    float duration = 0;
    // noise
    Color color = Color::White;
    // notes
    std::vector<Note> notes;
    float gap = 0, ring = 0;
    // sequences, mixes, repeats
    std::vector<Node> children;
    int count = 1;
    float interval = 0;
    float varyPitch = 0, varyGain = 0;
    float length = 0;  // worked out after reading
};

// A whole recipe: its root sound and how the clip is made from it.
struct Recipe {
    Node root;
    int rate = 22050;
    std::optional<uint64_t> seed;      // none: from the clip's name
    std::optional<float> peak = 0.8f;  // none: left as rendered
    float crossfade = 0;               // seconds the end fades into the start; 0: no loop
    float total = 0;                   // seconds the clip lasts
};

// Reads and checks a recipe whole; nothing (and a line per problem in errors) when it is broken.
std::optional<Recipe> ReadRecipe(const Json& recipe, const std::string& file, std::vector<std::string>& errors);

}  // namespace engine::synth
