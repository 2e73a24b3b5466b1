// Procedural shapes for the sample meshes, the render benchmark and tests:
// a cube, a UV sphere, a torus, a cone and a trefoil knot tube.
//
// Coordinates are left-handed (+y up, +z away from the viewer). Faces are
// listed clockwise as seen from outside, so (v1 - v0) x (v2 - v0) points out.
// Texture coordinates follow mesh-file usage: v = 0 at the top of the picture.
// Header-only so that tools, benchmarks and tests can share it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zv::shapes {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Norm(Vec3 a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0f / l) : a;
}

struct Shape {
    std::vector<Vec3> positions, normals;   // one normal per vertex
    std::vector<std::array<float, 2>> uvs;  // one (u, v) per vertex
    std::vector<std::vector<std::uint32_t>> faces;

    std::uint32_t Add(Vec3 p, Vec3 n, float u, float v) {
        positions.push_back(p);
        normals.push_back(Norm(n));
        uvs.push_back({u, v});
        return static_cast<std::uint32_t>(positions.size() - 1);
    }
    std::size_t TriangleCount() const {
        std::size_t n = 0;
        for (const auto& f : faces) n += f.size() - 2;
        return n;
    }
    // Turns every face whose winding disagrees with its vertex normals.
    void OrientOutward() {
        for (auto& f : faces) {
            const Vec3 n = Cross(positions[f[1]] - positions[f[0]], positions[f[2]] - positions[f[0]]);
            Vec3 avg;
            for (auto i : f) avg = avg + normals[i];
            if (Dot(n, avg) < 0) std::reverse(f.begin() + 1, f.end());
        }
    }
};

constexpr float kPi = 3.14159265358979f;

// Which way a grid's surface comes round to where it started.
enum GridWrap : unsigned { kWrapNone = 0, kWrapS = 1, kWrapT = 2 };

// A grid of (rows + 1) x (cols + 1) vertices from surf(s, t) with s, t in [0, 1],
// joined into quads split in two. Where the surface wraps, the last row or
// column is evaluated at 0 again (keeping texture coordinate 1): the seam's
// two copies of each vertex lie at exactly the same point, so the mesh closes
// up without cracks.
template <typename Surface>
void AddGrid(Shape& shape, int rows, int cols, Surface surf, bool quads = false, unsigned wrap = kWrapNone) {
    const auto base = static_cast<std::uint32_t>(shape.positions.size());
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= cols; ++j) {
            const float s = static_cast<float>(i) / static_cast<float>(rows);
            const float t = static_cast<float>(j) / static_cast<float>(cols);
            Vec3 p, n;
            surf((wrap & kWrapS) && i == rows ? 0.0f : s, (wrap & kWrapT) && j == cols ? 0.0f : t, p, n);
            shape.Add(p, n, s, t);
        }
    auto at = [&](int i, int j) { return base + static_cast<std::uint32_t>(i * (cols + 1) + j); };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            if (quads) {
                shape.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            } else {
                shape.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                shape.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
}

inline Shape Cube(float half = 1.0f) {
    Shape s;
    const Vec3 dirs[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const Vec3& n : dirs) {
        // Two axes spanning the face.
        const Vec3 up = std::fabs(n.y) > 0.5f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        const Vec3 right = Cross(n, up);  // screen right seen from outside
        const Vec3 c = n * half;
        const auto a = s.Add(c - right * half + up * half, n, 0, 0);
        const auto b = s.Add(c + right * half + up * half, n, 1, 0);
        const auto d = s.Add(c + right * half - up * half, n, 1, 1);
        const auto e = s.Add(c - right * half - up * half, n, 0, 1);
        s.faces.push_back({a, b, d, e});
    }
    s.OrientOutward();
    return s;
}

