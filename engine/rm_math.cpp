/*
 * Builds and applies the 4x4 row-vector transforms and packs float colours into 32-bit words.
 * Inversion is layered: Invert does the elimination and reports failure, Inverse turns that
 * failure into the identity, and NormalMatrix builds on Inverse, so its callers get no sign of a
 * singular input. The functions share no state; each works only on its arguments.
 */
#include "engine/rm_math.h"

#include <algorithm>
#include <utility>

namespace rm {

Matrix4 Matrix4::Rotation(const Vector3& axis, float theta) {
    Matrix4 r;
    Vector3 a = Normalize(axis);
    if (a == Vector3{}) return r;
    const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
    // Row i is the image of basis vector e_i under the rotation.
    r.m[0][0] = c + a.x * a.x * t;
    // With axis +z and a quarter turn, c = 0 and s = 1, so row 0 becomes (0, 1, 0): +x turns to
    // +y.
    r.m[0][1] = a.x * a.y * t + a.z * s;
    r.m[0][2] = a.x * a.z * t - a.y * s;
    r.m[1][0] = a.y * a.x * t - a.z * s;
    r.m[1][1] = c + a.y * a.y * t;
    r.m[1][2] = a.y * a.z * t + a.x * s;
    r.m[2][0] = a.z * a.x * t + a.y * s;
    r.m[2][1] = a.z * a.y * t - a.x * s;
    r.m[2][2] = c + a.z * a.z * t;
    return r;
}

// Under row vectors the left factor acts first: p * (A * B) equals (p * A) * B.
Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * o.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

Vector3 TransformPoint(const Vector3& p, const Matrix4& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

Vector3 TransformDirection(const Vector3& d, const Matrix4& m) {
    return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
            d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
            d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

Vector4 TransformPoint4(const Vector3& p, const Matrix4& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
            p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
}

// Reduces the left half of [in | I] to the identity, which leaves the inverse in the right half.
// out is written only after the last pivot, so it may be the same matrix as in.
bool Invert(const Matrix4& in, Matrix4& out) {
    // Gauss-Jordan with partial pivoting, in double for stability.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = in.m[i][j];
            a[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        // The limit is absolute, so a matrix with extremely small entries also counts as singular.
        if (std::abs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        const double inv = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0) continue;
            // Copied first, because the loop overwrites a[r][col] when j reaches col.
            const double f = a[r][col];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(a[i][j + 4]);
    return true;
}

Matrix4 Inverse(const Matrix4& in) {
    Matrix4 out;
    if (!Invert(in, out)) return Matrix4::Identity();
    return out;
}

// Scaling by (2, 1, 1) gives the diagonal (0.5, 1, 1), which keeps normals perpendicular to
// stretched surfaces. Results are not unit length in general.
Matrix4 NormalMatrix(const Matrix4& world) {
    Matrix4 upper = world;
    upper.m[3][0] = upper.m[3][1] = upper.m[3][2] = 0.0f;
    Matrix4 inv = Inverse(upper);
    Matrix4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = inv.m[j][i];
    return r;
}

static std::uint32_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    // Adding 0.5 makes the truncating cast round: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
}

D3DCOLOR CreateColorRGB(float r, float g, float b) {
    return CreateColorRGBA(r, g, b, 1.0f);
}

D3DCOLOR CreateColorRGBA(float r, float g, float b, float a) {
    return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

}  // namespace rm
