// Reading sound recipes: the tree of sound nodes, checked whole so that a broken recipe reports
// every problem, each as "FILE: /json/pointer: what is wrong".
#include "engine/audio/detail/Recipe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace engine::synth {

namespace {

// Turns a recipe's JSON into a tree of Nodes and measures how long each lasts, ready for
// rendering. ReadRecipe drives it: it reads the clip-wide settings, lets Reader walk the sound
// tree from the root, and stops if an error was counted. Reader's methods report a problem and
// return a usable default, so one pass can find many mistakes. Only an error-free tree goes on to
// Measure, which fills in the lengths that rendering depends on, and to the checks on the total
// and the crossfade.
class Reader {
public:
    Reader(std::string file, std::vector<std::string>& errors) : file_(std::move(file)), errors_(errors) {}
    // Counts this reader's own errors, so messages already in the shared list do not make a good
    // recipe fail.
    bool ok() const { return failed_ == 0; }

    void Error(const std::string& pointer, const std::string& what) {
        // The root's pointer is empty and is shown as "/". A message reads like "hit.json:
        // /filter/freq: ...".
        errors_.push_back(file_ + ": " + (pointer.empty() ? "/" : pointer) + ": " + what);
        ++failed_;
    }

    // A number within [lo, hi], or the default when absent.
    float Number(const Json& o, const char* key, const std::string& p, float def, float lo, float hi) {
        // The default is not checked against the range. Callers use this to tell "not given" from
        // a valid value, as with a default of 0 where the least allowed is 0.001.
        if (!o.contains(key)) return def;
        const Json& v = o[key];
        std::string at = p + "/" + key;
        if (!v.is_number()) {
            Error(at, "expected a number, found " + JsonTypeName(v));
            return def;
        }
        double d = v.get<double>();
        // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused
        // too.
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
            // 0 is excluded because exponential sweeps and filters divide by the starting
            // frequency.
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

    // Reads a capital letter, an optional # or b, an optional minus and exactly one digit;
    // anything else gives nothing. A4 becomes 12 * 5 + 9 = 69, which is 440 Hz, and C#5 becomes 12
    // * 6 + 1 = 73, about 554.4 Hz.
    static std::optional<float> NoteHz(const std::string& s) {
        // Semitones above C, because octave numbers change at C and not at A.
        static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return std::nullopt;
        int semi = kSemitone[s[0] - 'A'];
        size_t i = 1;
        if (s[i] == '#') {
            ++semi;
            // The shift may leave the octave without harm: Cb4 has semitone -1 and comes out as
            // 59, the same as B3.
            ++i;
        } else if (s[i] == 'b') {
            --semi;
            ++i;
        }
        if (i >= s.size()) return std::nullopt;
        bool negative = s[i] == '-';
        if (negative) ++i;
        // The digit must be the last character, so A10 is refused, while C-1 is number 0, about
        // 8.2 Hz.
        if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
        int octave = (s[i] - '0') * (negative ? -1 : 1);
        int midi = 12 * (octave + 1) + semi;
        return float(440.0 * std::pow(2.0, (midi - 69) / 12.0));
    }

    // Maps a string to the value paired with it. The list of names for the message grows as they
    // fail to match, so it is complete by the time the error needs it. A value that is not a
    // string matches nothing and is reported by its type.
    template <class E>
    std::optional<E> Choice(const Json& v, const std::string& p,
                            std::initializer_list<std::pair<const char*, E>> names) {
        std::string list;
        for (auto& [n, e] : names) {
            if (v.is_string() && v.get<std::string>() == n) return e;
            list += (list.empty() ? "\"" : ", \"") + std::string(n) + "\"";
        }
        Error(p, "expected one of " + list + ", found " +
                     (v.is_string() ? "'" + v.get<std::string>() + "'" : JsonTypeName(v)));
        return std::nullopt;
    }

    // Reports keys nobody reads, so a misspelt "sustian" is an error rather than a silently
    // ignored setting.
    void Keys(const Json& o, const std::string& p, const std::set<std::string>& allowed) {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allowed.count(it.key())) Error(p + "/" + it.key(), "unknown key");
    }