inline Shape Sphere(float radius = 1.0f, int slices = 32, int stacks = 16) {
    Shape s;
    AddGrid(
        s, slices, stacks,
        [&](float u, float v, Vec3& p, Vec3& n) {
            const float theta = u * 2 * kPi, phi = v * kPi;
            n = {std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta)};
            // Each pole exactly once, whatever the rounding of sin(pi).
            if (v == 0.0f || v == 1.0f) n = {0, v == 0.0f ? 1.0f : -1.0f, 0};
            p = n * radius;
        },
        false, kWrapS);
    // Drop the triangles that collapse at the poles.
    std::vector<std::vector<std::uint32_t>> kept;
    for (auto& f : s.faces) {
        const Vec3 c = Cross(s.positions[f[1]] - s.positions[f[0]], s.positions[f[2]] - s.positions[f[0]]);
        if (Dot(c, c) > 1e-12f) kept.push_back(f);
    }
    s.faces = std::move(kept);
    s.OrientOutward();
    return s;
}

inline Shape Torus(float major = 1.0f, float minor = 0.4f, int rings = 48, int sides = 24) {
    Shape s;
    AddGrid(
        s, rings, sides,
        [&](float u, float v, Vec3& p, Vec3& n) {
            const float a = u * 2 * kPi, b = v * 2 * kPi;
            const Vec3 centre{major * std::cos(a), 0, major * std::sin(a)};
            n = {std::cos(b) * std::cos(a), std::sin(b), std::cos(b) * std::sin(a)};
            p = centre + n * minor;
        },
        false, kWrapS | kWrapT);
    s.OrientOutward();
    return s;
}

// A cone standing on the xz plane, its base one polygon.
inline Shape Cone(float radius = 1.0f, float height = 2.0f, int segments = 32) {
    Shape s;
    const float slope = radius / height;
    for (int i = 0; i < segments; ++i) {
        const float a0 = static_cast<float>(i) / static_cast<float>(segments) * 2 * kPi;
        const float a1 = static_cast<float>(i + 1) / static_cast<float>(segments) * 2 * kPi;
        const float am = (a0 + a1) * 0.5f;
        auto rim = [&](float a) { return Vec3{radius * std::cos(a), 0, radius * std::sin(a)}; };
        auto normal = [&](float a) { return Vec3{std::cos(a), slope, std::sin(a)}; };
        const float u0 = static_cast<float>(i) / static_cast<float>(segments);
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
        const auto tip = s.Add({0, height, 0}, normal(am), (u0 + u1) * 0.5f, 0);
        const auto b0 = s.Add(rim(a0), normal(a0), u0, 1);
        // The last segment ends exactly where the first begins.
        const auto b1 = s.Add(rim(i + 1 == segments ? 0.0f : a1), normal(a1), u1, 1);
        s.faces.push_back({tip, b0, b1});
    }
    std::vector<std::uint32_t> base;
    for (int i = 0; i < segments; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(segments) * 2 * kPi;
        base.push_back(s.Add({radius * std::cos(a), 0, radius * std::sin(a)}, {0, -1, 0},
                             0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
    }
    s.faces.push_back(base);
    s.OrientOutward();
    return s;
}

// A tube round the trefoil knot (sin t + 2 sin 2t, cos t - 2 cos 2t, -sin 3t).
// 192 x 14 segments give 5376 triangles.
inline Shape TrefoilKnot(float tube = 0.45f, int segments = 192, int sides = 14) {
    Shape s;
    auto curve = [](float t) {
        return Vec3{std::sin(t) + 2 * std::sin(2 * t), std::cos(t) - 2 * std::cos(2 * t), -std::sin(3 * t)};
    };
    AddGrid(
        s, segments, sides,
        [&](float u, float v, Vec3& p, Vec3& n) {
            const float t = u * 2 * kPi;
            const Vec3 c = curve(t);
            const Vec3 d1{std::cos(t) + 4 * std::cos(2 * t), -std::sin(t) + 4 * std::sin(2 * t),
                          -3 * std::cos(3 * t)};
            const Vec3 d2{-std::sin(t) - 8 * std::sin(2 * t), -std::cos(t) + 8 * std::cos(2 * t),
                          9 * std::sin(3 * t)};
            const Vec3 tangent = Norm(d1);
            const Vec3 binormal = Norm(Cross(tangent, d2));
            const Vec3 normal = Cross(binormal, tangent);
            const float a = v * 2 * kPi;
            n = normal * std::cos(a) + binormal * std::sin(a);
            p = c + n * tube;
        },
        false, kWrapS | kWrapT);
    s.OrientOutward();
    return s;
}

}  // namespace zv::shapes
