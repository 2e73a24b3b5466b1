// Viewport::Clear and Viewport::Render: the scene background, then the
// geometry stage on the worker pool (one batch per visual, meshes before
// shadows so that every shadow lands on what is already drawn) and the tiled
// rasterizer.
#include <algorithm>

#include "scene/engine/device.h"
#include "scene/engine/frame.h"
#include "scene/engine/mesh_builder.h"
#include "scene/engine/raster/geometry.h"
#include "scene/engine/raster/rasterizer.h"
#include "scene/engine/shadow.h"
#include "scene/engine/texture.h"
#include "scene/engine/traversal.h"
#include "scene/engine/viewport.h"
#include "scene/engine/visual.h"

namespace rm {
namespace {

// The device's buffers are taken as they are (Viewport is the device's friend):
// its public accessors would finish a deferred clear first.
RasterTarget TargetOf(std::uint32_t* color, float* depth, const Device& device, const Viewport& viewport) {
    RasterTarget t;
    t.color = color;
    t.depth = depth;
    t.width = device.GetWidth();
    t.height = device.GetHeight();
    t.scissor = {viewport.GetX(), viewport.GetY(), viewport.GetX() + viewport.GetWidth(),
                 viewport.GetY() + viewport.GetHeight()};
    t.bilinear = device.GetTextureFilter() == TextureFilter::Bilinear;
    return t;
}

}  // namespace

bool Viewport::Clear() {
    if (!m_device || !m_camera) return false;
    Device& device = *m_device;
    const Frame& root = m_camera->GetRoot();
    std::shared_ptr<const Texture> image = root.GetSceneBackgroundImage();
    if (image && (image->GetWidth() <= 0 || image->GetHeight() <= 0)) image = nullptr;
    // Usually a render of this viewport follows: it clears each tile just
    // before drawing into it, while the tile is in the cache. Anything else
    // that looks at the buffers first finishes the clear (Device::FinishClear).
    const RasterTarget target = TargetOf(device.m_color.data(), device.m_depth.data(), device, *this);
    device.GetRasterizer().DeferClear(target, root.GetSceneBackground() | 0xFF000000u, std::move(image));
    return true;
}

bool Viewport::Render(Frame& scene) {
    if (!m_device || !m_camera) return false;
    Device& device = *m_device;
    Rasterizer& raster = device.GetRasterizer();
    RenderScratch& s = raster.Scratch();

    CollectVisuals(scene, s.visuals);
    CollectLights(scene.GetRoot(), s.lights);
    s.context.Prepare(*this, device.GetQuality(), s.lights);

    s.jobs.clear();
    for (int pass = 0; pass < 2; ++pass) {
        const Visual::Kind kind = pass == 0 ? Visual::Kind::MeshBuilder : Visual::Kind::Shadow;
        for (std::size_t i = 0; i < s.visuals.size(); ++i)
            if (s.visuals[i].visual && s.visuals[i].visual->GetKind() == kind)
                s.jobs.push_back(static_cast<std::uint32_t>(i));
    }

    raster.Begin(TargetOf(device.m_color.data(), device.m_depth.data(), device, *this));
    raster.PrepareBatches(s.jobs.size());
    if (s.jobScratch.size() < s.jobs.size()) s.jobScratch.resize(s.jobs.size());
    raster.Pool().Run(static_cast<int>(s.jobs.size()), [&](int job, int) {
        const VisualInstance& inst = s.visuals[s.jobs[static_cast<std::size_t>(job)]];
        GeometryScratch& scratch = s.jobScratch[static_cast<std::size_t>(job)];
        RasterBatch& batch = raster.Batch(static_cast<std::size_t>(job));
        if (inst.visual->GetKind() == Visual::Kind::MeshBuilder)
            EmitMesh(s.context, static_cast<const MeshBuilder&>(*inst.visual), inst.world, scratch, batch);
        else
            EmitShadow(s.context, static_cast<const Shadow&>(*inst.visual), inst.world, scratch, batch);
        batch.Close();  // bin it here, while it is in this worker's cache
    });
    raster.Execute();
    return true;
}

}  // namespace rm
