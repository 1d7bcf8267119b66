// Collider shapes: boxes, spheres, capsules and triangle meshes as Bullet shapes, sized by the
// collider and its object's scale. Sizes Bullet cannot use become small but valid, with a warning.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::physics_detail {

namespace {

// Builds the Bullet shape for a collider from its ShapeKey and stores it in the ColliderState,
// with the final dimensions repeated in s.prim. MakeShape chooses the builder by kind and hands
// the box, sphere and capsule an absolute scale. The mesh builder applies the signed scale to its
// vertices instead and keeps the vertex and index arrays in the state, because Bullet reads them
// in place. A mesh without usable triangles is given no new shape.
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Sizes that Bullet cannot use become small but valid, with one warning naming the object.
float SafeLength(float v, const Collider& c, const char* what) {
    // The finite test is needed as well as the sign test, because NaN < 0 is false.
    if (!std::isfinite(v) || v < 0) {
        Log::Warning("{} of the collider on '{}' is {}; using 0", what, c.gameObject().name(), v);
        return 0;
    }
    return v;
}

// Each kind of shape, with the object's scale sc baked in.
void BoxShape(ColliderState& s, const Collider& c, const ShapeKey& k, Vec3 sc) {
    Vec3 size = k.size;
    if (!Finite(size)) {
        Log::Warning("size of the box collider on '{}' is not finite; using 1", c.gameObject().name());
        size = Vec3(1);
    }
    // Size (2, -4, 0) with scale (1, 0.5, 3) gives half extents (1, 1, 0), and the floor turns the
    // flat side into 0.0001.
    Vec3 half = glm::max(glm::abs(size) * sc * 0.5f, Vec3(1e-4f));
    auto box = std::make_unique<btBoxShape>(ToBt(half));
    // The margin may not exceed half the thinnest half extent: 0.02 gives 0.01 in place of 0.04.
    box->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.5f));
    s.prim.kind = ColliderShape::Box;
    s.prim.half = ToBt(half);
    s.shape = std::move(box);
}

void SphereShape(ColliderState& s, const Collider& c, const ShapeKey& k, Vec3 sc) {
    // A sphere cannot be stretched, so the largest axis wins: radius 0.5 at scale (1, 3, 2)
    // becomes 1.5.
    float r = SafeLength(k.radius, c, "radius") * std::max({sc.x, sc.y, sc.z});
    r = std::max(r, 1e-4f);
    s.shape = std::make_unique<btSphereShape>(r);
    s.prim.kind = ColliderShape::Sphere;
    s.prim.radius = r;
}

void CapsuleShape(ColliderState& s, const Collider& c, const ShapeKey& k, Vec3 sc) {
    int axis = k.direction;
    if (axis < 0 || axis > 2) {
        Log::Warning("direction {} of the capsule on '{}' is not 0, 1 or 2; using 1", axis, c.gameObject().name());
        axis = 1;
    }
    // A character's capsule stands along y whatever direction the key asks for.
    if (s.character) axis = 1;
    // The radius follows the larger scale across the axis, while the height follows the scale
    // along it.
    float side = axis == 0 ? MaxAbs(sc.y, sc.z) : axis == 1 ? MaxAbs(sc.x, sc.z) : MaxAbs(sc.x, sc.y);
    float r = std::max(SafeLength(k.radius, c, "radius") * side, 1e-4f);
    float h = SafeLength(k.height, c, "height") * sc[axis];
    // Bullet's capsule height leaves out the two round caps. Radius 0.5 and height 2 leave 1
    // between the cap centres; with the radius doubled by scale nothing is left, and the capsule
    // is in effect a sphere.
    float cyl = std::max(0.0f, h - 2 * r);
    if (axis == 0)
        s.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
    else if (axis == 1)
        s.shape = std::make_unique<btCapsuleShape>(r, cyl);
    else
        s.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
    s.prim.kind = ColliderShape::Capsule;
    s.prim.radius = r;
    s.prim.halfSegment = cyl * 0.5f;
    s.prim.axis = axis;
}

// Triangles that name vertices the mesh does not have are skipped.
void MeshShape(ColliderState& s, const Collider& c, const ShapeKey& k) {
    ColliderShape sh = c.shape();
    s.meshVerts.clear();
    s.meshIndices.clear();
    const auto& verts = *sh.vertices;
    const auto& tris = *sh.triangles;
    for (const Vec3& v : verts) s.meshVerts.push_back(ToBt(v * k.scale));
    // Leftover indices count as bad too: 7 indices give two triangles, and the seventh is ignored.
    bool bad = tris.size() % 3 != 0;
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        int a = tris[i], b2 = tris[i + 1], c2 = tris[i + 2];
        int n = int(verts.size());
        if (a < 0 || b2 < 0 || c2 < 0 || a >= n || b2 >= n || c2 >= n) {
            bad = true;
            continue;
        }
        s.meshIndices.insert(s.meshIndices.end(), {a, b2, c2});
    }
    if (bad)
        Log::Warning("mesh collider on '{}' has triangles with indices outside its {} vertices; they are skipped",
                     c.gameObject().name(), verts.size());
    s.prim.kind = ColliderShape::Mesh;
    if (s.meshIndices.empty()) return;  // nothing to collide with
    btIndexedMesh im;
    im.m_numTriangles = int(s.meshIndices.size() / 3);
    // Bullet keeps these pointers and copies nothing, so both vectors must be complete by now and
    // must not grow or be freed while the shape is in use.
    im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s.meshIndices.data());
    im.m_triangleIndexStride = 3 * sizeof(int);
    im.m_numVertices = int(s.meshVerts.size());
    im.m_vertexBase = reinterpret_cast<const unsigned char*>(s.meshVerts.data());
    im.m_vertexStride = sizeof(btVector3);
    // Matches btVector3 only while Bullet is built with float scalars; the stride steps over its
    // fourth component.
    im.m_vertexType = PHY_FLOAT;
    im.m_indexType = PHY_INTEGER;
    s.meshArray = std::make_unique<btTriangleIndexVertexArray>();
    s.meshArray->addIndexedMesh(im, PHY_INTEGER);
    // The tree is built from the arrays right here, and the shape keeps a bare pointer to
    // meshArray, which must outlive it.
    s.shape = std::make_unique<btBvhTriangleMeshShape>(s.meshArray.get(), true);
}

}  // namespace

void PhysicsWorld::MakeShape(ColliderState& s) {
    const Collider& c = *s.collider;
    const ShapeKey& k = s.key;
    // A mirrored object has a negative scale, which would give the primitives negative sizes.
    Vec3 sc = glm::abs(k.scale);
    switch (k.kind) {
        case ColliderShape::Box: BoxShape(s, c, k, sc); break;
        case ColliderShape::Sphere: SphereShape(s, c, k, sc); break;
        case ColliderShape::Capsule: CapsuleShape(s, c, k, sc); break;
        case ColliderShape::Mesh: MeshShape(s, c, k); break;
    }
}

}  // namespace engine::physics_detail
