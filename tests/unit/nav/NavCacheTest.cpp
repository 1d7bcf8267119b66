// The built mesh kept in a cache folder: used when the scene is as it was, rebuilt (with one
// line) when the scene changed or the file is damaged or forged, and never in the way of a
// build when the folder cannot be written.
#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

using namespace engine;
namespace fs = std::filesystem;

namespace {

class NavCache : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        cache = dir_ / "cache";
        NavMesh::SetCacheDir(cache);
    }
    void TearDown() override {
        NavMesh::SetCacheDir({});
        RuntimeTest::TearDown();
    }
    // Ground 30 by 30 and a wall across the middle, from x = -westEnd to 5.
    void Yard(float westEnd = 5) {
        Block("ground", Vec3(0, -0.5f, 0), Vec3(30, 1, 30));
        wall = Block("wall", Vec3((5 - westEnd) / 2, 1, 0), Vec3(westEnd + 5, 2, 1));
    }
    GameObject* Block(const char* name, Vec3 at, Vec3 size) {
        GameObject* go = GameObject::Create(name);
        go->transform().position(at);
        go->AddComponent<BoxCollider>()->size = size;
        return go;
    }
    std::vector<Vec3> Path() {
        std::vector<Vec3> corners;
        EXPECT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -5), Vec3(0, 0, 5), corners));
        return corners;
    }
    // A fresh world holding the same yard, as a new run of the same scene would.
    void AgainFromScratch(float westEnd = 5) {
        World::Reset();
        NavMesh::SetCacheDir(cache);
        Yard(westEnd);
        RunFrames(1);
    }
    fs::path File() const {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(cache, ec))
            if (e.path().extension() == ".bin") return e.path();
        return {};
    }
    std::string Bytes() const {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const std::string& bytes) const {
        std::ofstream out(File(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    fs::path cache;
    GameObject* wall = nullptr;
};

TEST_F(NavCache, AFreshBuildIsKeptAndTheNextRunTakesTheSamePathsFromIt) {
    Yard();
    RunFrames(1);
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_FALSE(NavMesh::lastBuildFromCache());
    const std::vector<Vec3> built = Path();
    ASSERT_FALSE(File().empty());
    EXPECT_EQ(File().filename().string().rfind("navmesh-", 0), 0u);

    AgainFromScratch();
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_TRUE(NavMesh::lastBuildFromCache());
    EXPECT_EQ(Path(), built);
    EXPECT_EQ(log_.Count("mesh cache"), 0) << testing::PrintToString(log_.Texts());
}

TEST_F(NavCache, AChangedSceneMakesTheCacheStaleAndTheMeshIsBuiltForTheSceneAsItIs) {
    Yard();
    RunFrames(1);
    ASSERT_TRUE(NavMesh::Build());
    const std::vector<Vec3> shortWall = Path();

    // The wall now reaches x = -9: the way goes round one of its new ends.
    AgainFromScratch(9);
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_FALSE(NavMesh::lastBuildFromCache());
    EXPECT_EQ(log_.Count("stale"), 1) << testing::PrintToString(log_.Texts());
    const std::vector<Vec3> longWall = Path();
    EXPECT_NE(longWall, shortWall);
    bool roundTheEnd = false;
    for (Vec3 c : longWall) roundTheEnd = roundTheEnd || c.x < -9 || c.x > 5;
    EXPECT_TRUE(roundTheEnd) << testing::PrintToString(longWall);

    // The rebuilt mesh replaced the stale one in the cache.
    AgainFromScratch(9);
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_TRUE(NavMesh::lastBuildFromCache());
    EXPECT_EQ(Path(), longWall);
}

uint64_t Fnv(const std::string& s, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// A file whose checksum is made to hold again after it was changed, as a forger would.
std::string Resealed(std::string s) {
    const uint64_t h = Fnv(s, s.size() - 8);
    std::memcpy(s.data() + s.size() - 8, &h, 8);
    return s;
}

TEST_F(NavCache, ADamagedOrForgedFileIsRebuiltWithOneLineAndNeverUsed) {
    // Offsets in the file: 28 bytes of header and tile count, then each tile's x, y and size
    // before its Detour data, whose header holds the polygon count at 24.
    constexpr size_t kFirstTile = 8 + 4 + 4 + 8 + 4 + 12;
    struct Damage {
        const char* what;
        std::function<std::string(std::string)> make;
    };
    const std::vector<Damage> damages = {
        {"cut in half", [](std::string s) { return s.substr(0, s.size() / 2); }},
        {"cut to a few bytes", [](std::string s) { return s.substr(0, 10); }},
        {"empty", [](std::string) { return std::string(); }},
        {"a byte of a tile changed",
         [&](std::string s) {
             s[kFirstTile + 100] ^= 0x5a;
             return s;
         }},
        {"not a cache at all", [](std::string s) { return std::string(s.size(), 'x'); }},
        {"a tile claiming more polygons than it holds",
         [&](std::string s) {
             int polys = 0;
             std::memcpy(&polys, s.data() + kFirstTile + 24, 4);
             polys += 1000;
             std::memcpy(s.data() + kFirstTile + 24, &polys, 4);
             return Resealed(s);
         }},
        {"a polygon pointing past the vertices",
         [&](std::string s) {
             int verts = 0;
             std::memcpy(&verts, s.data() + kFirstTile + 28, 4);
             const size_t polys = kFirstTile + 100 + size_t(verts) * 12 + 4;  // the first polygon's verts[0]
             const unsigned short far = 60000;
             std::memcpy(s.data() + polys, &far, 2);
             return Resealed(s);
         }},
        {"a tile count beyond the file",
         [](std::string s) {
             const uint32_t many = 9000;
             std::memcpy(s.data() + 24, &many, 4);
             return Resealed(s);
         }},
    };
    Yard();
    RunFrames(1);
    ASSERT_TRUE(NavMesh::Build());
    const std::vector<Vec3> built = Path();
    const std::string sound = Bytes();
    ASSERT_GT(sound.size(), kFirstTile + 200);

    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Write(d.make(sound));
        log_.Clear();
        AgainFromScratch();
        ASSERT_TRUE(NavMesh::Build());
        EXPECT_FALSE(NavMesh::lastBuildFromCache());
        EXPECT_EQ(log_.Count("mesh cache"), 1) << testing::PrintToString(log_.Texts());
        EXPECT_EQ(Path(), built);
        EXPECT_EQ(Bytes(), sound);  // written sound again
    }
}

TEST_F(NavCache, AFolderThatCannotBeWrittenCostsOneLineAndTheMeshIsStillBuilt) {
    // The cache folder would have to be made inside a plain file.
    std::ofstream(dir_ / "plain") << "x";
    cache = dir_ / "plain" / "cache";
    NavMesh::SetCacheDir(cache);
    Yard();
    RunFrames(1);
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_FALSE(NavMesh::lastBuildFromCache());
    EXPECT_FALSE(Path().empty());
    NavMesh::MarkDirty();
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_EQ(log_.Count("cannot be kept"), 1) << testing::PrintToString(log_.Texts());
}

TEST_F(NavCache, WithoutACacheFolderNothingIsWritten) {
    NavMesh::SetCacheDir({});
    Yard();
    RunFrames(1);
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_FALSE(NavMesh::lastBuildFromCache());
    EXPECT_FALSE(fs::exists(cache));
}

}  // namespace
