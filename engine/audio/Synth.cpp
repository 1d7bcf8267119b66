// Recipes to samples. A recipe is a tree of sound nodes (tones, noises, notes, chords, and
// sequences, mixes and repeats of other nodes), each with optional filters, amplitude
// modulation, drive, envelope and gain. The tree is read and checked whole before anything is
// rendered, so a broken recipe reports every problem and makes no clip.
#include "engine/audio/Audio.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

namespace engine {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kMaxSeconds = 30;
constexpr int kMaxDepth = 16;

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

// --- reading --------------------------------------------------------------------------------------

class Reader {
public:
    Reader(std::string file, std::vector<std::string>& errors) : file_(std::move(file)), errors_(errors) {}
    bool ok() const { return failed_ == 0; }

    void Error(const std::string& pointer, const std::string& what) {
        errors_.push_back(file_ + ": " + (pointer.empty() ? "/" : pointer) + ": " + what);
        ++failed_;
    }

    // A number within [lo, hi], or the default when absent.
    float Number(const Json& o, const char* key, const std::string& p, float def, float lo, float hi) {
        if (!o.contains(key)) return def;
        const Json& v = o[key];
        std::string at = p + "/" + key;
        if (!v.is_number()) {
            Error(at, "expected a number, found " + JsonTypeName(v));
            return def;
        }
        double d = v.get<double>();
        if (!(d >= lo && d <= hi)) {
            Error(at, fmt::format("{} is out of range [{}, {}]", d, lo, hi));
            return def;
        }
        return float(d);
    }

    // Hz from a number or a note name such as "A4", "C#5", "Eb3".
    std::optional<float> Pitch(const Json& v, const std::string& p) {
        if (v.is_number()) {
            double d = v.get<double>();
            if (d > 0 && d <= 20000) return float(d);
            Error(p, fmt::format("{} Hz is out of range (0, 20000]", d));
            return std::nullopt;
        }
        if (v.is_string()) {
            if (auto f = NoteHz(v.get<std::string>())) return f;
            Error(p, "'" + v.get<std::string>() + "' is not a note name like \"A4\" or \"C#5\"");
            return std::nullopt;
        }
        Error(p, "expected a frequency in Hz or a note name, found " + JsonTypeName(v));
        return std::nullopt;
    }

    static std::optional<float> NoteHz(const std::string& s) {
        static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return std::nullopt;
        int semi = kSemitone[s[0] - 'A'];
        size_t i = 1;
        if (s[i] == '#') {
            ++semi;
            ++i;
        } else if (s[i] == 'b') {
            --semi;
            ++i;
        }
        if (i >= s.size()) return std::nullopt;
        bool negative = s[i] == '-';
        if (negative) ++i;
        if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
        int octave = (s[i] - '0') * (negative ? -1 : 1);
        int midi = 12 * (octave + 1) + semi;
        return float(440.0 * std::pow(2.0, (midi - 69) / 12.0));
    }

    template <class E>
    std::optional<E> Choice(const Json& v, const std::string& p, std::initializer_list<std::pair<const char*, E>> names) {
        std::string list;
        for (auto& [n, e] : names) {
            if (v.is_string() && v.get<std::string>() == n) return e;
            list += (list.empty() ? "\"" : ", \"") + std::string(n) + "\"";
        }
        Error(p, "expected one of " + list + ", found " + (v.is_string() ? "'" + v.get<std::string>() + "'" : JsonTypeName(v)));
        return std::nullopt;
    }

    void Keys(const Json& o, const std::string& p, const std::set<std::string>& allowed) {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allowed.count(it.key())) Error(p + "/" + it.key(), "unknown key");
    }

    Envelope ReadEnvelope(const Json& v, const std::string& p) {
        Envelope e;
        if (!v.is_object()) {
            Error(p, "expected an envelope object, found " + JsonTypeName(v));
            return e;
        }
        Keys(v, p, {"attack", "decay", "sustain", "release", "curve"});
        e.attack = Number(v, "attack", p, 0.002f, 0, kMaxSeconds);
        e.decay = Number(v, "decay", p, 0, 0, kMaxSeconds);
        e.sustain = Number(v, "sustain", p, 1, 0, 1);
        e.release = Number(v, "release", p, 0.01f, 0, kMaxSeconds);
        if (v.contains("curve")) {
            if (auto c = Choice<bool>(v["curve"], p + "/curve", {{"exp", true}, {"linear", false}})) e.exponential = *c;
        }
        return e;
    }

