/*
 * Generates the primitive meshes in code at three levels of detail and assembles named models from
 * them. Each level is built on first use and then kept, so references to its meshes stay valid
 * while the program runs. A model name is looked up in a cache, then among the primitives, then as
 * a JSON file under models; a name that fails all of these is drawn as a box. The generators take
 * their resolution from two shared variables, which must be set before they run.
 */
#include "engine/render/detail/Mesh.h"

#include "engine/core/Data.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"

#include <cmath>
#include <fstream>
#include <map>
#include <optional>

namespace engine::render {
namespace {

// The order must match the Primitive enum and the list of makers in MeshSet, since an index here
// is cast straight to a Primitive.
constexpr const char* kNames[kPrimitiveCount] = {"box", "sphere", "capsule", "cylinder", "cone", "plane", "quad"};
// Low-poly on purpose: the town's look, and cheap on software renderers. Shadow casters use
// coarser copies: a shadow's outline shows no facets, and the sun's pass costs a quarter.
int kSegments = 12;
// Both counts are overwritten by each MeshSet. Capsules divide by kRings / 2, so it must be at
// least 2, and an odd count rounds down.
int kRings = 8;

// The centre is the middle of the bounding box and the radius reaches the farthest vertex from it:
// 0.866 for the unit box. An empty mesh ends with both at zero.
void Bounds(MeshData& m) {
    Vec3 lo(1e9f), hi(-1e9f);
    for (auto& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    m.center = (lo + hi) * 0.5f;
    m.radius = 0;
    for (auto& v : m.vertices) m.radius = std::max(m.radius, glm::length(v.position - m.center));
}

// Corners come in the order bottom-left, bottom-right, top-right, top-left seen from the front;
// another order flips the winding or the texture. Each quad has its own four vertices, so
// neighbouring faces keep flat normals.
void Quad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    auto base = uint16_t(m.vertices.size());
    m.vertices.push_back({a, n, {0, 1}});
    m.vertices.push_back({b, n, {1, 1}});
    m.vertices.push_back({c, n, {1, 0}});
    m.vertices.push_back({d, n, {0, 0}});
    // Clockwise seen from the front (GL_CW front faces).
    for (uint16_t i : {0, 2, 1, 0, 3, 2}) m.indices.push_back(uint16_t(base + i));
}

MeshData MakeBox() {
    MeshData m;
    const float h = 0.5f;
    // Each face: corners bottom-left, bottom-right, top-right, top-left as seen from outside.
    Quad(m, {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1});  // front (-z)
    Quad(m, {h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});       // back
    Quad(m, {h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});       // right
    Quad(m, {-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-1, 0, 0});  // left
    Quad(m, {-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});       // top
    Quad(m, {-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}, {0, -1, 0});  // bottom
    return m;
}

// With up set it lies in xz facing +y, otherwise it stands in xy facing -z.
MeshData MakePlane(float size, bool up) {
    MeshData m;
    const float h = size / 2;
    if (up)
        Quad(m, {-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}, {0, 1, 0});
    else
        Quad(m, {-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}, {0, 0, -1});
    return m;
}

// A surface of revolution around y: rows of (radius, y, normal radius, normal y) from bottom
// to top; rows of zero radius are poles.
struct Row {
    float r, y, nr, ny;
};
// Needs at least two rows, as v divides by their number less one. Each row has kSegments + 1
// vertices: the last repeats the first position with u at 1, so a texture does not run backwards
// across the seam.
void Revolve(MeshData& m, const std::vector<Row>& rows) {
    auto base = uint16_t(m.vertices.size());
    for (size_t j = 0; j < rows.size(); ++j) {
        for (int i = 0; i <= kSegments; ++i) {
            float a = float(i) / kSegments * 2 * Mathf::PI;
            float s = std::sin(a), c = std::cos(a);
            const Row& row = rows[j];
            // The tiny upward push keeps a row with a zero normal from dividing by zero.
            Vec3 n = glm::normalize(Vec3(row.nr * s, row.ny, row.nr * c) + Vec3(0, 1e-6f, 0));
            m.vertices.push_back(
                {{row.r * s, row.y, row.r * c}, n, {float(i) / kSegments, 1 - float(j) / float(rows.size() - 1)}});
        }
    }
    const int stride = kSegments + 1;
    for (size_t j = 0; j + 1 < rows.size(); ++j) {
        for (int i = 0; i < kSegments; ++i) {
            // With 12 segments the stride is 13, so the first cell of row 1 has a = 13, b = 14, c
            // = 26, d = 27. Indices are 16-bit, which caps a mesh at 65536 vertices.
            auto a = uint16_t(base + j * stride + i), b = uint16_t(a + 1);
            auto c = uint16_t(a + stride), d = uint16_t(c + 1);
            // At a pole one edge of the cell shrinks to a point, so the triangle on that edge is
            // left out. The test is for greater than zero because a top pole worked out with a
            // rounded pi can come out slightly negative.
            if (rows[j].r > 0) {
                m.indices.insert(m.indices.end(), {a, b, c});
            }
            if (rows[j + 1].r > 0) {
                m.indices.insert(m.indices.end(), {b, d, c});
            }
        }
    }
}

// The cap has its own rim vertices because its normal differs from the side's; sharing them would
// round the edge. The downward fan swaps a and b to stay clockwise seen from below.
void Disc(MeshData& m, float y, float r, bool up) {
    auto center = uint16_t(m.vertices.size());
    Vec3 n(0, up ? 1.0f : -1.0f, 0);
    m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
    for (int i = 0; i <= kSegments; ++i) {
        float a = float(i) / kSegments * 2 * Mathf::PI;
        m.vertices.push_back(
            {{r * std::sin(a), y, r * std::cos(a)}, n, {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)}});
    }
    for (int i = 0; i < kSegments; ++i) {
        auto a = uint16_t(center + 1 + i), b = uint16_t(a + 1);
        if (up)
            m.indices.insert(m.indices.end(), {center, a, b});
        else
            m.indices.insert(m.indices.end(), {center, b, a});
    }
}

MeshData MakeSphere() {
    std::vector<Row> rows;
    for (int j = 0; j <= kRings; ++j) {
        float t = float(j) / kRings * Mathf::PI;  // 0 at the bottom
        float s = std::sin(t), c = -std::cos(t);
        rows.push_back({0.5f * s, 0.5f * c, s, c});
    }
    MeshData m;
    Revolve(m, rows);
    return m;
}

MeshData MakeCapsule() {
    // Two units tall, one wide: half-spheres on a cylinder.
    std::vector<Row> rows;
    // The lower half ends and the upper half begins at radius 0.5, at y -0.5 and 0.5, so the strip
    // Revolve puts between those two rows is the straight side.
    const int half = kRings / 2;
    for (int j = 0; j <= half; ++j) {
        float t = float(j) / half * Mathf::PI / 2;
        rows.push_back({0.5f * std::sin(t), -0.5f - 0.5f * std::cos(t), std::sin(t), -std::cos(t)});
    }
    for (int j = 0; j <= half; ++j) {
        float t = float(j) / half * Mathf::PI / 2;
        rows.push_back({0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    MeshData m;
    Revolve(m, rows);
    return m;
}

MeshData MakeCylinder() {
    MeshData m;
    Revolve(m, {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}});
    Disc(m, 1, 0.5f, true);
    Disc(m, -1, 0.5f, false);
    return m;
}

MeshData MakeCone() {
    MeshData m;
    // Slant normal of a cone one unit tall with radius 0.5.
    float nr = 1 / std::sqrt(1.25f), ny = 0.5f / std::sqrt(1.25f);
    // The tip is a full row of vertices in one place, each with its own slant normal, so shading
    // stays smooth around the cone.
    Revolve(m, {{0.5f, -0.5f, nr, ny}, {0, 0.5f, nr, ny}});
    Disc(m, -0.5f, 0.5f, false);
    return m;
}

// One level of detail for all primitives, indexed by Primitive. A full sphere at 12 segments and 8
// rings has 168 triangles; at 6 and 4 it has 36.
struct MeshSet {
    MeshData meshes[kPrimitiveCount];
    MeshSet(int segments, int rings) {
        // Must come before the makers run, since they read these variables rather than take
        // arguments.
        kSegments = segments, kRings = rings;
        MeshData made[kPrimitiveCount] = {MakeBox(),  MakeSphere(),        MakeCapsule(),      MakeCylinder(),
                                          MakeCone(), MakePlane(10, true), MakePlane(1, false)};
        for (int i = 0; i < kPrimitiveCount; ++i) {
            meshes[i] = std::move(made[i]);
            Bounds(meshes[i]);
        }
    }
};

const MeshData* Build() {
    static MeshSet set(12, 8);
    return set.meshes;
}

const MeshData* BuildCoarse() {
    static MeshSet set(6, 4);
    return set.meshes;
}

const MeshData* BuildMedium() {
    static MeshSet set(8, 6);
    return set.meshes;
}

// The transparent comparison lets a string_view be looked up without making a string.
std::map<std::string, std::shared_ptr<const Model>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const Model>, std::less<>> c;
    return c;
}

// Each part counts as its mesh's sphere, scaled by the longest axis of its matrix, and the model's
// sphere encloses the box around those. The result errs on the large side: a lone unit box gets
// 1.5, not 0.866.
void FitBounds(Model& m) {
    Vec3 lo(1e9f), hi(-1e9f);
    for (auto& p : m.parts) {
        const MeshData& d = PrimitiveMesh(p.mesh);
        Vec3 c = Vec3(p.local * Vec4(d.center, 1));
        float s =
            std::max({glm::length(Vec3(p.local[0])), glm::length(Vec3(p.local[1])), glm::length(Vec3(p.local[2]))});
        lo = glm::min(lo, c - Vec3(d.radius * s));
        hi = glm::max(hi, c + Vec3(d.radius * s));
    }
    // Without parts lo and hi are still crossed at their start values and would give a huge
    // radius.
    if (m.parts.empty()) lo = hi = Vec3(0);
    m.center = (lo + hi) * 0.5f;
    m.radius = glm::length(hi - lo) * 0.5f;
}

std::shared_ptr<const Model> BoxModel() {
    static auto box = [] {
        auto m = std::make_shared<Model>();
        m->parts.push_back({});
        FitBounds(*m);
        return std::shared_ptr<const Model>(m);
    }();
    return box;
}

}  // namespace

// Leaves out untouched when nothing matches; BuildModel relies on this to keep the part's default
// mesh.
bool PrimitiveFromName(std::string_view name, Primitive& out) {
    for (int i = 0; i < kPrimitiveCount; ++i)
        if (name == kNames[i]) {
            out = Primitive(i);
            return true;
        }
    return false;
}

const MeshData& PrimitiveMesh(Primitive p) { return Build()[int(p)]; }
const MeshData& ShadowMesh(Primitive p) { return BuildCoarse()[int(p)]; }
// Level 0 or less is the full mesh, 1 the medium one, and 2 or more the coarse one that shadows
// use.
const MeshData& DetailMesh(Primitive p, int level) {
    return level <= 0 ? PrimitiveMesh(p) : level == 1 ? BuildMedium()[int(p)] : ShadowMesh(p);
}

std::shared_ptr<const Model> BuildModel(const std::vector<ModelPart>& parts, std::string_view where) {
    auto m = std::make_shared<Model>();
    for (size_t i = 0; i < parts.size(); ++i) {
        const ModelPart& src = parts[i];
        ResolvedPart p;
        if (!PrimitiveFromName(src.mesh, p.mesh))
            Log::Error("{}: part {}: unknown primitive '{}'; drawn as a box", where, i, src.mesh);
        // Read from the right: scale first, then rotate, then move, so a part's position is not
        // affected by its own scale.
        p.local =
            glm::translate(Mat4(1.0f), src.position) * glm::mat4_cast(src.rotation) * glm::scale(Mat4(1.0f), src.scale);
        p.identity = p.local == Mat4(1.0f);
        p.color = src.color;
        m->parts.push_back(p);
    }
    FitBounds(*m);
    return m;
}

namespace {
// A model file, or null with the first problem of the file.
std::shared_ptr<const Model> ReadModel(std::string_view name, std::string& problem) {
    // The name goes into the path as it is, so both callers run Data::IsSafeName before coming
    // here.
    auto path = Data::Dir() / "models" / (std::string(name) + ".json");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        problem = path.string() + ": /: model '" + std::string(name) + "' not found";
        return nullptr;
    }
    std::vector<std::string> errors;
    std::optional<Json> j = ReadJsonFile(path, errors);
    if (!j) {
        problem = errors.front();
        return nullptr;
    }
    const Json* list = j->is_object() && j->contains("parts") ? &(*j)["parts"] : nullptr;
    if (!list || !list->is_array()) {
        problem = path.string() + ": /parts: expected a list of parts";
        return nullptr;
    }
    std::vector<ModelPart> parts(list->size());
    // Keeps only the first error. Deferred work is dropped and object look-ups give null, as a
    // model is read outside any scene.
    struct Ctx final : LoadContext {
        std::string file, first;
        void Error(const std::string& p, const std::string& msg) override {
            if (first.empty()) first = file + ": " + p + ": " + msg;
        }
        void Defer(std::function<void()>) override {}
        GameObject* Resolve(const std::string&, const std::string&) override { return nullptr; }
        GameObject* Template(const std::string&, const std::string&) override { return nullptr; }
    } ctx;
    ctx.file = path.string();
    for (size_t i = 0; i < list->size(); ++i)
        Codec<ModelPart>::Read((*list)[i], parts[i], ctx, "/parts/" + std::to_string(i));
    // One part with a read error rejects the whole file, whereas an unknown primitive in
    // BuildModel costs only that part its shape.
    if (!ctx.first.empty()) {
        problem = ctx.first;
        return nullptr;
    }
    return BuildModel(parts, path.string());
}
}  // namespace

