// Enumerations and constants of the rm engine, with the numeric values that
// scene files and callers rely on.
#pragma once

#include <cstdint>

namespace rm {

// How Frame::AddTransform and its relatives combine a matrix M with the frame's T.
enum class CombineType : int {
    Replace = 0,  // T = M
    Before = 1,   // T = M * T: acts in the frame's own axes, about its own origin
    After = 2,    // T = T * M: acts in the parent's axes, about the parent's origin
};

enum class LightType : int {
    Ambient = 0,
    Point = 1,
    Spot = 2,
    Directional = 3,  // travels along its frame's world +z axis
    ParallelPoint = 4,
};

enum class WrapType : int {
    Flat = 0,
    Cylinder = 1,
    Sphere = 2,
    Chrome = 3,
};

enum class ProjectionType : int {
    Perspective = 0,
    Orthographic = 1,
    RightHandPerspective = 2,
    RightHandOrthographic = 3,
};

enum class ColorSource : int { FromFace = 0, FromVertex = 1 };

enum class TextureFilter : int { Nearest = 0, Bilinear = 1 };

// Render quality = shade | light | fill (D3DRMRENDERQUALITY).
using RenderQuality = std::uint32_t;
inline constexpr RenderQuality kShadeMask = 0x007;
inline constexpr RenderQuality kShadeFlat = 0, kShadeGouraud = 1, kShadePhong = 2;
inline constexpr RenderQuality kLightMask = 0x038;
inline constexpr RenderQuality kLightOff = 0, kLightOn = 8;
inline constexpr RenderQuality kFillMask = 0x1C0;
inline constexpr RenderQuality kFillPoints = 0, kFillWireframe = 64, kFillSolid = 128;

inline constexpr RenderQuality kRenderWireframe = 64;   // flat, unlit, wireframe
inline constexpr RenderQuality kRenderUnlitFlat = 128;  // flat, unlit, solid
inline constexpr RenderQuality kRenderFlat = 136;       // flat, lit, solid
inline constexpr RenderQuality kRenderGouraud = 137;    // Gouraud, lit, solid
inline constexpr RenderQuality kRenderPhong = 138;      // drawn as Gouraud

// The quality a mesh is drawn with: the component-wise minimum of the device's and the mesh's.
constexpr RenderQuality EffectiveQuality(RenderQuality device, RenderQuality mesh) {
    auto pick = [](RenderQuality a, RenderQuality b, RenderQuality mask) {
        return (a & mask) < (b & mask) ? (a & mask) : (b & mask);
    };
    return pick(device, mesh, kShadeMask) | pick(device, mesh, kLightMask) | pick(device, mesh, kFillMask);
}

}  // namespace rm
