// The scene set-up every program shares, in two steps:
//   CreateSceneRoot: the scene frame (a root) and the camera pivot under it,
//     made once the engine exists (the render window does it before the scene
//     is built);
//   SetUpStandardScene: a white directional light and a grey (0.5) ambient
//     light on a light frame looking along (0, -5, 5) with up (0, 10, 0); the
//     camera at 50 units in front of the pivot, hanging under it so that the
//     scene rotation and the pan turn it round; a viewport of that camera over
//     the whole device; a white background. Afterwards the visual objects made
//     with this context find engine, scene frame and light in it.
// The editor adds its tick callback to the scene frame itself; the screensaver
// gets the motion step from its scene reader (scene_file.h).
#pragma once

#include <memory>

#include "engine/device.h"
#include "scene/scene_context.h"

namespace zv {

// Makes the engine too when the context has none. False when a frame cannot be made.
bool CreateSceneRoot(SceneContext& context);

// Needs the engine, the scene frame and the pivot; fills the lights, the camera,
// the device and the viewport of the context. False when any of them could not
// be made (the rest is still set up as far as it goes).
bool SetUpStandardScene(SceneContext& context, const std::shared_ptr<rm::Device>& device,
                        float cameraZ = -50.0f);

}  // namespace zv
