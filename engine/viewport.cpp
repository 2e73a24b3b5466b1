// Viewport set-up, projection and picking (Clear and Render: viewport_render.cpp).
#include "engine/viewport.h"

#include <algorithm>
#include <cmath>

#include "engine/frame.h"
#include "engine/mesh_builder.h"
#include "engine/traversal.h"
#include "engine/visual.h"

namespace rm {

Viewport::Viewport(std::shared_ptr<Device> device, std::shared_ptr<Frame> camera, int x, int y, int width,
                   int height)
    : m_device(std::move(device)),
      m_camera(std::move(camera)),
      m_x(x),
      m_y(y),
      m_width(width),
      m_height(height) {}

bool Viewport::SetField(float field) {
    if (!(field > 0.0f) || !std::isfinite(field)) return false;
    m_field = field;
    m_customPlane = false;
    m_left = m_bottom = -field;
    m_right = m_top = field;
    return true;
}

bool Viewport::SetFront(float front) {
    if (!(front > 0.0f) || !(front < m_back)) return false;
    m_front = front;
    return true;
}

bool Viewport::SetBack(float back) {
    if (!(back > m_front) || !std::isfinite(back)) return false;
    m_back = back;
    return true;
}

void Viewport::SetPlane(float left, float right, float bottom, float top) {
    // An empty or inverted rectangle would divide by zero or mirror the view.
    if (!(left < right) || !(bottom < top)) return;
    m_customPlane = true;
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    m_top = top;
}

void Viewport::GetPlane(float& left, float& right, float& bottom, float& top) const {
    left = m_left;
    right = m_right;
    bottom = m_bottom;
    top = m_top;
}

Matrix4 Viewport::ViewMatrix() const {
    return m_camera ? Inverse(m_camera->GetWorldTransform()) : Matrix4::Identity();
}

namespace {

bool IsPerspective(ProjectionType p) {
    return p == ProjectionType::Perspective || p == ProjectionType::RightHandPerspective;
}
bool IsRightHanded(ProjectionType p) {
    return p == ProjectionType::RightHandPerspective || p == ProjectionType::RightHandOrthographic;
}

}  // namespace

Vector3 Viewport::ProjectCameraPoint(const Vector3& c) const {
    const bool perspective = IsPerspective(m_projection);
    // The point on the front plane (perspective) or the plane itself (orthographic).
    float px = c.x, py = c.y;
    if (perspective) {
        px = c.x * m_front / c.z;
        py = c.y * m_front / c.z;
    }
    // The right-handed projections show the scene as a right-handed system
    // would: the same camera, its x axis pointing left on the screen.
    if (IsRightHanded(m_projection)) px = -px;
    const float nx = (2.0f * px - (m_left + m_right)) / (m_right - m_left);
    const float ny = (2.0f * py - (m_bottom + m_top)) / (m_top - m_bottom);
    const float halfW = 0.5f * static_cast<float>(m_width), halfH = 0.5f * static_cast<float>(m_height);
    const float sxScale = m_uniformScaling ? std::max(halfW, halfH) : halfW;
    const float syScale = m_uniformScaling ? std::max(halfW, halfH) : halfH;
    const float sx = static_cast<float>(m_x) + halfW + nx * sxScale;
    const float sy = static_cast<float>(m_y) + halfH - ny * syScale;
    const float zb = perspective ? m_back * (c.z - m_front) / ((m_back - m_front) * c.z)
                                 : (c.z - m_front) / (m_back - m_front);
    return {sx, sy, zb};
}

Vector4 Viewport::Transform(const Vector3& world) const {
    const Vector3 c = TransformPoint(world, ViewMatrix());
    const Vector3 s = ProjectCameraPoint(c);
    // Orthographic depth is not a divisor; w = 1 keeps (x, y) usable at c.z = 0.
    const float w = IsPerspective(m_projection) ? c.z : 1.0f;
    return {s.x * w, s.y * w, s.z * w, w};
}

Vector3 Viewport::InverseTransform(const Vector4& screen) const {
    const float w = screen.w != 0.0f ? screen.w : 1.0f;
    const float sx = screen.x / w, sy = screen.y / w, zb = screen.z / w;
    const bool perspective = IsPerspective(m_projection);
    const float halfW = 0.5f * static_cast<float>(m_width), halfH = 0.5f * static_cast<float>(m_height);
    const float sxScale = m_uniformScaling ? std::max(halfW, halfH) : halfW;
    const float syScale = m_uniformScaling ? std::max(halfW, halfH) : halfH;
    const float nx = (sx - static_cast<float>(m_x) - halfW) / sxScale;
    const float ny = -(sy - static_cast<float>(m_y) - halfH) / syScale;
    float px = 0.5f * (nx * (m_right - m_left) + (m_left + m_right));
    const float py = 0.5f * (ny * (m_top - m_bottom) + (m_bottom + m_top));
    if (IsRightHanded(m_projection)) px = -px;
    Vector3 c;
    if (perspective) {
        c.z = m_back * m_front / (m_back - zb * (m_back - m_front));
        c.x = px * c.z / m_front;
        c.y = py * c.z / m_front;
    } else {
        c = {px, py, m_front + zb * (m_back - m_front)};
    }
    return m_camera ? TransformPoint(c, m_camera->GetWorldTransform()) : c;
}

// ---- picking ----

namespace {

// Sutherland-Hodgman against z >= front; a triangle becomes at most a quad.
int ClipToFront(const Vector3 in[3], float front, Vector3 out[4]) {
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = in[i];
        const Vector3& b = in[(i + 1) % 3];
        const bool aIn = a.z >= front, bIn = b.z >= front;
        if (aIn) out[n++] = a;
        if (aIn != bIn) {
            const float t = (front - a.z) / (b.z - a.z);
            out[n++] = a + (b - a) * t;
        }
    }
    return n;
}

// The culling of the renderer: ((v1-v0) x (v2-v0)) . (eye - v0) > 0, taken in
// camera space where the eye is the origin (or, orthographic, infinitely far
// back along -z).
bool FrontFacing(bool perspective, const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    const Vector3 n = Cross(c1 - c0, c2 - c0);
    return perspective ? Dot(n, -c0) > 0.0f : n.z < 0.0f;
}

// The rasterizer places vertices on a 1/256 pixel grid; picking does the same
// so that a pixel centre on an edge goes to the same triangle in both.
Vector3 SnapToSubPixel(const Vector3& s) {
    constexpr float kGrid = 256.0f;
    return {std::round(s.x * kGrid) / kGrid, std::round(s.y * kGrid) / kGrid, s.z};
}

// Edge function of a -> b at p, screen y down.
float Edge(const Vector3& a, const Vector3& b, float px, float py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// With the triangle wound so that its area is positive, the top edge runs
// right (dy == 0, dx > 0) and the left edges run up (dy < 0). The pixel centre
// on such an edge belongs to this triangle, as in the rasterizer, so a centre
// on the edge shared by two triangles is claimed by exactly one.
bool TopLeft(const Vector3& a, const Vector3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return (dy == 0.0f && dx > 0.0f) || dy < 0.0f;
}

// The depth at pixel centre (px, py) if the screen triangle covers it.
bool CoverDepth(Vector3 a, Vector3 b, Vector3 c, float px, float py, float& zb) {
    float area = Edge(a, b, c.x, c.y);
    if (area == 0.0f || !std::isfinite(area)) return false;
    if (area < 0.0f) {
        std::swap(b, c);
        area = -area;
    }
    const float w0 = Edge(b, c, px, py), w1 = Edge(c, a, px, py), w2 = Edge(a, b, px, py);
    auto inside = [](float w, const Vector3& e0, const Vector3& e1) {
        return w > 0.0f || (w == 0.0f && TopLeft(e0, e1));
    };
    if (!inside(w0, b, c) || !inside(w1, c, a) || !inside(w2, a, b)) return false;
    // zb is linear in 1/c.z and so in screen space: plain barycentric
    // interpolation of it is already perspective-correct.
    zb = (w0 * a.z + w1 * b.z + w2 * c.z) / area;
    return true;
}

}  // namespace

std::vector<PickResult> Viewport::Pick(int x, int y) const {
    std::vector<PickResult> results;
    if (!m_camera || x < m_x || y < m_y || x >= m_x + m_width || y >= m_y + m_height) return results;
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    const Matrix4 view = ViewMatrix();

    std::vector<VisualInstance> instances;
    CollectVisuals(m_camera->GetRoot(), instances);

    struct Hit {
        const VisualInstance* instance;
        std::uint32_t face;
        float zb;
        std::size_t order;  // position in drawing order
    };
    std::vector<Hit> hits;
    std::vector<Vector3> camera;
    const bool perspective = IsPerspective(m_projection);
    for (const VisualInstance& inst : instances) {
        if (inst.visual->GetKind() != Visual::Kind::MeshBuilder) continue;
        // One entry per (visual, frame): a visual added twice to one frame is one instance.
        if (std::any_of(hits.begin(), hits.end(), [&inst](const Hit& h) {
                return h.instance->visual == inst.visual && h.instance->frame == inst.frame;
            }))
            continue;
        const auto& mesh = static_cast<const MeshBuilder&>(*inst.visual);
        const auto& vertices = mesh.Vertices();
        const auto& indices = mesh.Indices();
        camera.resize(vertices.size());
        const Matrix4 toCamera = inst.world * view;
        for (std::size_t i = 0; i < vertices.size(); ++i)
            camera[i] = TransformPoint(vertices[i].position, toCamera);
        bool found = false;
        Hit best{&inst, 0, 0.0f, hits.size()};
        const auto& faces = mesh.Faces();
        for (std::uint32_t f = 0; f < faces.size(); ++f) {
            const MeshFace& face = faces[f];
            if (face.indexCount < 3 || std::size_t{face.firstIndex} + face.indexCount > indices.size())
                continue;
            const std::uint32_t* idx = indices.data() + face.firstIndex;
            if (std::any_of(idx, idx + face.indexCount,
                            [&](std::uint32_t i) { return i >= vertices.size(); }))
                continue;
            if (!FrontFacing(perspective, camera[idx[0]], camera[idx[1]], camera[idx[2]])) continue;
            for (std::uint32_t k = 1; k + 1 < face.indexCount; ++k) {
                const Vector3 tri[3] = {camera[idx[0]], camera[idx[k]], camera[idx[k + 1]]};
                Vector3 clipped[4];
                const int n = ClipToFront(tri, m_front, clipped);
                Vector3 screen[4];
                for (int i = 0; i < n; ++i) screen[i] = SnapToSubPixel(ProjectCameraPoint(clipped[i]));
                for (int i = 1; i + 1 < n; ++i) {
                    float zb = 0.0f;
                    if (!CoverDepth(screen[0], screen[i], screen[i + 1], px, py, zb) || zb > 1.0f) continue;
                    if (!found || zb < best.zb) {
                        found = true;
                        best.face = f;
                        best.zb = zb;
                    }
                }
            }
        }
        if (found) hits.push_back(best);
    }

    // Nearest first; equal depths keep the drawing order.
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.zb != b.zb ? a.zb < b.zb : a.order < b.order; });
    for (const Hit& hit : hits) {
        PickResult r;
        for (const auto& v : hit.instance->frame->GetVisuals())
            if (v.get() == hit.instance->visual) {
                r.visual = v;
                break;
            }
        for (Frame* f : hit.instance->frame->GetPathFromRoot())
            if (auto shared = f->weak_from_this().lock()) r.frames.push_back(std::move(shared));
        r.faceIndex = hit.face;
        r.groupIndex = 0;
        r.position = {px, py, hit.zb};
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace rm
