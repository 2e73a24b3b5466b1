/*
 * Flattens a frame hierarchy into lists of visuals or lights with world-space placement, using one
 * recursive walk that calls a visitor on each frame.
 */
#include "engine/traversal.h"

#include "engine/frame.h"
#include "engine/light.h"
#include "engine/visual.h"

namespace rm {

namespace {

// Pre-order with the world matrix built on the way down, so each frame's
// transform is multiplied once.
template <typename Visit>
void Walk(Frame& frame, const Matrix4& world, Visit& visit) {
    visit(frame, world);
    // Row-vector order: the child's own transform applies first, then its parent's world matrix.
    for (const auto& child : frame.GetChildren()) Walk(*child, child->GetTransform() * world, visit);
}

}  // namespace

void CollectVisuals(Frame& root, std::vector<VisualInstance>& out) {
    out.clear();
    auto visit = [&out](Frame& frame, const Matrix4& world) {
        for (const auto& visual : frame.GetVisuals()) out.push_back({visual.get(), &frame, world});
    };
    // Starting from root's world transform keeps results in world space even when root has a
    // parent.
    Walk(root, root.GetWorldTransform(), visit);
}

void CollectLights(Frame& root, std::vector<LightInstance>& out) {
    out.clear();
    auto visit = [&out](Frame& frame, const Matrix4& world) {
        for (const auto& light : frame.GetLights()) {
            Vector3 dir = Normalize(world.Row(2));
            // A zero direction falls back to +z.
            if (dir == Vector3{}) dir = {0.0f, 0.0f, 1.0f};
            out.push_back({light.get(), world.Translation(), dir});
        }
    };
    Walk(root, root.GetWorldTransform(), visit);
}

}  // namespace rm
