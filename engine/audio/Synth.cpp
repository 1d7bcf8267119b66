// Recipes to samples. A recipe is a tree of sound nodes (tones, noises, notes, chords, and
// sequences, mixes and repeats of other nodes), each with optional filters, amplitude
// modulation, drive, envelope and gain. The tree is read and checked whole (SynthRead.cpp)
// before anything is rendered, so a broken recipe makes no clip.
#include "engine/audio/Audio.h"
#include "engine/audio/detail/Recipe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace engine::synth {

namespace {

// --- rendering ------------------------------------------------------------------------------------

// splitmix64: a small generator whose streams differ by seed, so each noise has its own.
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed) {}
    float Next() {
        // The state moves by a fixed step and the result is a scrambled copy of it, so the same
        // seed always gives the same stream.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits fit a double exactly. Scaled by 2 / 2^53 and shifted down by 1 they span
        // -1 to 1; 2^52, the middle value, gives 0.
        return float(double(z >> 11) * (2.0 / 9007199254740992.0) - 1.0);
    }
};

uint64_t Hash(std::string_view s, uint64_t h = 1469598103934665603ull) {
    // The cast keeps a negative char from spreading its sign over the upper bits. Passing an
    // earlier hash or a seed as h chains it in, so the same text under another seed gives another
    // result.
    for (char c : s) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

// What a node inherits from its parent. Render copies it before changing it, so siblings do not
// affect one another.
struct Context {
    int rate = 22050;
    // Multiplies oscillator and filter frequencies, but not durations. Nested repeats multiply
    // their factors.
    float pitch = 1;  // from a varied repeat
    uint64_t seed = 0;
};

// Rounds to the nearest sample: 0.1 s at 22050 Hz is 2205. Seconds must not be negative, since the
// result is unsigned.
size_t Samples(float seconds, int rate) { return size_t(std::lround(double(seconds) * rate)); }

// Polynomial band-limited step, which keeps saws and squares from aliasing into hiss.
double Blep(double t, double dt) {
    // t is the phase from 0 to 1 and dt the phase step per sample. Only the samples within one
    // step of the wrap are changed: the correction climbs from 0 to 1 just before it and from -1
    // to 0 just after. With dt 0.1 and t 0.05 it is -0.25. The two zones stay apart because
    // Oscillate keeps dt at 0.45 or less.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

void Oscillate(std::vector<float>& out, size_t offset, size_t count, Wave wave, float f0, float f1, bool linear,
               float duty, float vibRate, float vibDepth, float gain, const Context& cx) {
    // The phase is summed step by step rather than worked out from the time, so a sweep or vibrato
    // bends the wave without a jump. The result is added to out, which lets the notes of a chord
    // share a buffer.
    double phase = 0;
    const double nyquist = 0.45 * cx.rate;
    for (size_t i = 0; i < count && offset + i < out.size(); ++i) {
        // Runs from 0 at the first sample to exactly 1 at the last; a single sample would divide
        // by zero.
        double x = count > 1 ? double(i) / double(count - 1) : 0.0;
        // From 220 to 880 Hz the halfway point is 550 when linear, but 440 when exponential, which
        // is even in pitch. The exponential form needs both frequencies above 0.
        double f = linear ? f0 + (f1 - f0) * x : f0 * std::pow(double(f1) / f0, x);
        double t = double(i) / cx.rate;
        // Depth is in semitones, so 12 swings an octave up and down.
        if (vibDepth > 0) f *= std::pow(2.0, vibDepth / 12.0 * std::sin(kTwoPi * vibRate * t));
        // The cap comes last, after sweep, vibrato and repeat pitch have all had their say. At
        // 22050 Hz it is 9922.5 Hz.
        f = std::min(f * cx.pitch, nyquist);
        double dt = f / cx.rate;
        double s = 0;
        switch (wave) {
            case Wave::Sine: s = std::sin(kTwoPi * phase); break;
            case Wave::Saw: s = 2.0 * phase - 1.0 - Blep(phase, dt); break;
            case Wave::Square: {
                // A square jumps twice per cycle, up at phase 0 and down at duty. The second
                // correction is subtracted, with the phase shifted so that duty falls on 0.
                s = phase < duty ? 1.0 : -1.0;
                s += Blep(phase, dt);
                s -= Blep(std::fmod(phase + 1.0 - duty, 1.0), dt);
                break;
            }
            // A triangle has corners but no jumps, so it takes no step correction.
            case Wave::Triangle: s = 4.0 * std::fabs(phase - 0.5) - 1.0; break;
        }
        out[offset + i] += float(s) * gain;
        phase += dt;
        phase -= std::floor(phase);
    }
}

void ApplyEnvelope(std::vector<float>& buf, size_t from, size_t count, const Envelope& e, int rate) {
    const double len = double(count) / rate;
    const double relStart = std::max(0.0, len - e.release);
    // The level at time t before any release. Times of 0 for attack or decay skip their branch,
    // which also avoids dividing by them. With sustain 0.5, halfway through the decay the level is
    // 0.75 when linear and 0.5625 on the exponential curve, which falls fastest at first.
    auto ads = [&](double t) {
        if (t < e.attack) return t / e.attack;
        t -= e.attack;
        if (t < e.decay) {
            double x = t / e.decay;
            double fall = e.exponential ? 1.0 - std::pow(1.0 - x, 3.0) : x;
            return 1.0 - (1.0 - e.sustain) * fall;
        }
        return double(e.sustain);
    };
    // The release fades from the level actually reached at its start, so it joins on without a
    // step even if the decay is still running.
    const double atRelease = ads(relStart);
    for (size_t i = 0; i < count && from + i < buf.size(); ++i) {
        double t = double(i) / rate;
        double level;
        if (t < relStart || e.release <= 0) {
            level = ads(t);
        } else {
            // The release lies inside count, at its end. For a 1 s sound with release 0.2 and
            // sustain 0.5 it starts at 0.8 s; at 0.9 s the level is 0.25 when linear, 0.0625 when
            // exponential.
            double x = std::min(1.0, (t - relStart) / e.release);
            level = atRelease * (e.exponential ? std::pow(1.0 - x, 3.0) : 1.0 - x);
        }
        buf[from + i] *= float(level);
    }
}

void ApplyFilter(std::vector<float>& buf, const Filter& f, const Context& cx) {
    const size_t n = buf.size();
    // Each stage runs the whole buffer through the same second-order filter again, with its own
    // fresh history, which steepens the slope.
    for (int stage = 0; stage < f.stages; ++stage) {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < n; ++i) {
            // Coefficients follow the sweep every few samples; finer steps cannot be heard.
            if (i % 16 == 0) {
                double x = n > 1 ? double(i) / double(n - 1) : 0.0;
                // The sweep is even in pitch: from 200 to 3200 Hz it passes 800 Hz halfway. The
                // repeat's pitch moves the filter along with the tone.
                double hz = f.freq * std::pow(double(f.to) / f.freq, x) * cx.pitch;
                // The upper limit keeps the cutoff below half the sample rate, where these
                // formulas stop making sense.
                hz = std::clamp(hz, 10.0, 0.45 * cx.rate);
                double w = kTwoPi * hz / cx.rate;
                double alpha = std::sin(w) / (2.0 * f.q);
                double c = std::cos(w);
                double a0 = 1.0 + alpha;
                switch (f.type) {
                    case Filter::Low:
                        b0 = (1 - c) / 2;
                        b1 = 1 - c;
                        b2 = (1 - c) / 2;
                        break;
                    case Filter::High:
                        b0 = (1 + c) / 2;
                        b1 = -(1 + c);
                        b2 = (1 + c) / 2;
                        break;
                    case Filter::Band:
                        b0 = alpha;
                        b1 = 0;
                        b2 = -alpha;
                        break;
                }
                a1 = -2 * c;
                a2 = 1 - alpha;
                // Dividing by a0 once here spares the sample loop five divisions.
                b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
            }
            double x0 = buf[i];
            double y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The order matters: the older values must take over from the newer ones before those
            // are overwritten. The history also carries on across coefficient changes, which keeps
            // a sweep continuous.
            x2 = x1, x1 = x0, y2 = y1, y1 = y0;
            buf[i] = float(y0);
        }
    }
}

void ApplyModulation(std::vector<float>& buf, const Modulation& m, const Context& cx) {
    // The changed seed keeps random modulation from following the same stream as the node's own
    // noise.
    Noise rng(cx.seed ^ 0xA5A5A5A5ull);
    float prev = (rng.Next() + 1) / 2, next = (rng.Next() + 1) / 2;
    // Samples between random levels: 4410 for a rate of 5 at 22050 Hz. A rate of 0 gives a step so
    // long that the level practically stays where it began.
    double step = m.rate > 0 ? cx.rate / double(m.rate) : 1e18;
    double until = step;
    for (size_t i = 0; i < buf.size(); ++i) {
        double t = double(i) / cx.rate;
        double level = 1;
        switch (m.shape) {
            case Modulation::Sine: level = 0.5 + 0.5 * std::sin(kTwoPi * m.rate * t); break;
            case Modulation::Square: level = std::sin(kTwoPi * m.rate * t) >= 0 ? 1.0 : 0.0; break;
            case Modulation::Random: {
                if (double(i) >= until) {
                    until += step;
                    prev = next;
                    next = (rng.Next() + 1) / 2;
                }
                // x goes from 0 to 1 between two random levels, and the cosine eases it in and out
                // so that the level has no corners.
                double x = 1.0 - (until - double(i)) / step;
                double smooth = 0.5 - 0.5 * std::cos(x * kTwoPi / 2);
                level = prev + (next - prev) * smooth;
                break;
            }
        }
        // Modulation only lowers the signal. At depth 0.5 the factor runs from 0.5 at level 0 to 1
        // at level 1.
        buf[i] *= float(1.0 - m.depth * (1.0 - level));
    }
}

std::vector<float> Render(const Node& n, const Context& cx);

void MixInto(std::vector<float>& out, const std::vector<float>& in, size_t at, float gain = 1) {
    // Adds rather than replaces, so overlapping sounds sum. What would run past the end of out is
    // dropped, which is how a fixed recipe length cuts a sound.
    for (size_t i = 0; i < in.size() && at + i < out.size(); ++i) out[at + i] += in[i] * gain;
}

std::vector<float> Render(const Node& n, const Context& cx) {
    // n.length comes from Measure and leaves out the node's own start, which the caller adds when
    // it places the returned buffer. Filters, modulation, drive, envelope and gain then follow in
    // that order, so the envelope fades the driven sound and does not change how hard it is
    // driven.
    std::vector<float> buf(Samples(n.length, cx.rate), 0.0f);
    Context here = cx;
    // The pointer is the node's place in the recipe, such as /mix/0, so two noises in one mix
    // differ while each stays the same from one rendering to the next.
    here.seed = Hash(n.pointer, cx.seed);
    bool ownEnvelope = true;
    switch (n.kind) {
        case Kind::Tone:
            Oscillate(buf, 0, buf.size(), n.wave, n.freq, n.to, n.linearSweep, n.duty, n.vibratoRate, n.vibratoDepth, 1,
                      here);
            break;
        case Kind::Noise: {
            Noise rng(here.seed);
            double b0 = 0, b1 = 0, b2 = 0, brown = 0;
            for (float& s : buf) {
                float w = rng.Next();
                switch (n.color) {
                    case Color::White: s = w; break;
                    case Color::Pink:
                        // Pink noise sums three leaky filters of different memory and some of the
                        // raw noise. Brown is a leaky running sum; the division keeps it within -1
                        // to 1 before scaling.
                        b0 = 0.99765 * b0 + w * 0.0990460;
                        b1 = 0.96300 * b1 + w * 0.2965164;
                        b2 = 0.57000 * b2 + w * 1.0526913;
                        s = float((b0 + b1 + b2 + w * 0.1848) * 0.22);
                        break;
                    case Color::Brown:
                        brown = (brown + 0.02 * w) / 1.02;
                        s = float(brown * 3.5);
                        break;
                }
            }
            break;
        }
        case Kind::Chord:
        case Kind::Notes: {
            // Each note has the envelope; the phrase as a whole has only filters and gain.
            ownEnvelope = n.kind == Kind::Chord;
            double at = 0;
            for (const Note& note : n.notes) {
                size_t from = Samples(float(at), cx.rate);
                // Ring lets a note sound on under the next: with duration 0.2 and ring 0.3 notes
                // start every 0.2 s but last 0.5 s.
                size_t count = Samples(note.duration + (n.kind == Kind::Notes ? n.ring : 0), cx.rate);
                count = std::min(count, buf.size() > from ? buf.size() - from : 0);
                // A rest has no frequencies; it renders nothing but still moves the time on below.
                if (!note.freqs.empty() && count > 0) {
                    // The note gets its own buffer because the envelope multiplies; applied in buf
                    // it would also shape the ringing end of earlier notes.
                    std::vector<float> one(count, 0.0f);
                    // Four notes each get half the gain, so a chord is about as loud as a single
                    // note.
                    float each = note.gain / std::sqrt(float(note.freqs.size()));
                    for (float hz : note.freqs)
                        Oscillate(one, 0, count, n.wave, hz, hz, false, n.duty, n.vibratoRate, n.vibratoDepth, each,
                                  here);
                    if (n.kind == Kind::Notes) ApplyEnvelope(one, 0, count, n.envelope, cx.rate);
                    MixInto(buf, one, from);
                }
                at += note.duration + n.gap;
            }
            break;
        }
        case Kind::Sequence: {
            double at = 0;
            for (const Node& c : n.children) {
                // A child's start is a pause before it. With gap 0.1, a 0.5 s child followed by
                // one with start 0.2 puts the second at 0.8 s. Measure adds up the same terms and
                // must change with this.
                at += c.start;
                MixInto(buf, Render(c, here), Samples(float(at), cx.rate));
                at += c.length + n.gap;
            }
            break;
        }
        case Kind::Mix:
            for (const Node& c : n.children) MixInto(buf, Render(c, here), Samples(c.start, cx.rate));
            break;
        case Kind::Repeat: {
            const Node& c = n.children.front();
            // Without an interval the copies follow one another; an interval shorter than the
            // child makes them overlap.
            float step = n.interval > 0 ? n.interval : c.start + c.length;
            Noise vary(here.seed ^ 0x5EEDull);
            for (int k = 0; k < n.count; ++k) {
                Context each = here;
                // Each copy gets its own seed, so repeated noise does not sound like the same
                // sample again.
                each.seed = here.seed + uint64_t(k) * 0x9E3779B97F4A7C15ull;
                each.pitch = here.pitch * (1.0f + n.varyPitch * vary.Next());
                // Pitch varies both ways around 1, but gain only downwards: varyGain 0.4 gives
                // factors from 0.6 to 1.
                float gain = 1.0f - n.varyGain * (vary.Next() + 1) / 2;
                MixInto(buf, Render(c, each), Samples(step * float(k) + c.start, cx.rate), gain);
            }
            break;
        }
    }
    for (const Filter& f : n.filters) ApplyFilter(buf, f, here);
    if (n.am) ApplyModulation(buf, *n.am, here);
    if (n.drive > 0) {
        // Dividing by tanh(drive) maps an input of 1 back to 1, so drive lifts the quieter parts
        // instead of the peaks. At drive 2, 0.5 becomes about 0.79.
        const float norm = std::tanh(n.drive);
        for (float& s : buf) s = std::tanh(n.drive * s) / norm;
    }
    // Leaves always get an envelope, so that no sound starts or stops with a click.
    bool leaf = n.kind == Kind::Tone || n.kind == Kind::Noise || n.kind == Kind::Chord;
    // Sequences, mixes and repeats are shaped as a whole only when the recipe gives them an
    // envelope.
    if (ownEnvelope && (leaf || n.hasEnvelope)) ApplyEnvelope(buf, 0, buf.size(), n.envelope, cx.rate);
    if (n.gain != 1)
        for (float& s : buf) s *= n.gain;
    return buf;
}

}  // namespace

}  // namespace engine::synth

