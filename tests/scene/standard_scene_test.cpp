/*
 * Builds the standard scene in a SceneContext and checks its parts: two lights on one frame, a
 * camera under the pivot and a viewport sized like the device. CreateSceneRoot has to run first,
 * as it supplies the engine, scene and pivot that the rest hangs on. SetUpStandardScene then adds
 * to that context, and refuses one that has no root.
 */
#include "scene/standard_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

TEST(StandardScene, LightsCameraViewportAndBackground) {
    SceneContext ctx;
    ASSERT_TRUE(CreateSceneRoot(ctx));
    EXPECT_EQ(ctx.m_pScene->GetParent(), nullptr);
    EXPECT_EQ(ctx.m_pPivot->GetParent(), ctx.m_pScene.get());
    auto device = ctx.m_pD3DRM->CreateDevice(80, 60);
    ASSERT_TRUE(SetUpStandardScene(ctx, device));

    ASSERT_TRUE(ctx.m_pLightDirectional && ctx.m_pLightAmbient);
    EXPECT_EQ(ctx.m_pLightDirectional->GetType(), rm::LightType::Directional);
    EXPECT_EQ(ctx.m_pLightDirectional->GetColor(), (rm::ColorRGB{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(ctx.m_pLightAmbient->GetType(), rm::LightType::Ambient);
    EXPECT_EQ(ctx.m_pLightAmbient->GetColor(), (rm::ColorRGB{0.5f, 0.5f, 0.5f}));
    auto lightFrame = ctx.m_pLightDirectional->GetFrame();
    ASSERT_TRUE(lightFrame);
    EXPECT_EQ(lightFrame, ctx.m_pLightAmbient->GetFrame());
    EXPECT_EQ(lightFrame->GetParent(), ctx.m_pScene.get());
    rm::Vector3 d = ctx.m_pLightDirectional->GetWorldDirection();
    // For a unit vector, y = -0.7071 and z = 0.7071 leave x at 0: the light falls at 45 degrees,
    // down and towards +z.
    EXPECT_NEAR(d.y, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(d.z, std::sqrt(0.5f), 1e-5f);

    // The camera hangs under the pivot, 50 units in front, and turns with it.
    ASSERT_TRUE(ctx.m_pCamera);
    EXPECT_EQ(ctx.m_pCamera->GetParent(), ctx.m_pPivot.get());
    EXPECT_EQ(ctx.m_pCamera->GetPosition(ctx.m_pScene.get()), (rm::Vector3{0.0f, 0.0f, -50.0f}));
    // A quarter turn about y carries the camera from (0, 0, -50) to about (-50, 0, 0).
    ctx.m_pPivot->AddRotation(rm::CombineType::After, 0.0f, 1.0f, 0.0f, 1.5707964f);
    rm::Vector3 p = ctx.m_pCamera->GetPosition(ctx.m_pScene.get());
    EXPECT_NEAR(p.x, -50.0f, 1e-4f);

    ASSERT_TRUE(ctx.m_pViewport);
    EXPECT_EQ(ctx.m_pViewport->GetCamera(), ctx.m_pCamera);
    EXPECT_EQ(ctx.m_pViewport->GetWidth(), 80);
    EXPECT_EQ(ctx.m_pViewport->GetHeight(), 60);
    EXPECT_EQ(ctx.m_pDevice, device);
    EXPECT_EQ(ctx.m_pScene->GetSceneBackground(), 0xFFFFFFFFu);
}

TEST(StandardScene, NeedsTheRootFirst) {
    SceneContext ctx;
    // With the engine set by hand a device can be made, so the refusal comes from the missing
    // root.
    ctx.m_pD3DRM = rm::Engine::Create();
    EXPECT_FALSE(SetUpStandardScene(ctx, ctx.m_pD3DRM->CreateDevice(8, 8)));
}

}  // namespace
}  // namespace zv