// An empty result means the name is usable. The model read here is thrown away, not cached, so
// each call for a model name reads the file again.
std::string MeshNameProblem(std::string_view name) {
    Primitive prim;
    if (PrimitiveFromName(name, prim)) return {};
    if (!Data::IsSafeName(name)) return "mesh '" + std::string(name) + "' is neither a primitive nor a model name";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(Data::Dir() / "models" / (std::string(name) + ".json"), ec))
        return "unknown mesh '" + std::string(name) + "': no primitive of that name and no models/" +
               std::string(name) + ".json";
    std::string problem;
    ReadModel(name, problem);
    return problem;
}

// Never returns null. Primitives are tried before files, so a model file named like a primitive is
// not reached.
std::shared_ptr<const Model> FindModel(std::string_view name) {
    auto& cache = Cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<const Model> model;
    Primitive prim;
    if (PrimitiveFromName(name, prim)) {
        auto m = std::make_shared<Model>();
        ResolvedPart p;
        p.mesh = prim;
        m->parts.push_back(p);
        FitBounds(*m);
        model = m;
    } else if (!Data::IsSafeName(name)) {
        Log::Error("mesh '{}' is neither a primitive nor a model name; drawn as a box", name);
        model = BoxModel();
    } else {
        std::string problem;
        model = ReadModel(name, problem);
        if (!model) {
            Log::Error("{}; drawn as a box", problem);
            model = BoxModel();
        }
    }
    // Failures are stored too, so a bad name logs once and not on every look-up, and a corrected
    // file is noticed only after ForgetModels.
    cache.emplace(std::string(name), model);
    return model;
}

// Models still held elsewhere live on through their shared pointers; only later look-ups read the
// files again.
void ForgetModels() { Cache().clear(); }

}  // namespace engine::render
