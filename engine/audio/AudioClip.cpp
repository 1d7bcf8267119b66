// Clips by name: each recipe is synthesised once and kept for the run, keyed by its file, so a
// data folder given on the command line never mixes with another's clips.
#include "engine/audio/Audio.h"
#include "engine/audio/detail/Device.h"
#include "engine/audio/detail/System.h"
#include "engine/core/Data.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <fstream>
#include <map>
#include <set>

namespace engine {

namespace {
uint64_t g_nextSerial = 1;

struct Cache {
    std::map<std::string, std::unique_ptr<AudioClip>> byFile;  // null: broken or missing
    std::set<std::string> warned;                              // names warned about since the last reset
};
// Never destroyed: sources may still point at clips while the program ends.
Cache& TheCache() {
    static Cache* c = new Cache();
    return *c;
}

std::filesystem::path RecipePath(std::string_view name) {
    return Data::Dir() / "audio" / (std::string(name) + ".json");
}

// What a recipe file makes: its samples, or the problems that left it none.
struct Made {
    std::optional<std::vector<int16_t>> pcm;
    int rate = 0;
    std::vector<std::string> errors;
};

Made MakeFromFile(const std::string& name, const std::filesystem::path& path) {
    Made m;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        m.errors.push_back("there is no recipe " + path.string());
        return m;
    }
    auto recipe = ReadJsonFile(path, m.errors);
    if (!recipe) return m;
    m.pcm = AudioClips::SynthesiseSamples(name, *recipe, m.errors, path.string(), m.rate);
    return m;
}

// Recipes being made on other threads, by file; each is taken once, by the first Get.
struct Prefetching {
    std::mutex lock;
    std::map<std::string, std::shared_future<Made>> byFile;
    std::vector<std::thread> workers;
};
Prefetching& ThePrefetch() {
    static Prefetching* p = new Prefetching();
    return *p;
}

std::unique_ptr<AudioClip> LoadRecipe(const std::string& name, const std::filesystem::path& path,
                                      std::vector<std::string>& errors) {
    std::optional<std::shared_future<Made>> ahead;
    {
        Prefetching& p = ThePrefetch();
        std::lock_guard<std::mutex> hold(p.lock);
        auto it = p.byFile.find(path.string());
        if (it != p.byFile.end()) {
            ahead = it->second;
            p.byFile.erase(it);
        }
    }
    Made m = ahead ? ahead->get() : MakeFromFile(name, path);
    errors.insert(errors.end(), m.errors.begin(), m.errors.end());
    if (!m.pcm) return nullptr;
    // Made here, on the main thread, in the order the clips are asked for, as without a prefetch.
    return std::make_unique<AudioClip>(name, m.rate, std::move(*m.pcm));
}
}  // namespace

AudioClip::AudioClip(std::string name, int frequency, std::vector<int16_t> samples)
    : name_(std::move(name)), frequency_(frequency), data_(std::move(samples)), serial_(g_nextSerial++) {}

AudioClip::~AudioClip() { audio_detail::ForgetClip(serial_); }

AudioClip* AudioClips::Get(std::string_view name) {
    // The pool's reset is what lets a missing name warn again in the next run.
    audio_detail::System::Get();
    Cache& cache = TheCache();
    std::string key;
    std::vector<std::string> errors;
    if (name.empty() || !Data::IsSafeName(name)) {
        errors.push_back("'" + std::string(name) + "' is not a clip name");
    } else {
        key = RecipePath(name).lexically_normal().string();
        auto it = cache.byFile.find(key);
        if (it != cache.byFile.end() && it->second) return it->second.get();
        if (it == cache.byFile.end() || !cache.warned.count(std::string(name))) {
            auto clip = LoadRecipe(std::string(name), key, errors);
            AudioClip* c = clip.get();
            cache.byFile[key] = std::move(clip);
            if (c) return c;
        }
    }
    if (cache.warned.insert(std::string(name)).second) {
        std::string why = errors.empty() ? "its recipe is broken" : errors.front();
        for (size_t i = 1; i < errors.size(); ++i) why += "; " + errors[i];
        Log::Warning("audio: no clip '{}' ({}); it plays nothing", name, why);
    }
    return nullptr;
}

std::vector<std::string> AudioClips::Names() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(Data::Dir() / "audio", ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

void AudioClips::Prefetch() {
    EndPrefetch();
    Prefetching& p = ThePrefetch();
    struct Job {
        std::string name, key;
        std::promise<Made> done;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    {
        Cache& cache = TheCache();
        for (const std::string& name : Names()) {
            std::string key = RecipePath(name).lexically_normal().string();
            if (cache.byFile.count(key)) continue;
            jobs->push_back({name, key, {}});
        }
    }
    // Without threads nobody can make them ahead: each is made when first asked for.
    if (jobs->empty() || !kThreadsAvailable) return;
    const int threads = std::clamp(HardwareThreads() - 1, 1, int(jobs->size()));
    {
        std::lock_guard<std::mutex> hold(p.lock);
        for (Job& j : *jobs) p.byFile[j.key] = j.done.get_future().share();
    }
    auto next = std::make_shared<std::atomic<size_t>>(0);
    for (int i = 0; i < threads; ++i)
        p.workers.emplace_back([jobs, next] {
            for (size_t k = (*next)++; k < jobs->size(); k = (*next)++) {
                Job& j = (*jobs)[k];
                j.done.set_value(MakeFromFile(j.name, j.key));
            }
        });
}

void AudioClips::EndPrefetch() {
    Prefetching& p = ThePrefetch();
    for (std::thread& t : p.workers) t.join();
    p.workers.clear();
    std::lock_guard<std::mutex> hold(p.lock);
    p.byFile.clear();
}

void AudioClips::ForgetAll() {
    EndPrefetch();
    TheCache().byFile.clear();
}

int AudioClips::LoadAll() {
    int n = 0;
    for (auto& name : Names()) n += Get(name) != nullptr;
    return n;
}

void Codec<AudioClip*>::Read(const Json& j, AudioClip*& v, LoadContext& c, const std::string& p) {
    v = nullptr;
    if (j.is_null()) return;
    if (!j.is_string()) return c.Error(p, "expected a clip name or null, found " + JsonTypeName(j));
    // A clip that does not exist plays nothing; the scene is still good.
    v = AudioClips::Get(j.get<std::string>());
}

Json Codec<AudioClip*>::Write(AudioClip* const& v) { return v ? Json(v->name()) : Json(nullptr); }

void audio_detail::ResetClipWarnings() {
    Cache& cache = TheCache();
    cache.warned.clear();
    // Broken recipes are read again after a reset: their files may have been mended.
    std::erase_if(cache.byFile, [](auto& e) { return e.second == nullptr; });
}

}  // namespace engine
