// Walking a scene for drawing and picking: every visual under a frame with the
// world transform of the frame that carries it, and every light of the scene.
#pragma once

#include <memory>
#include <vector>

#include "engine/rm_math.h"

namespace rm {

class Frame;
class Visual;
class Light;

struct VisualInstance {
    Visual* visual = nullptr;  // alive while the scene is not changed
    Frame* frame = nullptr;    // the frame that carries it
    Matrix4 world;             // W(frame)
};

struct LightInstance {
    Light* light = nullptr;
    Vector3 position;   // world origin of the light's frame
    Vector3 direction;  // world +z of the light's frame, normalised
};

// Pre-order, children in the order they were added, visuals in the order they
// were added to each frame. out is cleared first (its capacity kept).
void CollectVisuals(Frame& root, std::vector<VisualInstance>& out);
// Every light carried by any frame of root's hierarchy.
void CollectLights(Frame& root, std::vector<LightInstance>& out);

}  // namespace rm
