/*
 * Generates texture coordinates by projecting points onto a plane, cylinder or sphere set in the
 * wrap's own axes, or from a reflection vector for Chrome. The apply methods write u and v into
 * the mesh's vertices at once, except for Chrome, where they only attach the wrap to the mesh.
 * ApplyRelative first moves the vertices into the reference frame's space.
 */
#include "engine/wrap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/frame.h"
#include "engine/mesh_builder.h"

namespace rm {

Wrap::Wrap(WrapType type, std::shared_ptr<Frame> ref, const Vector3& origin, const Vector3& dir,
           const Vector3& up, float ou, float ov, float su, float sv)
    : m_type(type), m_ref(std::move(ref)), m_origin(origin), m_ou(ou), m_ov(ov), m_su(su), m_sv(sv) {
    m_z = Normalize(dir);
    // Removes the part of up that lies along dir, so up need not be perpendicular to it, only not
    // parallel.
    m_y = Normalize(up - m_z * Dot(up, m_z));
    m_x = Cross(m_y, m_z);
}

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Angle round the axis, 0 on the up side and growing toward +x, in [0, 2pi).
float AngleAround(float x, float y) {
    // The arguments are swapped on purpose: (0, 1) gives 0, (1, 0) gives pi/2, and (-1, 0) gives
    // -pi/2, moved to 3pi/2 below.
    float theta = std::atan2(x, y);
    if (theta < 0.0f) theta += kTwoPi;
    // A tiny negative angle plus 2pi can round to 2pi itself, which would break the half-open
    // range.
    return theta >= kTwoPi ? 0.0f : theta;
}

// Angle from the axis, in [0, pi]; 0 for the centre itself.
float AngleFromAxis(float z, float r) {
    if (!(r > 0.0f)) return 0.0f;
    // Rounding can push the ratio just past 1, where acos gives NaN.
    return std::acos(std::clamp(z / r, -1.0f, 1.0f));
}

}  // namespace

void Wrap::Evaluate(const Vector3& point, const Vector3& normal, float& u, float& v) const {
    if (m_type == WrapType::Chrome) {
        EvaluateChrome(point, normal, u, v);
        return;
    }
    const Vector3 q = point - m_origin;
    const float x = Dot(q, m_x), y = Dot(q, m_y), z = Dot(q, m_z);
    switch (m_type) {
        case WrapType::Flat:
            u = m_su * x - m_ou;
            v = m_sv * y - m_ov;
            break;
        case WrapType::Cylinder:
            u = m_su * AngleAround(x, y) / kTwoPi - m_ou;
            v = m_sv * z - m_ov;
            break;
        case WrapType::Sphere:
        default:
            // With scales 1 and offsets 0, a point on the +x axis gives u = 0.25, v = 0.5.
            u = m_su * AngleAround(x, y) / kTwoPi - m_ou;
            v = m_sv * AngleFromAxis(z, Length(q)) / std::numbers::pi_v<float> - m_ov;
            break;
    }
}

void Wrap::EvaluateChrome(const Vector3& eyePoint, const Vector3& eyeNormal, float& u, float& v) const {
    const Vector3 e = Normalize(eyePoint);
    const Vector3 n = Normalize(eyeNormal);
    // Mirrors the eye-to-point ray about the normal; the eye is the origin, so m_origin plays no
    // part.
    const Vector3 r = e - n * (2.0f * Dot(n, e));
    const float x = Dot(r, m_x), y = Dot(r, m_y), z = Dot(r, m_z);
    u = m_su * AngleAround(x, y) / kTwoPi - m_ou;
    v = m_sv * AngleFromAxis(z, 1.0f) / std::numbers::pi_v<float> - m_ov;
}

namespace {

// Chrome is evaluated at render time; attach a wrap that lives as long as the
// mesh does, copying this one if nobody owns it through a shared_ptr.
std::shared_ptr<const Wrap> SharedWrap(const Wrap& wrap) {
    if (auto self = wrap.weak_from_this().lock()) return self;
    return std::make_shared<const Wrap>(wrap);
}

}  // namespace

bool Wrap::Apply(MeshBuilder& mesh) const {
    if (m_type == WrapType::Chrome) {
        mesh.SetChromeWrap(SharedWrap(*this));
        return true;
    }
    // Detaches any Chrome wrap left from an earlier call.
    mesh.SetChromeWrap(nullptr);
    for (MeshVertex& vertex : mesh.MutableVertices())
        Evaluate(vertex.position, vertex.normal, vertex.u, vertex.v);
    return true;
}

bool Wrap::ApplyRelative(const Frame& frame, MeshBuilder& mesh) const {
    if (m_type == WrapType::Chrome) {
        mesh.SetChromeWrap(SharedWrap(*this));
        return true;
    }
    mesh.SetChromeWrap(nullptr);
    const Matrix4 refWorld = m_ref ? m_ref->GetWorldTransform() : Matrix4::Identity();
    // Mesh space to world, then world to reference space.
    const Matrix4 toRef = frame.GetWorldTransform() * Inverse(refWorld);
    const Matrix4 normals = NormalMatrix(toRef);
    for (MeshVertex& vertex : mesh.MutableVertices()) {
        const Vector3 p = TransformPoint(vertex.position, toRef);
        const Vector3 n = Normalize(TransformDirection(vertex.normal, normals));
        Evaluate(p, n, vertex.u, vertex.v);
    }
    return true;
}

}  // namespace rm
