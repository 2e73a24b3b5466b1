/*
 * Runs MotionStep a tick at a time over a small scene document and checks what it leaves behind:
 * object rotations and directions, texture drift, and the direction of the context's pivot. Add
 * puts a box with a chosen motion and velocity into the fixture's m_doc, and RotationAngle and Dir
 * read the result back from a frame. Tests of object motions first turn the scene rotation off, so
 * that only the objects move. Tests that loop over several settings reuse m_doc and clear it
 * before each round.
 */
#include "scene/motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene_test_support.h"

namespace zv {
namespace {

using test::SceneTest;

class MotionTest : public SceneTest {
  protected:
    // Callers keep the returned reference while adding further objects, so m_doc must not move the
    // objects it already holds. An empty texture makes an object without one.
    CVisualObject& Add(std::int32_t motion, float velocity = 0.01f, const std::string& texture = "") {
        auto& obj = m_doc.AddObject(LoadObject("box10.x", texture));
        obj.m_nMotion = motion;
        obj.m_fVelocity = velocity;
        return obj;
    }
    // Only the angle of the frame's stored rotation is returned; the axis is dropped. The tests
    // take zero to mean that no spin has been set.
    static float RotationAngle(const CVisualObject& obj) {
        rm::Vector3 axis;
        float theta;
        obj.m_pFrame->GetRotation(axis, theta);
        return theta;
    }
    static rm::Vector3 Dir(const rm::Frame& frame, const rm::Frame* ref) {
        rm::Vector3 dir, up;
        frame.GetOrientation(ref, dir, up);
        return dir;
    }

