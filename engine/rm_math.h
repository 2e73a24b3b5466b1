// Vectors, matrices and colours of the rm engine.
//
// Conventions (see the engine's README in this folder):
//  - left-handed: +x right, +y up, +z away from the viewer;
//  - points are row vectors, v' = v * M; a frame's transform T = [R 0; p 1] has the
//    frame's x, y, z axes in rows 0..2 (parent coordinates) and its origin in row 3;
//  - a positive angle about an axis that points at the viewer turns clockwise.
// Colours are D3DCOLOR, 0xAARRGGBB; channels read back as byte / 255.
#pragma once

#include <cmath>
#include <cstdint>

namespace rm {

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3& operator-=(const Vector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vector3&) const = default;
};

constexpr Vector3 operator*(float s, const Vector3& v) {
    return v * s;
}
constexpr float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x)
constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vector3& v) {
    return std::sqrt(Dot(v, v));
}
// Unit vector along v; the zero vector stays zero.
inline Vector3 Normalize(const Vector3& v) {
    float len = Length(v);
    return len > 0.0f ? v / len : Vector3{};
}

struct Vector2 {
    float u = 0.0f, v = 0.0f;
};

struct Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// Axis-aligned box: min then max corner (D3DRMBOX).
struct Box {
    Vector3 min, max;
};

// 4x4 matrix for row vectors: v' = [x y z 1] * M.
struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static constexpr Matrix4 Identity() { return Matrix4{}; }
    static constexpr Matrix4 Translation(const Vector3& t) {
        Matrix4 r;
        r.m[3][0] = t.x;
        r.m[3][1] = t.y;
        r.m[3][2] = t.z;
        return r;
    }
    static constexpr Matrix4 Scaling(const Vector3& s) {
        Matrix4 r;
        r.m[0][0] = s.x;
        r.m[1][1] = s.y;
        r.m[2][2] = s.z;
        return r;
    }
    // Rotation by theta radians about the unit axis a:
    // v' = v cos + (a x v) sin + a (a.v)(1 - cos). A zero axis gives the identity.
    static Matrix4 Rotation(const Vector3& axis, float theta);

    Vector3 Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    void SetRow(int i, const Vector3& v) {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    Vector3 Translation() const { return Row(3); }

    Matrix4 operator*(const Matrix4& o) const;
    bool operator==(const Matrix4&) const = default;
};

// [p 1] * M, the w component dropped (affine transforms).
Vector3 TransformPoint(const Vector3& p, const Matrix4& m);
// [d 0] * M: directions and axes, no translation.
Vector3 TransformDirection(const Vector3& d, const Matrix4& m);
// [p 1] * M with the w component kept (projections).
Vector4 TransformPoint4(const Vector3& p, const Matrix4& m);
// General inverse; returns false (and leaves out alone) for a singular matrix.
bool Invert(const Matrix4& in, Matrix4& out);
// Inverse of an affine transform, identity when singular.
Matrix4 Inverse(const Matrix4& in);
// The inverse transpose of the upper 3x3, for carrying normals.
Matrix4 NormalMatrix(const Matrix4& world);

// ---- colours ----

using D3DCOLOR = std::uint32_t;

// 0xFF alpha; each of r, g, b clamped to [0, 1] and rounded to the nearest byte.
D3DCOLOR CreateColorRGB(float r, float g, float b);
D3DCOLOR CreateColorRGBA(float r, float g, float b, float a);
inline float ColorGetRed(D3DCOLOR c) {
    return static_cast<float>((c >> 16) & 0xFF) / 255.0f;
}
inline float ColorGetGreen(D3DCOLOR c) {
    return static_cast<float>((c >> 8) & 0xFF) / 255.0f;
}
inline float ColorGetBlue(D3DCOLOR c) {
    return static_cast<float>(c & 0xFF) / 255.0f;
}
inline float ColorGetAlpha(D3DCOLOR c) {
    return static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

// Floating-point RGB used by lighting.
struct ColorRGB {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    constexpr bool operator==(const ColorRGB&) const = default;
};
inline ColorRGB ToColorRGB(D3DCOLOR c) {
    return {ColorGetRed(c), ColorGetGreen(c), ColorGetBlue(c)};
}

}  // namespace rm
