// Procedural primitives and models made of them. No GL here: the benchmark's baseline and the
// culling code use the same geometry as the GL backend.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Render.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::render {

enum class Primitive : uint8_t { Box, Sphere, Capsule, Cylinder, Cone, Plane, Quad };
inline constexpr int kPrimitiveCount = 7;
// "box", "sphere"...; false for any other name.
bool PrimitiveFromName(std::string_view name, Primitive& out);

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    Vec3 center{0, 0, 0};
    float radius = 0;  // bounding sphere
};

const MeshData& PrimitiveMesh(Primitive p);
// A coarser copy for the sun's shadow pass.
const MeshData& ShadowMesh(Primitive p);
// Levels of detail of round primitives, by how small they are on screen: 0 the full mesh, 1 a
// lighter one, 2 the shadow pass's coarse copy. Boxes and planes are the same at every level.
inline constexpr int kDetailLevels = 3;
const MeshData& DetailMesh(Primitive p, int level);

struct ResolvedPart {
    Primitive mesh = Primitive::Box;
    Mat4 local{1.0f};
    Color color = Color::white;
    bool identity = true;  // local is the identity: skip the multiply
};

// A model: parts in the renderer's space, and their bounding sphere.
struct Model {
    std::vector<ResolvedPart> parts;
    Vec3 center{0, 0, 0};
    float radius = 0;
};

// A primitive or data/models/NAME.json, loaded once; a bad name gives a box after one error.
std::shared_ptr<const Model> FindModel(std::string_view name);
// What is wrong with a mesh name, as FindModel would report it; empty when it names a mesh.
std::string MeshNameProblem(std::string_view name);
std::shared_ptr<const Model> BuildModel(const std::vector<ModelPart>& parts, std::string_view where);
void ForgetModels();

}  // namespace engine::render
