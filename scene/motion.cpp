/*
 * Advances the animation by one tick: each object is turned, or its texture shifted, according to
 * its motion code, and then the whole scene turns about its pivot. Drifts add up in the object and
 * are laid on again as a new texture wrap each time.
 */
#include "scene/motion.h"

namespace zv {

namespace {

void CrazySpin(SceneContext& ctx, CVisualObject& object) {
    // The count runs across objects and ticks: with four such objects, visit 11 falls on the third
    // object in the third tick.
    if (++ctx.m_nCrazySpinCount != 11) return;
    // Without an engine the axis is the vertical one. The angle runs from 0.005 (remainder 0) to
    // 0.5 (remainder 99).
    rm::Vector3 axis = ctx.m_pD3DRM ? ctx.m_pD3DRM->VectorRandom() : rm::Vector3{0.0f, 1.0f, 0.0f};
    float angle = static_cast<float>(ctx.m_random.Rand() % 100 + 1) * 0.005f;
    object.SetRotation(axis.x, axis.y, axis.z, angle);
    ctx.m_nCrazySpinCount = 0;
}

}  // namespace

void ApplyDriftWrap(CVisualObject& object) {
    SceneContext& ctx = object.Context();
    // An object without texture or mesh is left as it is, though MotionStep has already moved its
    // offset.
    if (!object.m_pTexture || !object.m_pMeshBuilder || !ctx.m_pD3DRM) return;
    rm::Box box = object.m_pMeshBuilder->GetBox();
    auto wrap = ctx.m_pD3DRM->CreateWrap(
        rm::WrapType::Flat, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, object.m_fDriftU,
        object.m_fDriftV, WrapScaleFor(box.max.x - box.min.x), WrapScaleFor(box.max.y - box.min.y));
    if (wrap) wrap->Apply(*object.m_pMeshBuilder);
}

void MotionStep(SceneDocument& document) {
    SceneContext& ctx = document.Context();
    for (auto& owned : document.m_objects) {
        CVisualObject& object = *owned;
        float v = object.m_fVelocity;
        switch (object.m_nMotion) {
            case kMotionSpinX:
                object.AddRotation(1.0f, 0.0f, 0.0f, v);
                break;
            case kMotionSpinY:
                object.AddRotation(0.0f, 1.0f, 0.0f, v);
                break;
            case kMotionSpinZ:
                object.AddRotation(0.0f, 0.0f, 1.0f, v);
                break;
            case kMotionCrazySpin:
                CrazySpin(ctx, object);
                break;
            case kMotionDriftLeft:
                object.m_fDriftU -= v;
                ApplyDriftWrap(object);
                break;
            case kMotionDriftRight:
                object.m_fDriftU += v;
                ApplyDriftWrap(object);
                break;
            case kMotionDriftUp:
                object.m_fDriftV += v;
                ApplyDriftWrap(object);
                break;
            case kMotionDriftDown:
                object.m_fDriftV -= v;
                ApplyDriftWrap(object);
                break;
            default:
                break;  // None, or a value only a damaged file holds
        }
    }
    // Turns the pivot once per tick, however many objects there are.
    if (document.m_bSceneRotation && ctx.m_pPivot)
        ctx.m_pPivot->AddRotation(rm::CombineType::After, 0.0f, 1.0f, 0.0f, document.m_fRotationSpeed);
}

}  // namespace zv