    // A missing key takes the default given here: a 2 ms attack, no decay, full sustain and a 10
    // ms release. These short ramps are what keeps a plain sound from clicking.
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
            // A wrong curve name has been reported by Choice and leaves the envelope's own setting
            // in place.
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
        } else if (auto t = Choice<Filter::Type>(
                       v["type"], p + "/type",
                       {{"lowpass", Filter::Low}, {"highpass", Filter::High}, {"bandpass", Filter::Band}})) {
            f.type = *t;
        }
        if (!v.contains("freq")) {
            Error(p, "a filter needs a \"freq\"");
        } else if (auto hz = Pitch(v["freq"], p + "/freq")) {
            // Both ends start out equal, which means no sweep. "to" is read afterwards so that it
            // can move the far end alone.
            f.freq = f.to = *hz;
        }
        if (v.contains("to"))
            if (auto hz = Pitch(v["to"], p + "/to")) f.to = *hz;
        // ApplyFilter divides by q, so its lower limit has to stay above 0.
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
        // The upper limit also matters to ApplyModulation, which takes at most one new random
        // level per sample; at 2000 Hz and a sample rate of 22050 they are about 11 samples apart.
        m.rate = Number(v, "rate", p, 5, 0, 2000);
        m.depth = Number(v, "depth", p, 0.5f, 0, 1);
        if (v.contains("shape"))
            if (auto s = Choice<Modulation::Shape>(
                    v["shape"], p + "/shape",
                    {{"sine", Modulation::Sine}, {"random", Modulation::Random}, {"square", Modulation::Square}}))
                m.shape = *s;
        return m;
    }

    void ReadVoice(const Json& o, const std::string& p, Node& n, Wave fallback) {
        // The waveform used when there is no "tone" key, which can happen for notes and chords.
        // They pass different fallbacks, square and saw.
        n.wave = fallback;
        if (o.contains("tone"))
            if (auto w = Choice<Wave>(
                    o["tone"], p + "/tone",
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
                // An empty vibrato object is valid and gives 5 Hz at 0.3 semitones.
                n.vibratoRate = Number(v, "rate", vp, 5, 0, 100);
                n.vibratoDepth = Number(v, "depth", vp, 0.3f, 0, 12);
            }
        }
    }

    // Returns the pitches that could be read. A bad one is reported under its own index and left
    // out, so the others are still checked.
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

    // Reads one sound and, through ReadList and ReadRepeat, the sounds inside it. extraKeys holds
    // what this one object may have besides its own keys; only the root is given some, so "rate"
    // inside a nested sound is an unknown key.
    Node ReadNode(const Json& o, const std::string& p, int depth, const std::set<std::string>& extraKeys = {}) {
        Node n;
        // Kept beyond error messages: rendering hashes it into the node's noise seed, so moving a
        // sound within the recipe changes its noise.
        n.pointer = p;
        if (!o.is_object()) {
            Error(p, "expected a sound object, found " + JsonTypeName(o));
            return n;
        }
        // Bounds the recursion here, and with it the recursion of Measure and Render over the
        // finished tree.
        if (depth > kMaxDepth) {
            Error(p, "sounds are nested too deeply");
            return n;
        }
        // Without a kind there is no telling which keys are allowed, so one error is given rather
        // than a list of unknown keys.
        if (!FindKind(o, p, n)) return n;

        std::set<std::string> allowed = {"start", "gain", "envelope", "filter", "am", "drive", "comment"};
        allowed.insert(extraKeys.begin(), extraKeys.end());
        ReadShaping(o, p, n);
        switch (n.kind) {
            case Kind::Tone: ReadTone(o, p, n, allowed); break;
            case Kind::Noise: ReadNoise(o, p, n, allowed); break;
            case Kind::Chord: ReadChord(o, p, n, allowed); break;
            case Kind::Notes: ReadNotes(o, p, n, allowed); break;
            case Kind::Sequence:
            case Kind::Mix: ReadList(o, p, depth, n, allowed); break;
            case Kind::Repeat: ReadRepeat(o, p, depth, n, allowed); break;
        }
        // Comes last because the kind's reader above adds its own keys to allowed.
        Keys(o, p, allowed);
        return n;
    }

    // Which one kind of sound the object is; false (with the reason) when it is not exactly one.
    bool FindKind(const Json& o, const std::string& p, Node& n) {
        // The index is cast to Kind, so this order must match the enum's values.
        static const char* kKinds[] = {"tone", "noise", "notes", "chord", "sequence", "mix", "repeat"};
        int found = 0;
        for (int i = 0; i < 7; ++i)
            if (o.contains(kKinds[i])) {
                n.kind = Kind(i);
                ++found;
            }
        // A tone key may also name the waveform of notes and chords.
        if (found == 2 && o.contains("tone") && (o.contains("notes") || o.contains("chord"))) {
            // With "tone" and "chord" both present the loop counts two kinds and this makes it one
            // chord. All of tone, notes and chord together count three and are refused below.
            n.kind = o.contains("notes") ? Kind::Notes : Kind::Chord;
            found = 1;
        }
        if (found != 1) {
            Error(p,
                  "a sound needs exactly one of \"tone\", \"noise\", \"notes\", \"chord\", \"sequence\", \"mix\", "
                  "\"repeat\"");
            return false;
        }
        return true;
    }

    static void Allow(std::set<std::string>& allowed, std::initializer_list<const char*> keys) {
        for (const char* k : keys) allowed.insert(k);
    }

    // What every kind may have: start, gain, drive, envelope, filters and amplitude modulation.
    void ReadShaping(const Json& o, const std::string& p, Node& n) {
        n.start = Number(o, "start", p, 0, 0, kMaxSeconds);
        n.gain = Number(o, "gain", p, 1, 0, 64);
        n.drive = Number(o, "drive", p, 0, 0, 50);
        if (o.contains("envelope")) {
            n.envelope = ReadEnvelope(o["envelope"], p + "/envelope");
            // Lets rendering tell a given envelope from the default one, which matters for
            // sequences, mixes and repeats: they are shaped only when it was given.
            n.hasEnvelope = true;
        }
        if (o.contains("filter")) {
            const Json& f = o["filter"];
            // One filter may stand alone without a list. Several are applied in the order written,
            // each on the output of the one before.
            if (f.is_array()) {
                for (size_t i = 0; i < f.size(); ++i)
                    n.filters.push_back(ReadFilter(f[i], p + "/filter/" + std::to_string(i)));
            } else {
                n.filters.push_back(ReadFilter(f, p + "/filter"));
            }
        }
        if (o.contains("am")) n.am = ReadModulation(o["am"], p + "/am");
    }

    void ReadTone(const Json& o, const std::string& p, Node& n, std::set<std::string>& allowed) {
        Allow(allowed, {"tone", "freq", "to", "sweep", "duration", "duty", "vibrato"});
        ReadVoice(o, p, n, Wave::Sine);
        NeedDuration(o, p, n);
        if (!o.contains("freq")) {
            Error(p, "a tone needs a \"freq\"");
        } else if (auto hz = Pitch(o["freq"], p + "/freq")) {
            // As with a filter, a tone without "to" stays at one pitch because both ends are set
            // here first.
            n.freq = n.to = *hz;
        }
        if (o.contains("to"))
            if (auto hz = Pitch(o["to"], p + "/to")) n.to = *hz;
        if (o.contains("sweep"))
            if (auto s = Choice<bool>(o["sweep"], p + "/sweep", {{"exp", false}, {"linear", true}})) n.linearSweep = *s;
    }

    void ReadNoise(const Json& o, const std::string& p, Node& n, std::set<std::string>& allowed) {
        Allow(allowed, {"noise", "duration"});
        if (auto c = Choice<Color>(o["noise"], p + "/noise",
                                   {{"white", Color::White}, {"pink", Color::Pink}, {"brown", Color::Brown}}))
            n.color = *c;
        NeedDuration(o, p, n);
    }

    // Stores the chord as a single note lasting the whole duration, so that rendering can handle
    // it in the same loop as a list of notes. NeedDuration must run before that note is made,
    // since the note copies its result.
    void ReadChord(const Json& o, const std::string& p, Node& n, std::set<std::string>& allowed) {
        Allow(allowed, {"chord", "tone", "duration", "duty", "vibrato"});
        ReadVoice(o, p, n, Wave::Saw);
        NeedDuration(o, p, n);
        Note note;
        note.freqs = Chord(o["chord"], p + "/chord");
        note.duration = n.duration;
        n.notes.push_back(std::move(note));
    }

    // A list of notes, rests and chords, each a pitch or an object with its own duration and gain.
    void ReadNotes(const Json& o, const std::string& p, Node& n, std::set<std::string>& allowed) {
        Allow(allowed, {"notes", "tone", "duration", "duty", "vibrato", "gap", "ring"});
        ReadVoice(o, p, n, Wave::Square);
        n.gap = Number(o, "gap", p, 0, 0, kMaxSeconds);
        n.ring = Number(o, "ring", p, 0, 0, kMaxSeconds);
        // The duration for notes that give none of their own. 0 means it was not given, and is
        // caught per note below.
        float each = Number(o, "duration", p, 0, 0.001f, kMaxSeconds);
        const Json& list = o["notes"];
        std::string lp = p + "/notes";
        if (!list.is_array() || list.empty()) {
            Error(lp, "expected a list of notes, found " + JsonTypeName(list));
            return;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            std::string ip = lp + "/" + std::to_string(i);
            const Json& item = list[i];
            Note note;
            note.duration = each;
            // Points at the item itself for a bare pitch, or at its "note" value for an object, so
            // both forms share the code below.
            const Json* pitch = &item;
            if (item.is_object()) {
                Keys(item, ip, {"note", "duration", "gain"});
                note.duration = Number(item, "duration", ip, each, 0.001f, kMaxSeconds);
                note.gain = Number(item, "gain", ip, 1, 0, 16);
                if (!item.contains("note")) {
                    Error(ip, "a note needs a \"note\"");
                    // Skipping the note cannot shorten a sound, because the error already keeps
                    // the recipe from being used.
                    continue;
                }
                pitch = &item["note"];
                ip += "/note";
            }
            // A rest keeps its duration and an empty frequency list, which is how rendering
            // recognises it.
            if (pitch->is_string() && pitch->get<std::string>() == "rest") {
                // silence
            } else if (pitch->is_array()) {
                note.freqs = Chord(*pitch, ip);
            } else if (auto hz = Pitch(*pitch, ip)) {
                note.freqs.push_back(*hz);
            }
            // Reached when neither the item nor the list gave a duration. A list may therefore
            // leave out its own as long as each item has one.
            if (!(note.duration > 0))
                Error(lp + "/" + std::to_string(i), "the note has no duration (give \"duration\")");
            n.notes.push_back(std::move(note));
        }
    }

    // A sequence or a mix of other sounds.
    void ReadList(const Json& o, const std::string& p, int depth, Node& n, std::set<std::string>& allowed) {
        const char* key = n.kind == Kind::Mix ? "mix" : "sequence";
        Allow(allowed, {key});
        // "gap" on a mix stays an unknown key, since its sounds are placed by their start alone.
        if (n.kind == Kind::Sequence) Allow(allowed, {"gap"});
        n.gap = Number(o, "gap", p, 0, 0, kMaxSeconds);
        const Json& list = o[key];
        if (!list.is_array() || list.empty()) {
            Error(p + "/" + key, "expected a list of sounds, found " + JsonTypeName(list));
            return;
        }
        for (size_t i = 0; i < list.size(); ++i)
            n.children.push_back(ReadNode(list[i], p + "/" + key + "/" + std::to_string(i), depth + 1));
    }

    void ReadRepeat(const Json& o, const std::string& p, int depth, Node& n, std::set<std::string>& allowed) {
        Allow(allowed, {"repeat", "count", "interval", "vary"});
        // The default of 0 lies below the range, and the next line reports the missing key, so an
        // accepted recipe has a count of at least 1. Measure relies on that when it takes count -
        // 1.
        n.count = int(Number(o, "count", p, 0, 1, 256));
        if (!o.contains("count")) Error(p, "a repeat needs a \"count\"");
        // 0 stands for no interval, in which case the copies follow one another at the child's own
        // length.
        n.interval = Number(o, "interval", p, 0, 0, kMaxSeconds);
        if (o.contains("vary")) {
            const Json& v = o["vary"];
            std::string vp = p + "/vary";
            if (!v.is_object()) {
                Error(vp, "expected {\"pitch\": fraction, \"gain\": fraction}, found " + JsonTypeName(v));
            } else {
                Keys(v, vp, {"pitch", "gain"});
                // The limit keeps the pitch factor at 0.1 or more; at 1 a copy could drop to a
                // frequency of 0.
                n.varyPitch = Number(v, "pitch", vp, 0, 0, 0.9f);
                n.varyGain = Number(v, "gain", vp, 0, 0, 1);
            }
        }
        // A repeat always has exactly one child, which Measure and Render take with front().
        n.children.push_back(ReadNode(o["repeat"], p + "/repeat", depth + 1));
    }

    // Reports a missing duration by the kind's name. The 0.1 s default only lets reading go on,
    // since the error already rules the recipe out.
    void NeedDuration(const Json& o, const std::string& p, Node& n) {
        if (!o.contains("duration"))
            Error(p, "a " +
                         std::string(n.kind == Kind::Noise   ? "noise"
                                     : n.kind == Kind::Chord ? "chord"
                                                             : "tone") +
                         " needs a \"duration\"");
        n.duration = Number(o, "duration", p, 0.1f, 0.001f, kMaxSeconds);
    }

