/*
 * Builds the frame graph in the context in two calls, and the order matters: the second returns
 * false before changing anything unless engine, scene frame and pivot are present. Once past that
 * check it carries on after a failed step and gathers the failures in one flag. A false result can
 * therefore leave a partly filled context.
 */
#include "scene/standard_scene.h"

namespace zv {

bool CreateSceneRoot(SceneContext& ctx) {
    if (!ctx.m_pD3DRM) ctx.m_pD3DRM = rm::Engine::Create();
    if (!ctx.m_pD3DRM) return false;
    ctx.m_pScene = ctx.m_pD3DRM->CreateFrame(nullptr);
    if (!ctx.m_pScene) return false;
    ctx.m_pPivot = ctx.m_pD3DRM->CreateFrame(ctx.m_pScene);
    return ctx.m_pPivot != nullptr;
}

bool SetUpStandardScene(SceneContext& ctx, const std::shared_ptr<rm::Device>& device, float cameraZ) {
    rm::Engine* engine = ctx.m_pD3DRM.get();
    if (!engine || !ctx.m_pScene || !ctx.m_pPivot) return false;
    bool ok = true;

    ctx.m_pLightDirectional = engine->CreateLightRGB(rm::LightType::Directional, 1.0f, 1.0f, 1.0f);
    ctx.m_pLightAmbient = engine->CreateLightRGB(rm::LightType::Ambient, 0.5f, 0.5f, 0.5f);
    ok = ok && ctx.m_pLightDirectional && ctx.m_pLightAmbient;

    // The scene keeps the light frame; nobody else needs it.
    if (auto lights = engine->CreateFrame(ctx.m_pScene)) {
        lights->SetOrientation(ctx.m_pScene.get(), {0.0f, -5.0f, 5.0f}, {0.0f, 10.0f, 0.0f});
        if (ctx.m_pLightDirectional) lights->AddLight(ctx.m_pLightDirectional);
        if (ctx.m_pLightAmbient) lights->AddLight(ctx.m_pLightAmbient);
    } else {
        ok = false;
    }

    ctx.m_pCamera = engine->CreateFrame(ctx.m_pScene);
    if (ctx.m_pCamera) {
        // The reference is the camera itself, so cameraZ counts from where the new frame stands,
        // before it goes under the pivot.
        ctx.m_pCamera->SetPosition(ctx.m_pCamera.get(), 0.0f, 0.0f, cameraZ);
        ctx.m_pPivot->AddChild(ctx.m_pCamera);
    } else {
        ok = false;
    }

    ctx.m_pDevice = device;
    ctx.m_pViewport =
        device && ctx.m_pCamera
            ? engine->CreateViewport(device, ctx.m_pCamera, 0, 0, device->GetWidth(), device->GetHeight())
            : nullptr;
    // A null device leaves the viewport null, so the result is false although lights and camera
    // were made.
    ok = ok && ctx.m_pViewport;

    ctx.m_pScene->SetSceneBackground(rm::CreateColorRGB(1.0f, 1.0f, 1.0f));
    return ok;
}

}  // namespace zv
