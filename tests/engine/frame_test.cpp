/*
 * Tests the Frame tree: placing and turning frames relative to one another, per-move motion with
 * callbacks, re-parenting, and the lights and visuals that frames carry. Points are row vectors,
 * so the rows of a matrix are the frame's axes and its last row the position. A null reference
 * frame means world coordinates. Frames store a transform relative to their parent, so calls that
 * take a reference convert through the tree, and Move() on a frame carries its whole subtree
 * along.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "engine/frame.h"
#include "engine/light.h"
#include "engine/mesh_builder.h"
#include "engine/traversal.h"

namespace rm {
namespace {

constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;

// The tolerance is loose because values pass through several float matrix products and inverses on
// the way.
void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// root -> parent (at (10,0,0), turned 90 degrees about +y) -> child.
// ref is a second branch: at (0,5,0), turned 90 degrees about +z.
struct Scene {
    std::shared_ptr<Frame> root = std::make_shared<Frame>();
    std::shared_ptr<Frame> parent = std::make_shared<Frame>();
    std::shared_ptr<Frame> child = std::make_shared<Frame>();
    std::shared_ptr<Frame> ref = std::make_shared<Frame>();
    Scene() {
        root->AddChild(parent);
        parent->AddChild(child);
        root->AddChild(ref);
        // The rotation has to come first: Replace discards the whole transform, position included,
        // so the opposite order would put the frame back at the origin.
        parent->AddRotation(CombineType::Replace, 0, 1, 0, kQuarter);
        parent->SetPosition(nullptr, 10, 0, 0);
        ref->AddRotation(CombineType::Replace, 0, 0, 1, kQuarter);
        ref->SetPosition(root.get(), 0, 5, 0);
    }
};

TEST(FrameTest, PositionsRoundTripThroughReferenceFrames) {
    struct Case {
        const char* name;
        // Index into the refs array that is built for each case, since the frames themselves do
        // not exist yet.
        int setRef;  // 0 world, 1 root, 2 parent, 3 ref
        Vector3 set;
        Vector3 world;  // where the child's origin ends up
    };
    // parent's axes in world: x -> (0,0,-1), z -> (1,0,0); ref's: x -> (0,1,0), y -> (-1,0,0).
    const Case cases[] = {
        {"world", 0, {1, 2, 3}, {1, 2, 3}},
        {"root", 1, {1, 2, 3}, {1, 2, 3}},
        {"parent", 2, {1, 2, 3}, {13, 2, -1}},
        {"turned and moved ref", 3, {1, 2, 3}, {-2, 6, 3}},
    };
    // For "parent", (1, 2, 3) becomes 1 * (0,0,-1) + 2 * (0,1,0) + 3 * (1,0,0) = (3, 2, -1), and
    // adding the parent's position (10, 0, 0) gives (13, 2, -1). For ref the axes give (-2, 1, 3),
    // and adding (0, 5, 0) gives (-2, 6, 3).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        const Frame* refs[] = {nullptr, s.root.get(), s.parent.get(), s.ref.get()};
        ASSERT_TRUE(s.child->SetPosition(refs[c.setRef], c.set.x, c.set.y, c.set.z));
        ExpectNear(s.child->GetPosition(nullptr), c.world);
        ExpectNear(s.child->GetPosition(refs[c.setRef]), c.set);
        // The origin sent through the world matrix must land where GetPosition() says, so the two
        // ways of asking agree.
        ExpectNear(TransformPoint({}, s.child->GetWorldTransform()), c.world);
    }
}

TEST(FrameTest, OrientationsRoundTripThroughReferenceFrames) {
    // up is perpendicular to dir but not of unit length; it comes back normalized, as about (0,
    // 0.707, 0.707).
    const Vector3 dir{1, 0, 0}, up{0, 1, 1};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        Scene s;
        const Frame* refs[] = {nullptr, s.root.get(), s.parent.get(), s.ref.get()};
        // Set before the orientation so that the check at the end of the loop can show the turn
        // left it alone.
        s.child->SetPosition(nullptr, 4, 5, 6);
        ASSERT_TRUE(s.child->SetOrientation(refs[r], dir, up));
        Vector3 d, u;
        s.child->GetOrientation(refs[r], d, u);
        ExpectNear(d, {1, 0, 0});
        ExpectNear(u, Normalize({0, 1, 1}));
        // The position is kept.
        ExpectNear(s.child->GetPosition(nullptr), {4, 5, 6});
    }
    // In ref's coordinates +x is world +y: the child now looks up.
    Scene s;
    // ref is turned about z, so its z axis is still world +z and the up vector comes through
    // unchanged.
    s.child->SetOrientation(s.ref.get(), {1, 0, 0}, {0, 0, 1});
    Vector3 d, u;
    s.child->GetOrientation(nullptr, d, u);
    ExpectNear(d, {0, 1, 0});
    ExpectNear(u, {0, 0, 1});
}

TEST(FrameTest, OrientationUpIsMadePerpendicularAndScaleIsDropped) {
    auto f = std::make_shared<Frame>();
    f->AddScale(CombineType::Replace, 3, 3, 3);
    // The part of up along dir is removed: (0, 1, 1) loses (0, 0, 1) and leaves (0, 1, 0). dir has
    // length 2 and the frame a scale of 3, yet the rows below, which are right, up and dir, all
    // come out with length 1.
    ASSERT_TRUE(f->SetOrientation(nullptr, {0, 0, 2}, {0, 1, 1}));
    ExpectNear(f->GetTransform().Row(0), {1, 0, 0});
    ExpectNear(f->GetTransform().Row(1), {0, 1, 0});
    ExpectNear(f->GetTransform().Row(2), {0, 0, 1});
}

TEST(FrameTest, SetOrientationRefusesZeroOrParallelVectorsAndChangesNothing) {
    const struct {
        Vector3 dir, up;
    } bad[] = {
        {{0, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}, {{0, 2, 0}, {0, -3, 0}}, {{1, 1, 0}, {2, 2, 0}}};
    // Opposite vectors count as parallel too, as in (0, 2, 0) with (0, -3, 0): neither pair
    // defines a plane for the third axis.
    for (const auto& b : bad) {
        auto f = std::make_shared<Frame>();
        f->AddRotation(CombineType::Replace, 1, 2, 3, 0.5f);
        f->SetPosition(nullptr, 1, 2, 3);
        // The frame starts turned and moved, so an accidental reset to identity would show. The
        // comparison is exact because a refused call must not touch the matrix at all.
        const Matrix4 before = f->GetTransform();
        EXPECT_FALSE(f->SetOrientation(nullptr, b.dir, b.up));
        EXPECT_EQ(f->GetTransform(), before);
    }
}

TEST(FrameTest, CombineTypesOfRotationAndTranslation) {
    struct Case {
        const char* name;
        CombineType combine;
        Vector3 position;  // after the call
        Vector3 xAxis;     // world x axis after the call
    };
    // Start: at (2,0,0), turned 90 degrees about +z (x axis points along +y).
    // Then a further 90 degrees about +y.
    const Case rotations[] = {
        {"replace: back at the origin", CombineType::Replace, {0, 0, 0}, {0, 0, -1}},
        {"before: about its own origin", CombineType::Before, {2, 0, 0}, {0, 0, -1}},
        {"after: carried round the parent origin", CombineType::After, {0, 0, -2}, {0, 1, 0}},
    };
    for (const Case& c : rotations) {
        SCOPED_TRACE(c.name);
        auto f = std::make_shared<Frame>();
        f->AddRotation(CombineType::Replace, 0, 0, 1, kQuarter);
        f->SetPosition(nullptr, 2, 0, 0);
        // Before applies the new turn ahead of the existing transform: own x goes to (0, 0, -1),
        // which the old turn about z leaves alone, and the position stays. After applies it last,
        // so the position (2, 0, 0) swings round to (0, 0, -2), while the x axis, lying along +y,
        // is unaffected.
        ASSERT_TRUE(f->AddRotation(c.combine, 0, 1, 0, kQuarter));
        ExpectNear(f->GetPosition(nullptr), c.position);
        ExpectNear(Normalize(f->GetTransform().Row(0)), c.xAxis);
    }
    // Translation before moves along the frame's axes, after along the parent's.
    auto f = std::make_shared<Frame>();
    f->AddRotation(CombineType::Replace, 0, 0, 1, kQuarter);
    f->SetPosition(nullptr, 2, 0, 0);
    // The frame's own x axis points along the parent's +y, so one unit along it leads from (2, 0,
    // 0) to (2, 1, 0). The After call below adds to the parent's x instead.
    f->AddTranslation(CombineType::Before, 1, 0, 0);
    ExpectNear(f->GetPosition(nullptr), {2, 1, 0});
    f->AddTranslation(CombineType::After, 1, 0, 0);
    ExpectNear(f->GetPosition(nullptr), {3, 1, 0});
    f->AddTranslation(CombineType::Replace, 0, 0, 7);
    EXPECT_EQ(f->GetTransform(), Matrix4::Translation({0, 0, 7}));
    // An unknown combine type is refused, whereas a zero axis is accepted and means no turn. The
    // transform must be the same after both calls.
    EXPECT_FALSE(f->AddRotation(static_cast<CombineType>(7), 0, 1, 0, 1.0f));
    EXPECT_TRUE(f->AddRotation(CombineType::Before, 0, 0, 0, 1.0f));
    EXPECT_EQ(f->GetTransform(), Matrix4::Translation({0, 0, 7}));
}

TEST(FrameTest, ScaleCombinesLikeTheOtherTransforms) {
    auto f = std::make_shared<Frame>();
    f->SetPosition(nullptr, 1, 0, 0);
    f->AddScale(CombineType::Before, 2, 2, 2);  // own axes: position kept
    ExpectNear(f->GetPosition(nullptr), {1, 0, 0});
    f->AddScale(CombineType::After, 3, 1, 1);  // parent axes: position scaled too
    ExpectNear(f->GetPosition(nullptr), {3, 0, 0});
    // Traced through: (1, 1, 0) doubled is (2, 2, 0), moved by (1, 0, 0) is (3, 2, 0), and tripled
    // in x is (9, 2, 0).
    ExpectNear(TransformPoint({1, 1, 0}, f->GetWorldTransform()), {9, 2, 0});
}

TEST(FrameTest, SetRotationAndVelocityRepeatEveryMoveScaledByDelta) {
    auto root = std::make_shared<Frame>();
    auto parent = std::make_shared<Frame>();
    auto f = std::make_shared<Frame>();
    root->AddChild(parent);
    parent->AddChild(f);
    parent->AddRotation(CombineType::Replace, 0, 0, 1, kQuarter);  // parent x = world y
    f->SetPosition(nullptr, 0, 3, 0);
    // Given in world coordinates, stored in the parent's.
    f->SetRotation(nullptr, 0, 1, 0, kQuarter / 2);
    Vector3 axis;
    float theta = 0;
    f->GetRotation(axis, theta);
    // World +y is the parent's x axis, so the stored axis reads (1, 0, 0). The velocity lies along
    // z, which the parent's turn does not change.
    ExpectNear(axis, {1, 0, 0});
    f->SetVelocity(nullptr, 0, 0, 1);
    ExpectNear(f->GetVelocity(), {0, 0, 1});

    // Move() is called on the root, two levels up, and has to reach f through the tree.
    root->Move(1.0f);
    root->Move(1.0f);
    // Two eighth turns about world +y: own z (world +z) now points at world +x,
    // own y (world -x, from the parent) at world +z; the origin only moves by the velocity.
    Vector3 d, u;
    f->GetOrientation(nullptr, d, u);
    ExpectNear(d, {1, 0, 0});
    ExpectNear(u, {0, 0, 1});
    // Two moves at one unit of z each. The y of 3 stays put because the spin is about the frame's
    // own origin and does not carry it round the parent's.
    ExpectNear(f->GetPosition(nullptr), {0, 3, 2});
    // Half a time step adds half the velocity, so z goes from 2 to 2.5.
    root->Move(0.5f);
    ExpectNear(f->GetPosition(nullptr), {0, 3, 2.5f});

    f->SetRotation(nullptr, 0, 0, 0, 1.0f);  // a zero axis stops it
    f->SetVelocity(nullptr, 0, 0, 0);
    const Matrix4 before = f->GetTransform();
    root->Move(1.0f);
    // Compared exactly: with both motions stopped, a move must not even introduce rounding.
    EXPECT_EQ(f->GetTransform(), before);
}

TEST(FrameTest, LongSpinsKeepTheFramesShape) {
    // A screensaver turns its objects for hours: rounding must not make them grow or skew.
    auto unit = std::make_shared<Frame>(), scaled = std::make_shared<Frame>(),
         pivot = std::make_shared<Frame>();
    // The axis is deliberately not of unit length, so it must be normalized somewhere on the way
    // or the frame would change shape.
    unit->SetRotation(nullptr, 0.3f, 1, 0.2f, 0.0137f);
    scaled->AddScale(CombineType::Replace, 2, 2, 2);
    scaled->SetRotation(nullptr, 1, 0.1f, 0, 0.021f);
    for (int i = 0; i < 200000; ++i) {
        unit->Move(1.0f);
        scaled->Move(1.0f);
        // This frame is turned through AddRotation() and not Move(), so repeated combining by hand
        // is held to the same limit as the automatic spin.
        pivot->AddRotation(CombineType::After, 0, 1, 0.5f, 0.01f);
    }
    // Unscaled frames stay exact; a scaled one only wanders by rounding.
    const struct {
        std::shared_ptr<Frame> frame;
        float length, tolerance;
    } results[] = {{unit, 1.0f, 1e-5f}, {scaled, 2.0f, 2e-3f}, {pivot, 1.0f, 1e-5f}};
    for (const auto& r : results) {
        const Matrix4& t = r.frame->GetTransform();
        // Row lengths show growth or shrinking; the dot products below show skew, since
        // perpendicular rows give zero.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(Length(t.Row(i)), r.length, r.tolerance);
        EXPECT_NEAR(Dot(t.Row(0), t.Row(1)), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(t.Row(1), t.Row(2)), 0.0f, 1e-5f);
    }
}

TEST(FrameTest, MoveRunsCallbacksPreOrderBeforeEachFramesOwnMotion) {
    auto root = std::make_shared<Frame>();
    auto a = std::make_shared<Frame>(), a1 = std::make_shared<Frame>(), b = std::make_shared<Frame>();
    root->AddChild(a);
    a->AddChild(a1);
    root->AddChild(b);
    std::vector<std::string> log;
    a->SetVelocity(nullptr, 1, 0, 0);
    auto record = [&log](const char* name) {
        // log is captured by reference because the callbacks all write to the one list. name is a
        // parameter that is gone once record() returns, so it is copied.
        return [&log, name](Frame& frame, float delta) {
            log.push_back(std::string(name) +
                          " x=" + std::to_string(static_cast<int>(frame.GetPosition(nullptr).x)) +
                          " d=" + std::to_string(static_cast<int>(delta)));
        };
    };
    root->AddMoveCallback(record("root"));
    a->AddMoveCallback(record("a#1"));
    const int second = a->AddMoveCallback(record("a#2"));
    a1->AddMoveCallback(record("a1"));
    b->AddMoveCallback(record("b"));
    // a moves at 1 per unit of time, so this step of 2 takes it to x = 2.
    root->Move(2.0f);
    // a's callbacks see it before its velocity moves it; a1 already sees a moved.
    const std::vector<std::string> expected = {"root x=0 d=2", "a#1 x=0 d=2", "a#2 x=0 d=2", "a1 x=2 d=2",
                                               "b x=0 d=2"};
    EXPECT_EQ(log, expected);

    // AddMoveCallback() returns an id that removes just that callback. Using it a second time
    // reports failure.
    EXPECT_TRUE(a->DeleteMoveCallback(second));
    EXPECT_FALSE(a->DeleteMoveCallback(second));
    log.clear();
    // Starting at a leaves out root and b. a's remaining callback still sees x = 2, and a1 sees 3
    // after a has moved by 1.
    a->Move(1.0f);  // only a's subtree
    EXPECT_EQ(log, (std::vector<std::string>{"a#1 x=2 d=1", "a1 x=3 d=1"}));
}

TEST(FrameTest, ChangesMadeByCallbacksCountFromTheNextMove) {
    auto root = std::make_shared<Frame>();
    auto a = std::make_shared<Frame>(), b = std::make_shared<Frame>();
    root->AddChild(a);
    root->AddChild(b);
    int bCalls = 0, added = 0, aCalls = 0;
    b->AddMoveCallback([&](Frame&, float) { ++bCalls; });
    // first lives inside the lambda, hence mutable; it limits the changes to the first call, so
    // the second move can show their effect.
    a->AddMoveCallback([&, first = true](Frame& frame, float) mutable {
        ++aCalls;
        if (!first) return;
        first = false;
        frame.AddMoveCallback([&](Frame&, float) { ++added; });
        frame.AddChild(b);  // b moves under a, which has already been visited
    });
    // During this move b leaves root and joins a. Walking the live child lists could skip b or
    // visit it twice; working from a snapshot gives exactly one call.
    root->Move(1.0f);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(bCalls, 1);  // once, from the snapshot, not again as a's child
    // The walk now finds the added callback and reaches b through a, so both counts rise by one.
    root->Move(1.0f);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(bCalls, 2);
    EXPECT_EQ(b->GetParent(), a.get());
}

TEST(FrameTest, HierarchyReparentsAndRefusesCycles) {
    auto root = std::make_shared<Frame>();
    auto a = std::make_shared<Frame>(), b = std::make_shared<Frame>();
    ASSERT_TRUE(root->AddChild(a));
    ASSERT_TRUE(a->AddChild(b));
    a->SetPosition(nullptr, 5, 0, 0);
    b->SetPosition(a.get(), 1, 0, 0);
    // In turn: the top ancestor, the direct parent, the frame itself and null. Accepting one of
    // the first three would close a loop, and walking up to the root would never end.
    EXPECT_FALSE(b->AddChild(root));
    EXPECT_FALSE(b->AddChild(a));
    EXPECT_FALSE(b->AddChild(b));
    EXPECT_FALSE(b->AddChild(nullptr));
    EXPECT_EQ(&b->GetRoot(), root.get());
    // The path runs from the root down and includes both ends.
    EXPECT_EQ(b->GetPathFromRoot(), (std::vector<Frame*>{root.get(), a.get(), b.get()}));

    // Re-parenting keeps the local transform, so b is now at (1,0,0) of root.
    ASSERT_TRUE(root->AddChild(b));
    EXPECT_EQ(b->GetParent(), root.get());
    EXPECT_TRUE(a->GetChildren().empty());
    EXPECT_EQ(root->GetChildren().size(), 2u);
    // While under a, b stood at 5 + 1 = 6 in the world; with the same local transform under root
    // it stands at 1.
    ExpectNear(b->GetPosition(nullptr), {1, 0, 0});
    // Adding an existing child again still counts as success, but the list keeps its size.
    EXPECT_TRUE(root->AddChild(b));  // already there: no duplicate
    EXPECT_EQ(root->GetChildren().size(), 2u);

    // Removal just detaches: a stays alive through the test's own pointer and becomes the root of
    // its own tree.
    EXPECT_TRUE(root->DeleteChild(a.get()));
    EXPECT_FALSE(root->DeleteChild(a.get()));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(&a->GetRoot(), a.get());
}

TEST(FrameTest, ChildrenOutlivingTheirParentBecomeRoots) {
    auto child = std::make_shared<Frame>();
    {
        // The inner scope destroys the parent while the child is still held outside. The child
        // must then report no parent and not a dangling pointer.
        auto parent = std::make_shared<Frame>();
        parent->AddChild(child);
    }
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST(FrameTest, LightsAndVisualsAreCarriedAndCollected) {
    auto root = std::make_shared<Frame>();
    auto lamp = std::make_shared<Frame>(), holder = std::make_shared<Frame>();
    root->AddChild(lamp);
    root->AddChild(holder);
    lamp->SetPosition(nullptr, 1, 2, 3);
    lamp->SetOrientation(nullptr, {0, -1, 0}, {0, 0, 1});
    auto light = std::make_shared<Light>(LightType::Directional, ColorRGB{1, 1, 1});
    // A light that is not on a frame looks along +z. Once attached, it takes its direction and
    // position from the frame.
    ExpectNear(light->GetWorldDirection(), {0, 0, 1});
    ASSERT_TRUE(lamp->AddLight(light));
    EXPECT_EQ(light->GetFrame(), lamp);
    ExpectNear(light->GetWorldDirection(), {0, -1, 0});
    ExpectNear(light->GetWorldPosition(), {1, 2, 3});

    std::vector<LightInstance> lights;
    // Collecting starts at the root and gathers lights in world space, so the renderer does not
    // need to walk the tree for them.
    CollectLights(*root, lights);
    ASSERT_EQ(lights.size(), 1u);
    ExpectNear(lights[0].direction, {0, -1, 0});
    ExpectNear(lights[0].position, {1, 2, 3});

    auto mesh = std::make_shared<MeshBuilder>();
    holder->SetPosition(nullptr, 0, 0, 9);
    ASSERT_TRUE(holder->AddVisual(mesh));
    ASSERT_TRUE(lamp->AddVisual(mesh));  // one visual, two instances
    EXPECT_FALSE(holder->AddVisual(nullptr));
    std::vector<VisualInstance> visuals;
    CollectVisuals(*root, visuals);
    ASSERT_EQ(visuals.size(), 2u);
    // The mesh was added to holder first, yet lamp leads: the order follows the tree and not the
    // AddVisual() calls.
    EXPECT_EQ(visuals[0].frame, lamp.get());  // children in the order they were added
    EXPECT_EQ(visuals[1].frame, holder.get());
    ExpectNear(visuals[1].world.Translation(), {0, 0, 9});

    EXPECT_TRUE(holder->DeleteVisual(mesh.get()));
    EXPECT_FALSE(holder->DeleteVisual(mesh.get()));
    // Deleting the light also clears its link back to the frame, which the next line checks.
    EXPECT_TRUE(lamp->DeleteLight(light.get()));
    EXPECT_EQ(light->GetFrame(), nullptr);
}

TEST(FrameTest, BackgroundDefaultsToBlack) {
    Frame f;
    // The top byte is alpha and is fully set even for black, so an untouched background is opaque.
    EXPECT_EQ(f.GetSceneBackground(), 0xFF000000u);
    f.SetSceneBackgroundRGB(1, 1, 1);
    EXPECT_EQ(f.GetSceneBackground(), 0xFFFFFFFFu);
    EXPECT_EQ(f.GetSceneBackgroundImage(), nullptr);
}

}  // namespace
}  // namespace rm