    Filter ReadFilter(const Json& v, const std::string& p) {
        Filter f;
        if (!v.is_object()) {
            Error(p, "expected a filter object, found " + JsonTypeName(v));
            return f;
        }
        Keys(v, p, {"type", "freq", "to", "q", "stages"});
        if (!v.contains("type")) {
            Error(p, "a filter needs a \"type\"");
        } else if (auto t = Choice<Filter::Type>(v["type"], p + "/type",
                                                 {{"lowpass", Filter::Low}, {"highpass", Filter::High}, {"bandpass", Filter::Band}})) {
            f.type = *t;
        }
        if (!v.contains("freq")) {
            Error(p, "a filter needs a \"freq\"");
        } else if (auto hz = Pitch(v["freq"], p + "/freq")) {
            f.freq = f.to = *hz;
        }
        if (v.contains("to"))
            if (auto hz = Pitch(v["to"], p + "/to")) f.to = *hz;
        f.q = Number(v, "q", p, 0.7071f, 0.1f, 30);
        f.stages = int(Number(v, "stages", p, 1, 1, 4));
        return f;
    }

    Modulation ReadModulation(const Json& v, const std::string& p) {
        Modulation m;
        if (!v.is_object()) {
            Error(p, "expected an object, found " + JsonTypeName(v));
            return m;
        }
        Keys(v, p, {"rate", "depth", "shape"});
        m.rate = Number(v, "rate", p, 5, 0, 2000);
        m.depth = Number(v, "depth", p, 0.5f, 0, 1);
        if (v.contains("shape"))
            if (auto s = Choice<Modulation::Shape>(v["shape"], p + "/shape",
                                                   {{"sine", Modulation::Sine}, {"random", Modulation::Random}, {"square", Modulation::Square}}))
                m.shape = *s;
        return m;
    }

    void ReadVoice(const Json& o, const std::string& p, Node& n, Wave fallback) {
        n.wave = fallback;
        if (o.contains("tone"))
            if (auto w = Choice<Wave>(o["tone"], p + "/tone",
                                      {{"sine", Wave::Sine}, {"square", Wave::Square}, {"saw", Wave::Saw}, {"triangle", Wave::Triangle}}))
                n.wave = *w;
        n.duty = Number(o, "duty", p, 0.5f, 0.05f, 0.95f);
        if (o.contains("vibrato")) {
            const Json& v = o["vibrato"];
            std::string vp = p + "/vibrato";
            if (!v.is_object()) {
                Error(vp, "expected {\"rate\": Hz, \"depth\": semitones}, found " + JsonTypeName(v));
            } else {
                Keys(v, vp, {"rate", "depth"});
                n.vibratoRate = Number(v, "rate", vp, 5, 0, 100);
                n.vibratoDepth = Number(v, "depth", vp, 0.3f, 0, 12);
            }
        }
    }

    std::vector<float> Chord(const Json& v, const std::string& p) {
        std::vector<float> out;
        if (!v.is_array() || v.empty()) {
            Error(p, "expected a list of notes, found " + JsonTypeName(v));
            return out;
        }
        for (size_t i = 0; i < v.size(); ++i)
            if (auto hz = Pitch(v[i], p + "/" + std::to_string(i))) out.push_back(*hz);
        return out;
    }

