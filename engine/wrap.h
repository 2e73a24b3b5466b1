// Wrap: computes texture coordinates for a mesh's vertices.
//
// Basis: z^ = norm(dir), y^ = norm(up - (up.z^) z^), x^ = y^ x z^. For a point P:
// x = (P-o).x^, y = (P-o).y^, z = (P-o).z^, r = |P-o|,
// theta = atan2(x, y) in [0, 2pi) (0 on the up side, growing toward +x^), phi = acos(z / r) (0 when r = 0).
//   Flat:     u = su x - ou,            v = sv y - ov
//   Cylinder: u = su theta/2pi - ou,    v = sv z - ov
//   Sphere:   u = su theta/2pi - ou,    v = sv phi/pi - ov
//   Chrome:   the sphere formulas on the reflection R = E - 2(N.E)N of the eye
//             ray E = norm(P) (P and N in the eye's coordinates), with r = 1.
// Flat, cylinder and sphere write (u, v) into the vertices once. A chrome wrap
// attaches itself to the mesh builder and is evaluated at every render with the
// camera as the eye.
#pragma once

#include <memory>

#include "engine/rm_math.h"
#include "engine/rm_types.h"

namespace rm {

class Frame;
class MeshBuilder;

class Wrap : public std::enable_shared_from_this<Wrap> {
  public:
    Wrap(WrapType type, std::shared_ptr<Frame> ref, const Vector3& origin, const Vector3& dir,
         const Vector3& up, float ou, float ov, float su, float sv);

    // P in the vertex's own model coordinates, with origin, dir and up taken in that space.
    bool Apply(MeshBuilder& mesh) const;
    // Vertices first carried into ref's coordinates: P = vertex * W(frame) * W(ref)^-1.
    bool ApplyRelative(const Frame& frame, MeshBuilder& mesh) const;

    // (u, v) for a point (and normal, for chrome) already in the wrap's space.
    void Evaluate(const Vector3& point, const Vector3& normal, float& u, float& v) const;
    // Chrome: (u, v) from a position and normal in the eye's coordinates.
    void EvaluateChrome(const Vector3& eyePoint, const Vector3& eyeNormal, float& u, float& v) const;

    WrapType GetType() const { return m_type; }
    const std::shared_ptr<Frame>& GetReference() const { return m_ref; }
    const Vector3& GetOrigin() const { return m_origin; }
    const Vector3& GetAxisX() const { return m_x; }
    const Vector3& GetAxisY() const { return m_y; }
    const Vector3& GetAxisZ() const { return m_z; }

  private:
    WrapType m_type;
    std::shared_ptr<Frame> m_ref;
    Vector3 m_origin, m_x, m_y, m_z;
    float m_ou, m_ov, m_su, m_sv;
};

}  // namespace rm
