// SceneContext: everything one scene shares among its visual objects, its
// document, its reader and its motion step. Each program (the editor's view,
// the screensaver's window, zvtool) owns one and passes it to what needs it;
// nothing of it is global, so one process may hold several scenes.
//
// The render window fills the engine, the scene frame and the pivot
// (CreateSceneRoot), the scene set-up the lights, camera and viewport
// (SetUpStandardScene); the visual objects made afterwards see them through the
// context they were given. The shadow plane and the version of the file being
// read are stored here once; SceneDocument names the same values.
//
// Engine objects are shared pointers: dropping a reference releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "scene/message_sink.h"

namespace zv {

// The C runtime's rand() as the programs used it: a linear congruential
// generator seeded with 1 (seed = seed * 214013 + 2531011, result bits 16..30,
// 0 to 32767). Each scene has its own, so the editor's motion is repeatable from
// start (it never seeds) while the screensaver seeds it from the clock.
class CRuntimeRandom {
  public:
    static constexpr int kRandMax = 0x7FFF;
    void Seed(std::uint32_t seed) { m_seed = seed; }
    int Rand() {
        m_seed = m_seed * 214013u + 2531011u;
        return static_cast<int>((m_seed >> 16) & 0x7FFFu);
    }

  private:
    std::uint32_t m_seed = 1;
};

struct SceneContext {
    std::shared_ptr<rm::Engine> m_pD3DRM;
    std::shared_ptr<rm::Frame> m_pScene;   // scene root: background colour and image, move callbacks
    std::shared_ptr<rm::Frame> m_pPivot;   // carries the camera; its orientation is the camera orientation
    std::shared_ptr<rm::Frame> m_pCamera;  // child of the pivot
    std::shared_ptr<rm::Device> m_pDevice;
    std::shared_ptr<rm::Viewport> m_pViewport;
    std::shared_ptr<rm::Light> m_pLightDirectional;  // casts the shadows
    std::shared_ptr<rm::Light> m_pLightAmbient;

    // The plane shadows fall on, in scene coordinates.
    rm::Vector3 m_vShadowPoint{0.0f, -15.0f, 0.0f};
    rm::Vector3 m_vShadowNormal{0.0f, 1.0f, 0.0f};
    // Version of the scene file being read: 2, 3, 4, or -1 for the legacy form.
    std::int32_t m_nFileVersion = 0;

    // Where the core's messages go; not owned, may be null.
    MessageSink* m_pMessages = nullptr;
    // The program's built-in texture (resource 141) as BMP file bytes; empty
    // for a program that carries none (the screensaver).
    std::vector<std::uint8_t> m_builtinTexture;

    // rand() of this scene and the re-aim counter shared by every Crazy Spin object.
    CRuntimeRandom m_random;
    std::uint32_t m_nCrazySpinCount = 0;

    void ShowMessage(const std::string& text) const {
        if (m_pMessages) m_pMessages->ShowMessage(text);
    }
};

}  // namespace zv