namespace engine {
using namespace synth;

// Wraps the samples in a clip. On a broken recipe it returns null, and the reasons are in errors.
std::unique_ptr<AudioClip> AudioClips::Synthesise(std::string name, const Json& json, std::vector<std::string>& errors,
                                                  const std::string& file) {
    int rate = 0;
    std::optional<std::vector<int16_t>> pcm = SynthesiseSamples(name, json, errors, file, rate);
    if (!pcm) return nullptr;
    return std::make_unique<AudioClip>(std::move(name), rate, std::move(*pcm));
}

// Reads, renders, closes the loop, levels and converts, in that order. rate is written only on
// success.
std::optional<std::vector<int16_t>> AudioClips::SynthesiseSamples(const std::string& name, const Json& json,
                                                                  std::vector<std::string>& errors,
                                                                  const std::string& file, int& rate) {
    std::optional<synth::Recipe> recipe = synth::ReadRecipe(json, file, errors);
    if (!recipe) return std::nullopt;
    const synth::Node& root = recipe->root;
    const float total = recipe->total, crossfade = recipe->crossfade;
    const std::optional<float>& peak = recipe->peak;
    Context cx;
    cx.rate = recipe->rate;
    // Without a seed the name decides the noise, so the same recipe under the same name gives the
    // same samples on each run.
    cx.seed = recipe->seed.value_or(Hash(name));

    std::vector<float> out(Samples(total, cx.rate), 0.0f);
    // out has the recipe's total length, so a longer sound is cut and a shorter one is followed by
    // silence.
    MixInto(out, Render(root, cx), Samples(root.start, cx.rate));
    if (crossfade > 0) {
        // The tail fades into the head, so the clip joins its own start without a seam.
        size_t x = Samples(crossfade, cx.rate);
        // The clip gets shorter by the crossfade: 2 s with 0.05 s becomes 1.95 s. ReadRecipe has
        // made sure that head and tail do not overlap.
        size_t keep = out.size() - x;
        for (size_t i = 0; i < x; ++i) {
            // The squares of the two weights add up to 1, which holds the loudness of unrelated
            // signals steady. At i = 0 the output is purely out[keep], the sample that followed
            // the clip's new last one.
            float in = std::sqrt(float(i) / float(x)), fade = std::sqrt(1.0f - float(i) / float(x));
            out[i] = out[i] * in + out[keep + i] * fade;
        }
        out.resize(keep);
    }
    if (peak) {
        // Levelling comes after the crossfade, since blending can change the loudest sample. A top
        // of 1.6 with peak 0.8 halves everything; a silent clip is left alone, as it would divide
        // by zero.
        float top = 0;
        for (float s : out) top = std::max(top, std::fabs(s));
        if (top > 0)
            for (float& s : out) s *= *peak / top;
    }
    std::vector<int16_t> pcm(out.size());
    // Clamping comes before the conversion, because a larger value would not fit 16 bits.
    for (size_t i = 0; i < out.size(); ++i) pcm[i] = int16_t(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    rate = cx.rate;
    return pcm;
}

}  // namespace engine