    Node ReadNode(const Json& o, const std::string& p, int depth, const std::set<std::string>& extraKeys = {}) {
        Node n;
        n.pointer = p;
        if (!o.is_object()) {
            Error(p, "expected a sound object, found " + JsonTypeName(o));
            return n;
        }
        if (depth > kMaxDepth) {
            Error(p, "sounds are nested too deeply");
            return n;
        }
        static const char* kKinds[] = {"tone", "noise", "notes", "chord", "sequence", "mix", "repeat"};
        int found = 0;
        for (int i = 0; i < 7; ++i)
            if (o.contains(kKinds[i])) {
                n.kind = Kind(i);
                ++found;
            }
        // A tone key may also name the waveform of notes and chords.
        if (found == 2 && o.contains("tone") && (o.contains("notes") || o.contains("chord"))) {
            n.kind = o.contains("notes") ? Kind::Notes : Kind::Chord;
            found = 1;
        }
        if (found != 1) {
            Error(p, "a sound needs exactly one of \"tone\", \"noise\", \"notes\", \"chord\", \"sequence\", \"mix\", \"repeat\"");
            return n;
        }

        std::set<std::string> allowed = {"start", "gain", "envelope", "filter", "am", "drive", "comment"};
        allowed.insert(extraKeys.begin(), extraKeys.end());
        auto allow = [&](std::initializer_list<const char*> keys) {
            for (const char* k : keys) allowed.insert(k);
        };
        n.start = Number(o, "start", p, 0, 0, kMaxSeconds);
        n.gain = Number(o, "gain", p, 1, 0, 64);
        n.drive = Number(o, "drive", p, 0, 0, 50);
        if (o.contains("envelope")) {
            n.envelope = ReadEnvelope(o["envelope"], p + "/envelope");
            n.hasEnvelope = true;
        }
        if (o.contains("filter")) {
            const Json& f = o["filter"];
            if (f.is_array()) {
                for (size_t i = 0; i < f.size(); ++i) n.filters.push_back(ReadFilter(f[i], p + "/filter/" + std::to_string(i)));
            } else {
                n.filters.push_back(ReadFilter(f, p + "/filter"));
            }
        }
        if (o.contains("am")) n.am = ReadModulation(o["am"], p + "/am");

        switch (n.kind) {
            case Kind::Tone: {
                allow({"tone", "freq", "to", "sweep", "duration", "duty", "vibrato"});
                ReadVoice(o, p, n, Wave::Sine);
                NeedDuration(o, p, n);
                if (!o.contains("freq")) {
                    Error(p, "a tone needs a \"freq\"");
                } else if (auto hz = Pitch(o["freq"], p + "/freq")) {
                    n.freq = n.to = *hz;
                }
                if (o.contains("to"))
                    if (auto hz = Pitch(o["to"], p + "/to")) n.to = *hz;
                if (o.contains("sweep"))
                    if (auto s = Choice<bool>(o["sweep"], p + "/sweep", {{"exp", false}, {"linear", true}})) n.linearSweep = *s;
                break;
            }
            case Kind::Noise: {
                allow({"noise", "duration"});
                if (auto c = Choice<Color>(o["noise"], p + "/noise", {{"white", Color::White}, {"pink", Color::Pink}, {"brown", Color::Brown}}))
                    n.color = *c;
                NeedDuration(o, p, n);
                break;
            }
            case Kind::Chord: {
                allow({"chord", "tone", "duration", "duty", "vibrato"});
                ReadVoice(o, p, n, Wave::Saw);
                NeedDuration(o, p, n);
                Note note;
                note.freqs = Chord(o["chord"], p + "/chord");
                note.duration = n.duration;
                n.notes.push_back(std::move(note));
                break;
            }
            case Kind::Notes: {
                allow({"notes", "tone", "duration", "duty", "vibrato", "gap", "ring"});
                ReadVoice(o, p, n, Wave::Square);
                n.gap = Number(o, "gap", p, 0, 0, kMaxSeconds);
                n.ring = Number(o, "ring", p, 0, 0, kMaxSeconds);
                float each = Number(o, "duration", p, 0, 0.001f, kMaxSeconds);
                const Json& list = o["notes"];
                std::string lp = p + "/notes";
                if (!list.is_array() || list.empty()) {
                    Error(lp, "expected a list of notes, found " + JsonTypeName(list));
                    break;
                }
                for (size_t i = 0; i < list.size(); ++i) {
                    std::string ip = lp + "/" + std::to_string(i);
                    const Json& item = list[i];
                    Note note;
                    note.duration = each;
                    const Json* pitch = &item;
                    if (item.is_object()) {
                        Keys(item, ip, {"note", "duration", "gain"});
                        note.duration = Number(item, "duration", ip, each, 0.001f, kMaxSeconds);
                        note.gain = Number(item, "gain", ip, 1, 0, 16);
                        if (!item.contains("note")) {
                            Error(ip, "a note needs a \"note\"");
                            continue;
                        }
                        pitch = &item["note"];
                        ip += "/note";
                    }
                    if (pitch->is_string() && pitch->get<std::string>() == "rest") {
                        // silence
                    } else if (pitch->is_array()) {
                        note.freqs = Chord(*pitch, ip);
                    } else if (auto hz = Pitch(*pitch, ip)) {
                        note.freqs.push_back(*hz);
                    }
                    if (!(note.duration > 0)) Error(lp + "/" + std::to_string(i), "the note has no duration (give \"duration\")");
                    n.notes.push_back(std::move(note));
                }
                break;
            }
            case Kind::Sequence:
            case Kind::Mix: {
                const char* key = n.kind == Kind::Mix ? "mix" : "sequence";
                allow({key});
                if (n.kind == Kind::Sequence) allow({"gap"});
                n.gap = Number(o, "gap", p, 0, 0, kMaxSeconds);
                const Json& list = o[key];
                if (!list.is_array() || list.empty()) {
                    Error(p + "/" + key, "expected a list of sounds, found " + JsonTypeName(list));
                    break;
                }
                for (size_t i = 0; i < list.size(); ++i)
                    n.children.push_back(ReadNode(list[i], p + "/" + key + "/" + std::to_string(i), depth + 1));
                break;
            }
            case Kind::Repeat: {
                allow({"repeat", "count", "interval", "vary"});
                n.count = int(Number(o, "count", p, 0, 1, 256));
                if (!o.contains("count")) Error(p, "a repeat needs a \"count\"");
                n.interval = Number(o, "interval", p, 0, 0, kMaxSeconds);
                if (o.contains("vary")) {
                    const Json& v = o["vary"];
                    std::string vp = p + "/vary";
                    if (!v.is_object()) {
                        Error(vp, "expected {\"pitch\": fraction, \"gain\": fraction}, found " + JsonTypeName(v));
                    } else {
                        Keys(v, vp, {"pitch", "gain"});
                        n.varyPitch = Number(v, "pitch", vp, 0, 0, 0.9f);
                        n.varyGain = Number(v, "gain", vp, 0, 0, 1);
                    }
                }
                n.children.push_back(ReadNode(o["repeat"], p + "/repeat", depth + 1));
                break;
            }
        }
        Keys(o, p, allowed);
        return n;
    }

