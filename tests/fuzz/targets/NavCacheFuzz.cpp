// The navigation mesh's cache file as a later run finds it beside the saves. A file that is not
// for this scene's inputs or whose checksum fails is never read further, so the harness gives
// most inputs the header and checksum of a sound file around the fuzzed tiles (first byte even),
// and the rest the bytes as they are (odd). Either way the mesh that results is built and queried.
#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "tests/fuzz/FuzzTarget.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace fs = std::filesystem;
using namespace engine;

// Magic, format, Detour version and the inputs' digest, as the cache writes them.
constexpr size_t kHeaderBytes = 8 + 4 + 4 + 8;

void Check(bool sound) {
    if (!sound) __builtin_trap();
}

const fs::path& Folder() {
    static const fs::path dir = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "brumblet-fuzz-navcache-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        return fs::path(pattern);
    }();
    return dir;
}

// Ground 30 by 30 and a wall across the middle.
void Yard() {
    GameObject* ground = GameObject::Create("ground");
    ground->transform().position(Vec3(0, -0.5f, 0));
    ground->AddComponent<BoxCollider>()->size = Vec3(30, 1, 30);
    GameObject* wall = GameObject::Create("wall");
    wall->transform().position(Vec3(0, 1, 0));
    wall->AddComponent<BoxCollider>()->size = Vec3(10, 2, 1);
    World::Frame(0.02);
}

fs::path CacheFile() {
    for (const auto& e : fs::directory_iterator(Folder()))
        if (e.path().extension() == ".bin") return e.path();
    return {};
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The header of the yard's own cache file, made once by a real build.
const std::string& SoundHeader() {
    static const std::string header = [] {
        NavMesh::SetCacheDir(Folder());
        Yard();
        Check(NavMesh::Build() && !CacheFile().empty());
        std::string bytes = Bytes(CacheFile());
        World::Reset();
        Check(bytes.size() > kHeaderBytes);
        return bytes.substr(0, kHeaderBytes);
    }();
    return header;
}

uint64_t Checksum(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

BRUMBLET_FUZZ_TARGET(navcache) {
    if (size == 0) return;
    const std::string& header = SoundHeader();
    NavMesh::SetCacheDir(Folder());
    Yard();
    const fs::path file = CacheFile();
    Check(!file.empty());
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        bytes = header + bytes;
        const uint64_t sum = Checksum(bytes);
        bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    // Whatever the file held, the yard gets a mesh that answers queries.
    NavMesh::Build();
    std::vector<Vec3> corners;
    Vec3 onMesh;
    NavMesh::SamplePosition(Vec3(3, 0, -4), onMesh, 2);
    NavMesh::CalculatePath(Vec3(0, 0, -5), Vec3(0, 0, 5), corners);
    NavMesh::CalculatePath(Vec3(-12, 0, 12), Vec3(12, 0, -12), corners);
    // A file that was not taken is written anew, sound.
    if (!NavMesh::lastBuildFromCache()) Check(Bytes(file).substr(0, kHeaderBytes) == header);
    World::Reset();
}
