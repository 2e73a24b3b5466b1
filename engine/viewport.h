// Viewport: a camera frame looking along its own +z (with +y up) into a
// rectangle of a device.
//
// Camera space c = [x y z 1] * W(obj) * W(camera)^-1. Perspective: visible when
// front <= c.z <= back; X = c.x front / (field c.z), Y = c.y front / (field c.z).
// Orthographic: X = c.x / field, Y = c.y / field. Screen (y down):
// s = max(w, h) / 2, sx = x0 + w/2 + X s, sy = y0 + h/2 - Y s, so the square
// [-field, field]^2 on the front plane fills the larger side. Depth
// zb = back (c.z - front) / ((back - front) c.z): 0 at the front plane, 1 at the back.
// Defaults: field 0.5, front 1.0, back 100.0, perspective, uniform scaling on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/rm_math.h"
#include "engine/rm_types.h"

namespace rm {

class Device;
class Frame;
class Visual;

// One hit of Viewport::Pick: the visual, the frames from the scene root down to
// the frame that carries it, the face hit and the screen position (sx, sy, zb).
struct PickResult {
    std::shared_ptr<Visual> visual;
    std::vector<std::shared_ptr<Frame>> frames;
    std::uint32_t faceIndex = 0;
    int groupIndex = 0;
    Vector3 position;
};

class Viewport {
  public:
    Viewport(std::shared_ptr<Device> device, std::shared_ptr<Frame> camera, int x, int y, int width,
             int height);

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::shared_ptr<Device>& GetDevice() const { return m_device; }
    const std::shared_ptr<Frame>& GetCamera() const { return m_camera; }
    void SetCamera(std::shared_ptr<Frame> camera) { m_camera = std::move(camera); }

    bool SetField(float field);  // > 0
    float GetField() const { return m_field; }
    bool SetFront(float front);  // > 0 and < back
    float GetFront() const { return m_front; }
    bool SetBack(float back);  // > front
    float GetBack() const { return m_back; }
    void SetProjection(ProjectionType type) { m_projection = type; }
    ProjectionType GetProjection() const { return m_projection; }
    void SetUniformScaling(bool on) { m_uniformScaling = on; }
    bool GetUniformScaling() const { return m_uniformScaling; }
    // Replaces the centred [-field, field] square on the front plane by any
    // rectangle (an empty or inverted one is ignored); SetField centres it again.
    void SetPlane(float left, float right, float bottom, float top);
    void GetPlane(float& left, float& right, float& bottom, float& top) const;

    // Fills the viewport's rectangle with the scene background of the camera's
    // root (colour, or image stretched over the whole rectangle) and clears depth.
    bool Clear();
    // Draws every visual of scene's hierarchy with its world transform.
    bool Render(Frame& scene);
    // Every visual with a front face over pixel (x, y), nearest first, one entry
    // per (visual, frame) with its nearest face. x and y are device pixels, as
    // Transform gives them; a pixel outside the viewport picks nothing. Shadows
    // and the background are never picked.
    std::vector<PickResult> Pick(int x, int y) const;

    // World point to (x, y, z, w) with (x/w, y/w) = (sx, sy), z/w = zb, w = c.z
    // (w = 1 for the orthographic projections, whose depth is no divisor).
    Vector4 Transform(const Vector3& world) const;
    // Screen (x/w, y/w, z/w) = (sx, sy, zb) back to a world point (w = 0 read as 1).
    Vector3 InverseTransform(const Vector4& screen) const;

    // ---- for the rasterizer and picking ----
    // W(camera)^-1.
    Matrix4 ViewMatrix() const;
    // Camera space to screen: (sx, sy) and zb as above for a camera-space point.
    Vector3 ProjectCameraPoint(const Vector3& c) const;

  private:
    std::shared_ptr<Device> m_device;
    std::shared_ptr<Frame> m_camera;
    int m_x, m_y, m_width, m_height;
    float m_field = 0.5f, m_front = 1.0f, m_back = 100.0f;
    ProjectionType m_projection = ProjectionType::Perspective;
    bool m_uniformScaling = true;
    bool m_customPlane = false;
    float m_left = -0.5f, m_right = 0.5f, m_bottom = -0.5f, m_top = 0.5f;
};

}  // namespace rm
