// The motion step: one engine tick of every object's motion behaviour and of
// the scene rotation. Speeds are per tick: radians for the spins, texture
// units for the drifts.
//
// Crazy Spin objects share one counter (SceneContext::m_nCrazySpinCount): each
// visit adds 1, and the visit that brings it to 11 gives that object a new
// per-tick rotation about a random unit axis (the engine's VectorRandom) by
// ((rand() mod 100) + 1) * 0.005 radians, with the scene's own rand(), and
// sets the counter back to 0.
#pragma once

#include "scene/scene_document.h"
#include "scene/visual_object.h"

namespace zv {

void MotionStep(SceneDocument& document);

// Lays the object's texture on again with a flat wrap whose texture origin is
// m_fDriftU, m_fDriftV, scaled to the mesh's current size. The object's own
// wrap values are neither used nor changed.
void ApplyDriftWrap(CVisualObject& object);

}  // namespace zv