    void NeedDuration(const Json& o, const std::string& p, Node& n) {
        if (!o.contains("duration")) Error(p, "a " + std::string(n.kind == Kind::Noise ? "noise" : n.kind == Kind::Chord ? "chord" : "tone") +
                                                  " needs a \"duration\"");
        n.duration = Number(o, "duration", p, 0.1f, 0.001f, kMaxSeconds);
    }

private:
    std::string file_;
    std::vector<std::string>& errors_;
    int failed_ = 0;
};

// Seconds the node lasts, its own start offset not included.
float Measure(Node& n) {
    float len = 0;
    switch (n.kind) {
        case Kind::Tone:
        case Kind::Noise:
        case Kind::Chord: len = n.duration; break;
        case Kind::Notes:
            for (auto& note : n.notes) len += note.duration + n.gap;
            len += n.ring - n.gap;
            break;
        case Kind::Sequence:
            for (auto& c : n.children) len += c.start + Measure(c) + n.gap;
            len -= n.gap;
            break;
        case Kind::Mix:
            for (auto& c : n.children) len = std::max(len, c.start + Measure(c));
            break;
        case Kind::Repeat: {
            Node& c = n.children.front();
            float one = c.start + Measure(c);
            float step = n.interval > 0 ? n.interval : one;
            len = step * float(n.count - 1) + one;
            break;
        }
    }
    n.length = std::max(len, 0.0f);
    return n.length;
}

// --- rendering ------------------------------------------------------------------------------------

// splitmix64: a small generator whose streams differ by seed, so each noise has its own.
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed) {}
    float Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return float(double(z >> 11) * (2.0 / 9007199254740992.0) - 1.0);
    }
};

