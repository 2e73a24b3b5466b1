// The capture loop of an animated GIF, one implementation for the editor's
// Create Gif and for zvtool gif, so that both make the same file of the same
// scene and size.
//
// One capture step: the device's current frame goes to the caller's sink (the
// first frame is the view as it was when the capture started), then one
// animation step: every object's motion behaviour and the scene rotation
// (MotionStep), then one engine tick, which moves the scene, renders every
// viewport and presents every device. After the last frame one more step is
// taken, so the scene is left one step further than the last frame shows.
//
// The sink sees the device's framebuffer (0xAARRGGBB, top row first) while the
// step runs; it copies what it keeps. It answers false to stop the capture
// (the user cancelled, or the frame could not be kept); no further step is
// taken then.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/device.h"
#include "scene/scene_document.h"

namespace zv {

// The frames of one capture together hold at most this many pixels; the
// encoder keeps every frame in memory until it writes the file.
inline constexpr long long kMaxCapturedPixels = 256LL * 1024 * 1024;

using CaptureSink = std::function<bool(const std::uint32_t* framebuffer, int width, int height, int index)>;

// One animation step without a capture: MotionStep, then the engine's Tick.
void AdvanceAnimation(SceneDocument& document);

// Runs frameCount capture steps on the scene drawn into device. Returns the
// number of frames the sink took: frameCount, or fewer when it stopped the run.
int CaptureAnimation(SceneDocument& document, const rm::Device& device, int frameCount,
                     const CaptureSink& sink);

}  // namespace zv
