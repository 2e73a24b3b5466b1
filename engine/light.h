// Light: a type and a colour. The frame it is added to gives its position and
// direction (a directional light shines along its frame's world +z axis), and it
// lights every visual of that frame's scene, not only its own subtree.
#pragma once

#include <memory>

#include "engine/rm_math.h"
#include "engine/rm_types.h"

namespace rm {

class Frame;

class Light {
  public:
    Light(LightType type, ColorRGB color) : m_type(type), m_color(color) {}

    LightType GetType() const { return m_type; }
    void SetType(LightType type) { m_type = type; }
    const ColorRGB& GetColor() const { return m_color; }
    void SetColorRGB(float r, float g, float b) { m_color = {r, g, b}; }

    // Point and spot attenuation 1 / (a0 + a1 d + a2 d^2); defaults 1, 0, 0.
    void SetAttenuation(float a0, float a1, float a2) {
        m_att0 = a0;
        m_att1 = a1;
        m_att2 = a2;
    }
    float GetConstantAttenuation() const { return m_att0; }
    float GetLinearAttenuation() const { return m_att1; }
    float GetQuadraticAttenuation() const { return m_att2; }

    // The frame this light was last added to (set by Frame::AddLight), or null.
    std::shared_ptr<Frame> GetFrame() const { return m_frame.lock(); }
    // World direction of travel (the frame's world +z); (0, 0, 1) without a frame.
    Vector3 GetWorldDirection() const;
    // World position (the frame's world origin); the origin without a frame.
    Vector3 GetWorldPosition() const;

  private:
    friend class Frame;
    LightType m_type;
    ColorRGB m_color;
    float m_att0 = 1.0f, m_att1 = 0.0f, m_att2 = 0.0f;
    std::weak_ptr<Frame> m_frame;
};

}  // namespace rm