private:
    std::string file_;
    // The caller's list, held by reference, so it must outlive the reader.
    std::vector<std::string>& errors_;
    int failed_ = 0;
};

// Seconds the node lasts, its own start offset not included.
float Measure(Node& n) {
    // Also stores the length in each node it visits. Render sizes its buffers by it, so this has
    // to run over the whole tree first, and the sums here must match where Render places notes and
    // children.
    float len = 0;
    switch (n.kind) {
        case Kind::Tone:
        case Kind::Noise:
        case Kind::Chord: len = n.duration; break;
        case Kind::Notes:
            for (auto& note : n.notes) len += note.duration + n.gap;
            // The loop added a gap after the last note as well, which is taken off again, while
            // the last note's ring is added. Three notes of 0.2 s with gap 0.05 and ring 0.1 last
            // 0.8 s.
            len += n.ring - n.gap;
            break;
        case Kind::Sequence:
            for (auto& c : n.children) len += c.start + Measure(c) + n.gap;
            len -= n.gap;
            break;
        case Kind::Mix:
            // A mix lasts until its latest ending child, so a short sound with a late start can
            // decide the length.
            for (auto& c : n.children) len = std::max(len, c.start + Measure(c));
            break;
        case Kind::Repeat: {
            Node& c = n.children.front();
            float one = c.start + Measure(c);
            float step = n.interval > 0 ? n.interval : one;
            // The last copy starts after count - 1 steps and then plays out in full: three copies
            // of 0.5 s at an interval of 0.2 last 0.9 s.
            len = step * float(n.count - 1) + one;
            break;
        }
    }
    n.length = std::max(len, 0.0f);
    return n.length;
}

}  // namespace

