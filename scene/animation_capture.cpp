#include "scene/animation_capture.h"

#include "engine/engine.h"
#include "scene/motion.h"

namespace zv {

void AdvanceAnimation(SceneDocument& document) {
    MotionStep(document);
    if (rm::Engine* engine = document.Context().m_pD3DRM.get()) engine->Tick(1.0f);
}

int CaptureAnimation(SceneDocument& document, const rm::Device& device, int frameCount,
                     const CaptureSink& sink) {
    for (int i = 0; i < frameCount; ++i) {
        // Read through the const device: looking at the frame must not count
        // as drawing into it.
        if (!sink(device.Framebuffer(), device.GetWidth(), device.GetHeight(), i)) return i;
        AdvanceAnimation(document);
    }
    return frameCount;
}

}  // namespace zv
