#include "engine/render/detail/Occlusion.h"

#include "engine/render/detail/Mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::render {
namespace {

// What the GPU may do differently from these sums: snap vertices to a fraction of a pixel,
// round depth to 24 bits.
constexpr float kEdgeMargin = 0.01f;   // pixels
constexpr float kDepthMargin = 1e-5f;  // window depth
// Boxes smaller on screen than this cover too few whole blocks to pay for drawing them in.
constexpr float kSmallestOccluder = 2.0f * OcclusionMap::kBlock;
// A corner that far outside the view would cost the sums their precision.
constexpr float kFarthestNdc = 64;

// The box mesh's triangles by corner (bit 0 x, bit 1 y, bit 2 z: set for +0.5), in its winding.
struct BoxTriangles {
    std::array<std::array<int, 3>, 12> corners{};
    int count = 0;
    BoxTriangles() {
        const MeshData& box = PrimitiveMesh(Primitive::Box);
        for (size_t i = 0; i + 2 < box.indices.size() && count < 12; i += 3, ++count)
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = box.vertices[box.indices[i + size_t(k)]].position;
                corners[size_t(count)][size_t(k)] = (p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0);
            }
    }
};
const BoxTriangles& Triangles() {
    static const BoxTriangles t;
    return t;
}

float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Counter-clockwise hull of the points; returns its size.
int Hull(std::array<Vec2, 8> p, std::array<Vec2, 17>& out) {
    std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    int k = 0;
    for (int i = 0; i < 8; ++i) {
        while (k >= 2 && Cross(out[size_t(k - 2)], out[size_t(k - 1)], p[size_t(i)]) <= 0) --k;
        out[size_t(k++)] = p[size_t(i)];
    }
    for (int i = 6, lower = k + 1; i >= 0; --i) {
        while (k >= lower && Cross(out[size_t(k - 2)], out[size_t(k - 1)], p[size_t(i)]) <= 0) --k;
        out[size_t(k++)] = p[size_t(i)];
    }
    return k - 1;  // the last point repeats the first
}

}  // namespace

void OcclusionMap::Begin(const Mat4& viewProj, int width, int height) {
    viewProj_ = viewProj;
    width_ = float(std::max(width, 1));
    height_ = float(std::max(height, 1));
    columns_ = (std::max(width, 1) + kBlock - 1) / kBlock;
    rows_ = (std::max(height, 1) + kBlock - 1) / kBlock;
    depth_.assign(size_t(columns_) * size_t(rows_), 2.0f);
    anything_ = false;
}

