#include "engine/shadow.h"

#include <cmath>

#include "engine/light.h"
#include "engine/mesh_builder.h"

namespace rm {

Shadow::Shadow(std::shared_ptr<MeshBuilder> caster, std::shared_ptr<Light> light, const Vector3& planePoint,
               const Vector3& planeNormal)
    : m_caster(std::move(caster)),
      m_light(std::move(light)),
      m_point(planePoint),
      m_normal(Normalize(planeNormal)) {}

bool Shadow::ParallelDirection(const Matrix4& casterWorld, Vector3& d) const {
    if (!m_light) return false;
    switch (m_light->GetType()) {
        case LightType::Directional:
            d = m_light->GetWorldDirection();
            return true;
        case LightType::ParallelPoint:
            d = Normalize(casterWorld.Translation() - m_light->GetWorldPosition());
            return true;
        default:
            return false;
    }
}

bool Shadow::Project(const Matrix4& casterWorld, std::vector<Vector3>& worldPositions,
                     std::vector<std::uint8_t>& faceVisible) const {
    worldPositions.clear();
    faceVisible.clear();
    if (!m_caster || !m_light || m_normal == Vector3{}) return false;
    const auto& vertices = m_caster->Vertices();
    const auto& faces = m_caster->Faces();
    const auto& indices = m_caster->Indices();
    worldPositions.resize(vertices.size());
    faceVisible.assign(faces.size(), 0);

    if (m_light->GetType() == LightType::Ambient) return false;
    const Vector3& n = m_normal;
    const Vector3& p0 = m_point;
    // Whether a vertex can be cast: always for parallel light; a positional
    // light must sit on the far side of the vertex from the plane. Worked out
    // again per face corner rather than kept per vertex, so that projecting
    // needs no scratch memory and a steady scene renders without allocating.
    Vector3 d;  // the direction of parallel light
    const bool positional = !ParallelDirection(casterWorld, d);
    const Vector3 l = positional ? m_light->GetWorldPosition() : Vector3{};
    const float lightSide = positional ? Dot(p0 - l, n) : 0.0f;
    // t is where the ray from L through Q meets the plane; Q lies between L and
    // the plane exactly when t >= 1.
    auto rayParameter = [&](const Vector3& q) {
        const float denom = Dot(q - l, n);
        return denom != 0.0f ? lightSide / denom : 0.0f;
    };
    auto castable = [&](std::size_t i) {
        if (!positional) return true;
        const float t = rayParameter(TransformPoint(vertices[i].position, casterWorld));
        return t >= 1.0f && std::isfinite(t);
    };

    if (!positional) {
        const float dn = Dot(d, n);
        if (std::fabs(dn) < 1e-6f) return false;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const Vector3 q = TransformPoint(vertices[i].position, casterWorld);
            worldPositions[i] = q - d * (Dot(q - p0, n) / dn);
        }
    } else {
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const Vector3 q = TransformPoint(vertices[i].position, casterWorld);
            const float t = rayParameter(q);
            worldPositions[i] = (t >= 1.0f && std::isfinite(t)) ? l + (q - l) * t : q;
        }
    }

    bool any = false;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const MeshFace& face = faces[f];
        if (face.indexCount < 3 || std::size_t{face.firstIndex} + face.indexCount > indices.size()) continue;
        bool ok = true;
        for (std::uint32_t k = 0; k < face.indexCount && ok; ++k) {
            const std::uint32_t i = indices[face.firstIndex + k];
            ok = i < vertices.size() && castable(i);
        }
        faceVisible[f] = ok ? 1 : 0;
        any = any || ok;
    }
    return any;
}

}  // namespace rm