// Returns a recipe only if nothing was wrong with it; otherwise the reasons have been added to
// errors. Everything is read before the first check of ok(), so problems in the settings and in
// the sound tree are reported together.
std::optional<Recipe> ReadRecipe(const Json& recipe, const std::string& file, std::vector<std::string>& errors) {
    Reader r(file, errors);
    if (!recipe.is_object()) {
        r.Error("", "expected a recipe object, found " + JsonTypeName(recipe));
        return std::nullopt;
    }
    Recipe out;
    // A rate that is no number or out of range falls back to 22050, which passes the next check,
    // so one mistake gives one error.
    out.rate = int(r.Number(recipe, "rate", "", 22050, 8000, 48000));
    if (out.rate != 22050 && out.rate != 44100) r.Error("/rate", "expected 22050 or 44100");
    // Without the key the seed stays empty, and the noise is seeded from the clip's name instead.
    if (recipe.contains("seed")) out.seed = uint64_t(r.Number(recipe, "seed", "", 0, 0, 1e9));
    std::optional<float>& peak = out.peak;
    // null is a setting of its own here: it turns levelling off, while leaving the key out keeps
    // the default of Recipe.
    if (recipe.contains("peak"))
        peak = recipe["peak"].is_null() ? std::nullopt : std::optional(r.Number(recipe, "peak", "", 0.8f, 0.01f, 1));
    float& crossfade = out.crossfade;
    if (recipe.contains("loop")) {
        const Json& l = recipe["loop"];
        if (l.is_boolean()) {
            // true is short for a crossfade of 0.05 s, and false means the same as no loop key.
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
    Node& root = out.root;
    // The recipe object is itself the root sound, so the clip-wide keys sit beside the sound's own
    // and have to be allowed here.
    root = r.ReadNode(recipe, "", 0, {"rate", "peak", "loop", "seed", "length", "description"});
    // Measure needs a sound tree, for instance a child in each repeat, so it runs only once
    // reading has found no errors.
    if (!r.ok()) return std::nullopt;
    float& total = out.total;
    // The root's start counts as silence at the beginning of the clip. A given length then
    // replaces the measured one, whether longer or shorter.
    total = root.start + Measure(root);
    if (length > 0) total = length;
    // Each number is limited on its own, but sequences and repeats add up: 256 copies at an
    // interval of 1 s already last over four minutes.
    if (total > kMaxSeconds) {
        r.Error("", fmt::format("the sound lasts {:.1f} s, longer than the {} s a clip may last", total, kMaxSeconds));
        return std::nullopt;
    }
    // The crossfade folds the tail onto the head, and both have to fit into the sound without
    // overlapping. This is tested against the final total, so a short "length" can make a
    // crossfade too long.
    if (crossfade > 0 && crossfade * 2 > total) {
        r.Error("/loop/crossfade", "the crossfade must be shorter than half the sound");
        return std::nullopt;
    }
    return out;
}

}  // namespace engine::synth
