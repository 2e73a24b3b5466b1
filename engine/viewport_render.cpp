// Viewport::Clear and Viewport::Render: the scene background, then the
// geometry stage on the worker pool (vertices, then faces into ordered
// batches, meshes before shadows so that every shadow lands on what is already
// drawn) and the tiled rasterizer.
#include <algorithm>

#include "engine/device.h"
#include "engine/frame.h"
#include "engine/mesh_builder.h"
#include "engine/raster/geometry.h"
#include "engine/raster/rasterizer.h"
#include "engine/shadow.h"
#include "engine/texture.h"
#include "engine/traversal.h"
#include "engine/viewport.h"
#include "engine/visual.h"

namespace rm {
namespace {

// Vertices and faces per range of the geometry stage (see Render).
constexpr std::uint32_t kLeastVerticesPerJob = 256, kMostVerticesPerJob = 2048;
constexpr std::uint32_t kLeastFacesPerJob = 64, kMostFacesPerJob = 1024;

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
    const RasterTarget target = TargetOf(device.m_color, device.m_depth.data(), device, *this);
    device.FinishClear();  // one still pending is done now, over the last frame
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
    if (s.scratch.size() < s.visuals.size()) s.scratch.resize(s.visuals.size());

    // Meshes are cut into ranges of vertices and of faces so that one mesh
    // keeps every worker busy too: several ranges per thread (at least 16 in
    // all, so that a thread the system holds up is made up for by the others),
    // none so small that handing it out costs more than it saves. The face
    // ranges keep their order as batches, and the tiles draw the batches in
    // order: the pixels stay the same wherever the cuts fall, for any number of
    // threads.
    const auto threads = static_cast<std::uint32_t>(raster.GetThreadCount());
    const std::uint32_t pieces = threads > 1 ? std::max(16u, 4 * threads) : 1;
    const auto rangeSize = [&](std::uint32_t n, std::uint32_t least, std::uint32_t most) {
        const std::uint32_t size = (n + pieces - 1) / pieces;
        return std::clamp((size + 63) / 64 * 64, least, most);
    };
    s.vertexJobs.clear();
    s.faceJobs.clear();
    for (std::size_t i = 0; i < s.visuals.size(); ++i) {
        const Visual* visual = s.visuals[i].visual;
        if (!visual) continue;
        const auto index = static_cast<std::uint32_t>(i);
        if (visual->GetKind() == Visual::Kind::MeshBuilder) {
            const auto& mesh = static_cast<const MeshBuilder&>(*visual);
            PlanMesh(s.context, mesh, s.visuals[i].world, s.scratch[i]);
            const auto nv = static_cast<std::uint32_t>(mesh.GetVertexCount());
            const std::uint32_t vertices = rangeSize(nv, kLeastVerticesPerJob, kMostVerticesPerJob);
            for (std::uint32_t b = 0; b < nv; b += vertices)
                s.vertexJobs.push_back({index, b, std::min(nv, b + vertices)});
            const auto nf = static_cast<std::uint32_t>(mesh.GetFaceCount());
            const std::uint32_t faces = rangeSize(nf, kLeastFacesPerJob, kMostFacesPerJob);
            for (std::uint32_t b = 0; b < nf; b += faces)
                s.faceJobs.push_back({index, b, std::min(nf, b + faces)});
        } else {
            s.vertexJobs.push_back({index, 0, 0});  // the whole shadow at once
        }
    }
    // Shadows go after every mesh, so that each lands on what is already drawn.
    for (std::size_t i = 0; i < s.visuals.size(); ++i) {
        const Visual* visual = s.visuals[i].visual;
        if (!visual || visual->GetKind() != Visual::Kind::Shadow) continue;
        const MeshBuilder* caster = static_cast<const Shadow&>(*visual).GetCaster().get();
        const auto nf = caster ? static_cast<std::uint32_t>(caster->GetFaceCount()) : 0u;
        const std::uint32_t faces = rangeSize(nf, kLeastFacesPerJob, kMostFacesPerJob);
        for (std::uint32_t b = 0; b < nf; b += faces)
            s.faceJobs.push_back({static_cast<std::uint32_t>(i), b, std::min(nf, b + faces)});
    }

    // With several threads the first one draws the batches it fills for as
    // long as it is the first in line (see Rasterizer::TakeDirect), while the
    // others keep theirs for the tile pass. Its share of the face ranges is
    // cut finer, so that the last batch it draws ends close to the others'
    // work instead of holding them up at the end of the pass.
    s.faceCosts.clear();
    if (threads > 1 && s.faceJobs.size() > 1 && raster.DrawsFirstBatchesDirectly()) {
        constexpr std::uint32_t kCuts = 4;
        const std::size_t first = (s.faceJobs.size() + threads - 1) / threads;
        s.splitJobs.clear();
        for (std::size_t j = 0; j < s.faceJobs.size(); ++j) {
            const RenderScratch::Job& job = s.faceJobs[j];
            if (j >= first) {
                s.splitJobs.push_back(job);
                s.faceCosts.push_back(kCuts);
                continue;
            }
            for (std::uint32_t k = 0; k < kCuts; ++k) {
                const std::uint32_t b = job.begin + (job.end - job.begin) * k / kCuts;
                const std::uint32_t e = job.begin + (job.end - job.begin) * (k + 1) / kCuts;
                if (b == e) continue;
                s.splitJobs.push_back({job.visual, b, e});
                s.faceCosts.push_back(1);
            }
        }
        s.faceJobs.swap(s.splitJobs);
    }

    raster.Pool().Run(static_cast<int>(s.vertexJobs.size()), [&](int j, int) {
        const RenderScratch::Job& job = s.vertexJobs[static_cast<std::size_t>(j)];
        const VisualInstance& inst = s.visuals[job.visual];
        GeometryScratch& scratch = s.scratch[job.visual];
        if (inst.visual->GetKind() == Visual::Kind::MeshBuilder)
            ShadeVertices(s.context, scratch, job.begin, job.end);
        else
            PrepareShadow(s.context, static_cast<const Shadow&>(*inst.visual), inst.world, scratch);
    });

    device.WaitForPresent();  // the tiles are about to write
    raster.Begin(TargetOf(device.m_color, device.m_depth.data(), device, *this));
    raster.PrepareBatches(s.faceJobs.size());
    if (s.corners.size() < s.faceJobs.size()) s.corners.resize(s.faceJobs.size());
    raster.Pool().Run(
        static_cast<int>(s.faceJobs.size()),
        [&](int j, int) {
            const RenderScratch::Job& job = s.faceJobs[static_cast<std::size_t>(j)];
            const GeometryScratch& scratch = s.scratch[job.visual];
            RasterBatch& batch = raster.Batch(static_cast<std::size_t>(j));
            if (s.visuals[job.visual].visual->GetKind() == Visual::Kind::MeshBuilder)
                EmitMeshFaces(s.context, scratch, job.begin, job.end, batch,
                              s.corners[static_cast<std::size_t>(j)]);
            else
                EmitShadowFaces(s.context, scratch, job.begin, job.end, batch);
            batch.Close();  // bin it here, while it is in this worker's cache
        },
        0, s.faceCosts.empty() ? nullptr : s.faceCosts.data());
    raster.Execute();
    return true;
}

}  // namespace rm
