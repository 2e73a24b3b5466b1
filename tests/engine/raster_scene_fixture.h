// A small scene for rendering tests: a 64 x 64 device, a root frame and a
// camera at the origin looking along +z. With the default field and front
// plane, a point (x, y, 10) lands on pixel (32 + 6.4 x, 32 - 6.4 y).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"

namespace rm::testing {

inline constexpr std::uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u,
                               kBlue = 0xFF0000FFu;

struct SceneFixture {
    std::shared_ptr<Engine> engine = Engine::Create();
    std::shared_ptr<Device> device;
    std::shared_ptr<Frame> root = engine->CreateFrame(nullptr);
    std::shared_ptr<Frame> camera = engine->CreateFrame(root);
    std::shared_ptr<Viewport> viewport;

    explicit SceneFixture(int size = 64, int threads = 1) {
        device = engine->CreateDevice(size, size);
        device->SetThreadCount(threads);
        viewport = engine->CreateViewport(device, camera, 0, 0, size, size);
    }

    // A mesh in a new frame under the root.
    std::shared_ptr<MeshBuilder> AddMesh(const std::shared_ptr<MeshBuilder>& mesh) {
        auto frame = engine->CreateFrame(root);
        frame->AddVisual(mesh);
        return mesh;
    }

    void Draw() {
        viewport->Clear();
        viewport->Render(*root);
    }
    std::uint32_t At(int x, int y) const {
        return device->Framebuffer()[static_cast<size_t>(y) * static_cast<size_t>(device->GetWidth()) +
                                     static_cast<size_t>(x)];
    }
    int Count(std::uint32_t c) const {
        int n = 0;
        const std::uint32_t* p = device->Framebuffer();
        for (int i = 0; i < device->GetWidth() * device->GetHeight(); ++i) n += p[i] == c;
        return n;
    }
    std::vector<std::uint32_t> Pixels() const {
        const std::uint32_t* p = device->Framebuffer();
        return {p, p + device->GetWidth() * device->GetHeight()};
    }
};

// A quad from its four corners, listed clockwise as seen from its front, with
// the face normal as every vertex normal and (u, v) = (0, 0) at corner 3
// (bottom-left when the quad faces the viewer), (0, 1) at corner 0.
inline std::shared_ptr<MeshBuilder> Quad(const Vector3& a, const Vector3& b, const Vector3& c,
                                         const Vector3& d, D3DCOLOR color = kWhite) {
    auto mesh = std::make_shared<MeshBuilder>();
    const Vector3 n = Normalize(Cross(b - a, c - a));
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const Vector3 p[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        MeshVertex v;
        v.position = p[i];
        v.normal = n;
        v.u = uv[i][0];
        v.v = uv[i][1];
        mesh->AddVertex(v);
    }
    mesh->AddFace({0, 1, 2, 3});
    mesh->SetColor(color);
    return mesh;
}

// Facing the camera at depth z: x from x0 to x1, y from y0 to y1.
inline std::shared_ptr<MeshBuilder> FacingQuad(float x0, float y0, float x1, float y1, float z,
                                               D3DCOLOR color = kWhite) {
    return Quad({x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}, color);
}

}  // namespace rm::testing
