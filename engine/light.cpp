/*
 * Takes a light's world direction and position from the frame's world matrix on each call, with
 * fixed fallbacks once the weak frame link is empty.
 */
#include "engine/light.h"

#include "engine/frame.h"

namespace rm {

Vector3 Light::GetWorldDirection() const {
    const std::shared_ptr<Frame> frame = m_frame.lock();
    if (!frame) return {0.0f, 0.0f, 1.0f};
    const Vector3 d = Normalize(frame->GetWorldTransform().Row(2));
    // A z row scaled down to nothing has no direction, so +z stands in.
    return d == Vector3{} ? Vector3{0.0f, 0.0f, 1.0f} : d;
}

Vector3 Light::GetWorldPosition() const {
    const std::shared_ptr<Frame> frame = m_frame.lock();
    return frame ? frame->GetWorldTransform().Translation() : Vector3{};
}

}  // namespace rm