uint64_t Hash(std::string_view s, uint64_t h = 1469598103934665603ull) {
    for (char c : s) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

struct Context {
    int rate = 22050;
    float pitch = 1;  // from a varied repeat
    uint64_t seed = 0;
};

size_t Samples(float seconds, int rate) { return size_t(std::lround(double(seconds) * rate)); }

// Polynomial band-limited step, which keeps saws and squares from aliasing into hiss.
double Blep(double t, double dt) {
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
    double phase = 0;
    const double nyquist = 0.45 * cx.rate;
    for (size_t i = 0; i < count && offset + i < out.size(); ++i) {
        double x = count > 1 ? double(i) / double(count - 1) : 0.0;
        double f = linear ? f0 + (f1 - f0) * x : f0 * std::pow(double(f1) / f0, x);
        double t = double(i) / cx.rate;
        if (vibDepth > 0) f *= std::pow(2.0, vibDepth / 12.0 * std::sin(kTwoPi * vibRate * t));
        f = std::min(f * cx.pitch, nyquist);
        double dt = f / cx.rate;
        double s = 0;
        switch (wave) {
            case Wave::Sine: s = std::sin(kTwoPi * phase); break;
            case Wave::Saw: s = 2.0 * phase - 1.0 - Blep(phase, dt); break;
            case Wave::Square: {
                s = phase < duty ? 1.0 : -1.0;
                s += Blep(phase, dt);
                s -= Blep(std::fmod(phase + 1.0 - duty, 1.0), dt);
                break;
            }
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
    const double atRelease = ads(relStart);
    for (size_t i = 0; i < count && from + i < buf.size(); ++i) {
        double t = double(i) / rate;
        double level;
        if (t < relStart || e.release <= 0) {
            level = ads(t);
        } else {
            double x = std::min(1.0, (t - relStart) / e.release);
            level = atRelease * (e.exponential ? std::pow(1.0 - x, 3.0) : 1.0 - x);
        }
        buf[from + i] *= float(level);
    }
}

void ApplyFilter(std::vector<float>& buf, const Filter& f, const Context& cx) {
    const size_t n = buf.size();
    for (int stage = 0; stage < f.stages; ++stage) {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < n; ++i) {
            // Coefficients follow the sweep every few samples; finer steps cannot be heard.
            if (i % 16 == 0) {
                double x = n > 1 ? double(i) / double(n - 1) : 0.0;
                double hz = f.freq * std::pow(double(f.to) / f.freq, x) * cx.pitch;
                hz = std::clamp(hz, 10.0, 0.45 * cx.rate);
                double w = kTwoPi * hz / cx.rate;
                double alpha = std::sin(w) / (2.0 * f.q);
                double c = std::cos(w);
                double a0 = 1.0 + alpha;
                switch (f.type) {
                    case Filter::Low: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
                    case Filter::High: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
                    case Filter::Band: b0 = alpha; b1 = 0; b2 = -alpha; break;
                }
                a1 = -2 * c;
                a2 = 1 - alpha;
                b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
            }
            double x0 = buf[i];
            double y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x0, y2 = y1, y1 = y0;
            buf[i] = float(y0);
        }
    }
}

void ApplyModulation(std::vector<float>& buf, const Modulation& m, const Context& cx) {
    Noise rng(cx.seed ^ 0xA5A5A5A5ull);
    float prev = (rng.Next() + 1) / 2, next = (rng.Next() + 1) / 2;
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
                double x = 1.0 - (until - double(i)) / step;
                double smooth = 0.5 - 0.5 * std::cos(x * kTwoPi / 2);
                level = prev + (next - prev) * smooth;
                break;
            }
        }
        buf[i] *= float(1.0 - m.depth * (1.0 - level));
    }
}

std::vector<float> Render(const Node& n, const Context& cx);

void MixInto(std::vector<float>& out, const std::vector<float>& in, size_t at, float gain = 1) {
    for (size_t i = 0; i < in.size() && at + i < out.size(); ++i) out[at + i] += in[i] * gain;
}