    SceneDocument m_doc{m_ctx};
};

TEST_F(MotionTest, CrazySpinReAimsOnEveryEleventhVisit) {
    m_doc.m_bSceneRotation = 0;
    CVisualObject& obj = Add(kMotionCrazySpin);
    CRuntimeRandom rand;  // the scene's rand() runs the same sequence from seed 1
    for (int tick = 1; tick <= 22; ++tick) {
        MotionStep(m_doc);
        if (tick == 11 || tick == 22) {
            // This generator is drawn once per re-aim, so the check at tick 22 passes only if the
            // re-aim at tick 11 used up exactly one number. A draw ending in 00 gives the smallest
            // angle, 0.005, and one ending in 99 gives 0.5.
            EXPECT_FLOAT_EQ(RotationAngle(obj), static_cast<float>(rand.Rand() % 100 + 1) * 0.005f) << tick;
            rm::Vector3 axis;
            float theta;
            obj.m_pFrame->GetRotation(axis, theta);
            EXPECT_NEAR(rm::Length(axis), 1.0f, 1e-5f);
            EXPECT_EQ(m_ctx.m_nCrazySpinCount, 0u);
            // Cleared so that the ticks up to the next re-aim can expect an angle of exactly zero.
            obj.SetRotation(0, 0, 0, 0);
        } else {
            EXPECT_EQ(RotationAngle(obj), 0.0f) << tick;
        }
    }
}

TEST_F(MotionTest, CrazySpinCounterIsSharedInListOrder) {
    m_doc.m_bSceneRotation = 0;
    CVisualObject& a = Add(kMotionCrazySpin);
    // An object without motion sits between the two spinners and must not count as a visit.
    Add(kMotionNone);
    CVisualObject& b = Add(kMotionCrazySpin);
    // Visits run a, b, a, b...: the 11th is a's 6th, the 22nd is b's 11th.
    std::vector<char> aims;
    for (int tick = 1; tick <= 22; ++tick) {
        MotionStep(m_doc);
        if (RotationAngle(a) != 0.0f) aims.push_back('a');
        if (RotationAngle(b) != 0.0f) aims.push_back('b');
        a.SetRotation(0, 0, 0, 0);
        b.SetRotation(0, 0, 0, 0);
        // Six ticks make twelve visits, so only the 11th has re-aimed anything yet.
        if (tick == 6) {
            EXPECT_EQ(aims, std::vector<char>{'a'});
        }
    }
    // Visits 33 and 44 fall in ticks 17 and 22 and continue the pattern: 44 visits give four
    // re-aims, and the count ends on a full round.
    EXPECT_EQ(aims, (std::vector<char>{'a', 'b', 'a', 'b'}));

    // Scenes do not share the counter.
    EXPECT_EQ(m_ctx.m_nCrazySpinCount, 0u);
}

TEST_F(MotionTest, SpinsTurnByTheVelocityEachTick) {
    m_doc.m_bSceneRotation = 0;
    const rm::Frame* scene = m_ctx.m_pScene.get();
    for (float v : {0.1f, 0.0f, -0.1f}) {
        SCOPED_TRACE(v);
        m_doc.Clear();
        CVisualObject& y = Add(kMotionSpinY, v);
        CVisualObject& x = Add(kMotionSpinX, v);
        CVisualObject& z = Add(kMotionSpinZ, v);
        // Moved off the scene's origin, so that a turn about that origin instead of its own would
        // shift it.
        y.SetPosition(scene, 5.0f, 0.0f, 0.0f);
        MotionStep(m_doc);
        MotionStep(m_doc);
        // +z turns toward +x about y, toward -y about x; z spins keep the direction.
        rm::Vector3 dy = Dir(*y.m_pFrame, scene), dx = Dir(*x.m_pFrame, scene), dz = Dir(*z.m_pFrame, scene);
        // Two steps add up to an angle of 2v: for v = 0.1 the x part is sin(0.2), about 0.199. A
        // zero velocity must leave the direction alone and a negative one must turn it the other
        // way.
        EXPECT_NEAR(dy.x, std::sin(2 * v), 1e-5f);
        EXPECT_NEAR(dx.y, -std::sin(2 * v), 1e-5f);
        EXPECT_NEAR(dz.z, 1.0f, 1e-5f);
        rm::Vector3 up, zDir;
        z.m_pFrame->GetOrientation(scene, zDir, up);
        EXPECT_NEAR(up.x, -std::sin(2 * v), 1e-5f);
        // About the object's own origin.
        EXPECT_EQ(y.m_pFrame->GetPosition(scene), (rm::Vector3{5.0f, 0.0f, 0.0f}));
    }
}

TEST_F(MotionTest, DriftsMoveTheTextureOrigin) {
    m_doc.m_bSceneRotation = 0;
    struct Case {
        std::int32_t motion;
        float du, dv;
    };
    // du and dv give the sign with which each motion moves the origin: left lowers u and up raises
    // v.
    const Case cases[] = {{kMotionDriftLeft, -1, 0},
                          {kMotionDriftRight, 1, 0},
                          {kMotionDriftUp, 0, 1},
                          {kMotionDriftDown, 0, -1}};
    for (const Case& c : cases) {
        for (float v : {0.05f, 0.0f, -0.05f}) {
            SCOPED_TRACE(c.motion * 100 + v);
            m_doc.Clear();
            CVisualObject& textured = Add(c.motion, v, "tex.bmp");
            CVisualObject& bare = Add(c.motion, v);
            const std::vector<rm::MeshVertex> bareBefore = bare.m_pMeshBuilder->Vertices();
            MotionStep(m_doc);
            MotionStep(m_doc);
            // The drift starts at 0.5 and each step adds the velocity once, so drifting left at
            // 0.05 gives 0.4 after two steps. The object without a texture keeps count in the same
            // way.
            EXPECT_FLOAT_EQ(textured.m_fDriftU, 0.5f + 2 * c.du * v);
            EXPECT_FLOAT_EQ(textured.m_fDriftV, 0.5f + 2 * c.dv * v);
            EXPECT_FLOAT_EQ(bare.m_fDriftU, 0.5f + 2 * c.du * v);
            EXPECT_FLOAT_EQ(bare.m_fDriftV, 0.5f + 2 * c.dv * v);
            // A flat wrap over the box's 10 by 6 face: u = x / 10 - drift u, v = y / 6 - drift v.
            for (const rm::MeshVertex& vertex : textured.m_pMeshBuilder->Vertices()) {
                // With a drift u of 0.4, a vertex at x = 5 would get u = 0.5 - 0.4 = 0.1.
                EXPECT_NEAR(vertex.u, vertex.position.x / 10.0f - textured.m_fDriftU, 1e-5f);
                EXPECT_NEAR(vertex.v, vertex.position.y / 6.0f - textured.m_fDriftV, 1e-5f);
            }
            // Without a texture nothing is laid on.
            for (std::size_t i = 0; i < bareBefore.size(); ++i) {
                EXPECT_EQ(bare.m_pMeshBuilder->Vertices()[i].u, bareBefore[i].u);
                EXPECT_EQ(bare.m_pMeshBuilder->Vertices()[i].v, bareBefore[i].v);
            }
            // The object's own wrap values stay.
            EXPECT_EQ(textured.m_fWrapOriginU, 0.5f);
            EXPECT_EQ(textured.m_nWrapType, 0);
        }
    }
}

TEST_F(MotionTest, SceneRotationCirclesTheCamera) {
    const rm::Frame* scene = m_ctx.m_pScene.get();
    // 157 steps of 0.02 make 3.14 radians, just short of half a turn, so the pivot looks almost
    // straight back.
    for (int i = 0; i < 157; ++i) MotionStep(m_doc);
    EXPECT_NEAR(Dir(*m_ctx.m_pPivot, scene).z, -1.0f, 1e-3f);
    for (int i = 0; i < 157; ++i) MotionStep(m_doc);
    rm::Vector3 dir = Dir(*m_ctx.m_pPivot, scene);
    EXPECT_NEAR(dir.z, 1.0f, 1e-4f);
    // 314 steps make 6.28 radians, about 0.0032 short of a full turn, and x shows that small
    // remainder.
    EXPECT_NEAR(dir.x, std::sin(314 * 0.02f - 2 * 3.14159265f), 1e-3f);

    m_doc.m_fRotationSpeed = -0.1f;
    // Facing +z again, so that the single step below shows the new speed alone and not the turns
    // before it.
    m_ctx.m_pPivot->SetOrientation(scene, {0, 0, 1}, {0, 1, 0});
    MotionStep(m_doc);
    EXPECT_NEAR(Dir(*m_ctx.m_pPivot, scene).x, std::sin(-0.1f), 1e-5f);

    m_doc.m_bSceneRotation = 0;
    m_ctx.m_pPivot->SetOrientation(scene, {0, 0, 1}, {0, 1, 0});
    MotionStep(m_doc);
    EXPECT_EQ(Dir(*m_ctx.m_pPivot, scene).z, 1.0f);
}

TEST_F(MotionTest, UnknownMotionsDoNothing) {
    m_doc.m_bSceneRotation = 0;
    for (std::int32_t motion : {0, 9, 100, -1}) {
        SCOPED_TRACE(motion);
        m_doc.Clear();
        // A large velocity and a texture are given so that a spin or a drift applied by mistake
        // would show.
        CVisualObject& obj = Add(motion, 0.5f, "tex.bmp");
        rm::Matrix4 before = obj.m_pFrame->GetTransform();
        MotionStep(m_doc);
        EXPECT_EQ(obj.m_pFrame->GetTransform(), before);
        EXPECT_EQ(obj.m_fDriftU, 0.5f);
        EXPECT_EQ(obj.m_fDriftV, 0.5f);
        EXPECT_EQ(m_ctx.m_nCrazySpinCount, 0u);
    }
}

}  // namespace
}  // namespace zv
