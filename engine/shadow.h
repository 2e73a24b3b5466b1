// Shadow: a visual that draws its caster flattened onto a plane along a light.
// It hangs in the frame that carries the caster; every render, each caster
// vertex goes through that frame's world matrix to Q and is projected onto the
// plane through point P0 with normal N (both in world coordinates):
//   directional light d (its frame's world +z):  Q' = Q - d ((Q-P0).N) / (d.N),
//       no shadow when |d.N| < 1e-6;
//   point or spot light at L:  Q' = L + (Q-L) ((P0-L).N) / ((Q-L).N), dropping
//       faces with a vertex not between L and the plane.
// It is drawn opaque black, unlit and untextured, without back-face culling,
// depth tested with a small bias toward the viewer, each pixel written once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/rm_math.h"
#include "engine/visual.h"

namespace rm {

class MeshBuilder;
class Light;

class Shadow : public Visual {
  public:
    Shadow(std::shared_ptr<MeshBuilder> caster, std::shared_ptr<Light> light, const Vector3& planePoint,
           const Vector3& planeNormal);
    Kind GetKind() const override { return Kind::Shadow; }

    // World positions of the caster's vertices projected onto the plane, and
    // for each caster face whether it is drawn. False when nothing is cast.
    bool Project(const Matrix4& casterWorld, std::vector<Vector3>& worldPositions,
                 std::vector<std::uint8_t>& faceVisible) const;

    // For a directional or parallel point light, the direction the light
    // travels (unit) for a caster in that frame; false for other lights.
    bool ParallelDirection(const Matrix4& casterWorld, Vector3& d) const;

    const std::shared_ptr<MeshBuilder>& GetCaster() const { return m_caster; }
    const std::shared_ptr<Light>& GetLight() const { return m_light; }
    const Vector3& GetPlanePoint() const { return m_point; }
    const Vector3& GetPlaneNormal() const { return m_normal; }

  private:
    std::shared_ptr<MeshBuilder> m_caster;
    std::shared_ptr<Light> m_light;
    Vector3 m_point, m_normal;
};

}  // namespace rm