std::vector<float> Render(const Node& n, const Context& cx) {
    std::vector<float> buf(Samples(n.length, cx.rate), 0.0f);
    Context here = cx;
    here.seed = Hash(n.pointer, cx.seed);
    bool ownEnvelope = true;
    switch (n.kind) {
        case Kind::Tone:
            Oscillate(buf, 0, buf.size(), n.wave, n.freq, n.to, n.linearSweep, n.duty, n.vibratoRate, n.vibratoDepth, 1, here);
            break;
        case Kind::Noise: {
            Noise rng(here.seed);
            double b0 = 0, b1 = 0, b2 = 0, brown = 0;
            for (float& s : buf) {
                float w = rng.Next();
                switch (n.color) {
                    case Color::White: s = w; break;
                    case Color::Pink:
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
                size_t count = Samples(note.duration + (n.kind == Kind::Notes ? n.ring : 0), cx.rate);
                count = std::min(count, buf.size() > from ? buf.size() - from : 0);
                if (!note.freqs.empty() && count > 0) {
                    std::vector<float> one(count, 0.0f);
                    float each = note.gain / std::sqrt(float(note.freqs.size()));
                    for (float hz : note.freqs)
                        Oscillate(one, 0, count, n.wave, hz, hz, false, n.duty, n.vibratoRate, n.vibratoDepth, each, here);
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
            float step = n.interval > 0 ? n.interval : c.start + c.length;
            Noise vary(here.seed ^ 0x5EEDull);
            for (int k = 0; k < n.count; ++k) {
                Context each = here;
                each.seed = here.seed + uint64_t(k) * 0x9E3779B97F4A7C15ull;
                each.pitch = here.pitch * (1.0f + n.varyPitch * vary.Next());
                float gain = 1.0f - n.varyGain * (vary.Next() + 1) / 2;
                MixInto(buf, Render(c, each), Samples(step * float(k) + c.start, cx.rate), gain);
            }
            break;
        }
    }
    for (const Filter& f : n.filters) ApplyFilter(buf, f, here);
    if (n.am) ApplyModulation(buf, *n.am, here);
    if (n.drive > 0) {
        const float norm = std::tanh(n.drive);
        for (float& s : buf) s = std::tanh(n.drive * s) / norm;
    }
    // Leaves always get an envelope, so that no sound starts or stops with a click.
    bool leaf = n.kind == Kind::Tone || n.kind == Kind::Noise || n.kind == Kind::Chord;
    if (ownEnvelope && (leaf || n.hasEnvelope)) ApplyEnvelope(buf, 0, buf.size(), n.envelope, cx.rate);
    if (n.gain != 1)
        for (float& s : buf) s *= n.gain;
    return buf;
}

}  // namespace

std::unique_ptr<AudioClip> AudioClips::Synthesise(std::string name, const Json& recipe, std::vector<std::string>& errors,
                                                  const std::string& file) {
    Reader r(file, errors);
    if (!recipe.is_object()) {
        r.Error("", "expected a recipe object, found " + JsonTypeName(recipe));
        return nullptr;
    }
    Context cx;
    cx.rate = int(r.Number(recipe, "rate", "", 22050, 8000, 48000));
    if (cx.rate != 22050 && cx.rate != 44100) r.Error("/rate", "expected 22050 or 44100");
    cx.seed = Hash(name);
    if (recipe.contains("seed")) cx.seed = uint64_t(r.Number(recipe, "seed", "", 0, 0, 1e9));
    std::optional<float> peak = 0.8f;
    if (recipe.contains("peak")) peak = recipe["peak"].is_null() ? std::nullopt : std::optional(r.Number(recipe, "peak", "", 0.8f, 0.01f, 1));
    float crossfade = 0;
    if (recipe.contains("loop")) {
        const Json& l = recipe["loop"];
        if (l.is_boolean()) {
            crossfade = l.get<bool>() ? 0.05f : 0.0f;
        } else if (l.is_object()) {
            r.Keys(l, "/loop", {"crossfade"});
            crossfade = r.Number(l, "crossfade", "/loop", 0.05f, 0.001f, 5);
        } else {
            r.Error("/loop", "expected true, false or {\"crossfade\": seconds}, found " + JsonTypeName(l));
        }
    }
    // A set length pads or cuts the sound, so that a loop keeps its beat.
    float length = r.Number(recipe, "length", "", 0, 0.001f, kMaxSeconds);
    Node root = r.ReadNode(recipe, "", 0, {"rate", "peak", "loop", "seed", "length", "description"});
    if (!r.ok()) return nullptr;
    float total = root.start + Measure(root);
    if (length > 0) total = length;
    if (total > kMaxSeconds) {
        r.Error("", fmt::format("the sound lasts {:.1f} s, longer than the {} s a clip may last", total, kMaxSeconds));
        return nullptr;
    }
    if (crossfade > 0 && crossfade * 2 > total) {
        r.Error("/loop/crossfade", "the crossfade must be shorter than half the sound");
        return nullptr;
    }

    std::vector<float> out(Samples(total, cx.rate), 0.0f);
    MixInto(out, Render(root, cx), Samples(root.start, cx.rate));
    if (crossfade > 0) {
        // The tail fades into the head, so the clip joins its own start without a seam.
        size_t x = Samples(crossfade, cx.rate);
        size_t keep = out.size() - x;
        for (size_t i = 0; i < x; ++i) {
            float in = std::sqrt(float(i) / float(x)), fade = std::sqrt(1.0f - float(i) / float(x));
            out[i] = out[i] * in + out[keep + i] * fade;
        }
        out.resize(keep);
    }
    if (peak) {
        float top = 0;
        for (float s : out) top = std::max(top, std::fabs(s));
        if (top > 0)
            for (float& s : out) s *= *peak / top;
    }
    std::vector<int16_t> pcm(out.size());
    for (size_t i = 0; i < out.size(); ++i) pcm[i] = int16_t(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    return std::make_unique<AudioClip>(std::move(name), cx.rate, std::move(pcm));
}

}  // namespace engine
