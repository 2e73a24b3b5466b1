// Material: specular power and colour, emissive colour. The face colour is the
// diffuse and ambient reflectance (see mesh_builder.h).
#pragma once

#include "engine/rm_math.h"

namespace rm {

class Material {
  public:
    // A new material: the given power, white specular, black emissive.
    explicit Material(float power) : m_power(power) {}

    float GetPower() const { return m_power; }
    void SetPower(float power) { m_power = power; }
    void SetSpecular(float r, float g, float b) { m_specular = {r, g, b}; }
    void GetSpecular(float& r, float& g, float& b) const {
        r = m_specular.r;
        g = m_specular.g;
        b = m_specular.b;
    }
    const ColorRGB& GetSpecular() const { return m_specular; }
    void SetEmissive(float r, float g, float b) { m_emissive = {r, g, b}; }
    void GetEmissive(float& r, float& g, float& b) const {
        r = m_emissive.r;
        g = m_emissive.g;
        b = m_emissive.b;
    }
    const ColorRGB& GetEmissive() const { return m_emissive; }

  private:
    float m_power;
    ColorRGB m_specular{1.0f, 1.0f, 1.0f};
    ColorRGB m_emissive{0.0f, 0.0f, 0.0f};
};

}  // namespace rm