bool OcclusionMap::AddBox(const Mat4& model) {
    const Mat4 m = viewProj_ * model;
    std::array<Vec3, 8> win;
    std::array<Vec2, 8> flat;
    for (int i = 0; i < 8; ++i) {
        const Vec4 local((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1);
        const Vec4 c = m * local;
        // Wholly between the near and far planes: the GPU clips nothing away.
        if (!(c.w > 1e-6f) || !(c.z >= -c.w) || !(c.z <= c.w)) return false;
        const float nx = c.x / c.w, ny = c.y / c.w;
        if (!(std::abs(nx) <= kFarthestNdc) || !(std::abs(ny) <= kFarthestNdc)) return false;
        win[size_t(i)] = {(nx * 0.5f + 0.5f) * width_, (ny * 0.5f + 0.5f) * height_, c.z / c.w * 0.5f + 0.5f};
        flat[size_t(i)] = Vec2(win[size_t(i)]);
    }
    Vec2 lo = flat[0], hi = flat[0];
    for (Vec2 p : flat) lo = glm::min(lo, p), hi = glm::max(hi, p);
    if (hi.x - lo.x < kSmallestOccluder || hi.y - lo.y < kSmallestOccluder) return false;

    // The drawn triangles' depth planes (clockwise on screen: front faces; a mirrored box shows
    // its inner faces, and their planes bound it as well). Whichever triangle is drawn over a
    // pixel, its depth there is at most the largest of these planes over the block.
    struct DepthPlane {
        float z0, gx, gy;
    };
    std::array<DepthPlane, 12> planes;
    int planeCount = 0;
    const BoxTriangles& tris = Triangles();
    for (int t = 0; t < tris.count; ++t) {
        const Vec3 a = win[size_t(tris.corners[size_t(t)][0])], b = win[size_t(tris.corners[size_t(t)][1])],
                   c = win[size_t(tris.corners[size_t(t)][2])];
        const float area2 = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area2 >= 0) continue;          // culled
        if (area2 > -0.05f) return false;  // edge-on: a sliver whose plane says little
        const float gx = ((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / area2;
        const float gy = ((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) / area2;
        planes[size_t(planeCount++)] = {a.z - gx * a.x - gy * a.y, gx, gy};
    }
    if (planeCount == 0) return false;

    // The outline on screen: the hull of the corners, as edge lines at unit length.
    std::array<Vec2, 17> hull;
    const int n = Hull(flat, hull);
    if (n < 3) return false;
    struct Edge {
        float a, b, c;  // a x + b y + c: distance inside
    };
    std::array<Edge, 8> edges;
    for (int i = 0; i < n; ++i) {
        const Vec2 p = hull[size_t(i)], q = hull[size_t(i + 1)];
        const float len = glm::length(q - p);
        if (!(len > 0)) return false;
        const float a = -(q.y - p.y) / len, b = (q.x - p.x) / len;
        edges[size_t(i)] = {a, b, -(a * p.x + b * p.y)};
    }

    const float half = kBlock * 0.5f;
    const int x0 = std::max(0, int(std::floor(lo.x / kBlock))),
              x1 = std::min(columns_ - 1, int(std::floor(hi.x / kBlock)));
    const int y0 = std::max(0, int(std::floor(lo.y / kBlock))),
              y1 = std::min(rows_ - 1, int(std::floor(hi.y / kBlock)));
    bool added = false;
    for (int by = y0; by <= y1; ++by) {
        const float cy = (float(by) + 0.5f) * kBlock;
        for (int bx = x0; bx <= x1; ++bx) {
            const float cx = (float(bx) + 0.5f) * kBlock;
            // Every corner of the block inside: the whole block is (the outline is convex).
            bool inside = true;
            for (int i = 0; i < n && inside; ++i) {
                const Edge& e = edges[size_t(i)];
                inside = e.a * cx + e.b * cy + e.c - (std::abs(e.a) + std::abs(e.b)) * half >= kEdgeMargin;
            }
            if (!inside) continue;
            float z = 0;
            for (int i = 0; i < planeCount; ++i) {
                const DepthPlane& p = planes[size_t(i)];
                z = std::max(z, p.z0 + p.gx * cx + p.gy * cy + (std::abs(p.gx) + std::abs(p.gy)) * half);
            }
            float& d = depth_[size_t(by) * size_t(columns_) + size_t(bx)];
            d = std::min(d, z);
            added = true;
        }
    }
    anything_ = anything_ || added;
    return added;
}

bool OcclusionMap::Hidden(const Mat4& model, Vec3 lo, Vec3 hi) const {
    if (!anything_) return false;
    const Mat4 m = viewProj_ * model;
    const Vec3 mid = (lo + hi) * 0.5f, ext = (hi - lo) * 0.5f;
    const Vec4 c = m * Vec4(mid, 1), ex = m[0] * ext.x, ey = m[1] * ext.y, ez = m[2] * ext.z;
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f, nearest = 2;
    for (int i = 0; i < 8; ++i) {
        const Vec4 p = c + ((i & 1) ? ex : -ex) + ((i & 2) ? ey : -ey) + ((i & 4) ? ez : -ez);
        if (!(p.w > 1e-6f) || !(p.z >= -p.w)) return false;  // reaches the eye's side of the near plane
        const float x = (p.x / p.w * 0.5f + 0.5f) * width_, y = (p.y / p.w * 0.5f + 0.5f) * height_;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        nearest = std::min(nearest, p.z / p.w * 0.5f + 0.5f);
    }
    if (!std::isfinite(minX + maxX + minY + maxY + nearest)) return false;
    // Half a pixel more all round: a snapped vertex may reach a pixel whose centre is just out.
    minX -= 0.5f, minY -= 0.5f, maxX += 0.5f, maxY += 0.5f;
    if (maxX < 0 || maxY < 0 || minX > width_ || minY > height_) return false;  // not ours to judge
    const int x0 = std::max(0, int(std::floor(minX / kBlock))),
              x1 = std::min(columns_ - 1, int(std::floor(maxX / kBlock)));
    const int y0 = std::max(0, int(std::floor(minY / kBlock))),
              y1 = std::min(rows_ - 1, int(std::floor(maxY / kBlock)));
    const float behind = nearest - kDepthMargin;
    for (int by = y0; by <= y1; ++by) {
        const float* row = &depth_[size_t(by) * size_t(columns_)];
        for (int bx = x0; bx <= x1; ++bx)
            if (!(row[bx] < behind)) return false;
    }
    return true;
}

}  // namespace engine::render
