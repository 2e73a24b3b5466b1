/*
 * Carries a scene between an archive and the live engine frames, and keeps the object list and its
 * count in step. Saving gathers colour and camera from the frames into a header, then lets each
 * object write itself. Loading applies the header first, because objects look up the file version
 * and shadow plane in the shared context while they read themselves. Loading appends to the list,
 * so the caller empties it beforehand.
 */
#include "scene/scene_document.h"

#include <algorithm>
#include <filesystem>

#include "engine/file_lookup.h"
#include "scene/scene_format.h"

namespace zv {

// The three references bind to the context's fields, so assigning through them changes what every
// object of the scene sees.
SceneDocument::SceneDocument(SceneContext& context)
    : m_vShadowPoint(context.m_vShadowPoint),
      m_vShadowNormal(context.m_vShadowNormal),
      m_nFileVersion(context.m_nFileVersion),
      m_context(&context) {}

CVisualObject& SceneDocument::AddObject(std::unique_ptr<CVisualObject> object) {
    m_objects.push_back(std::move(object));
    m_nObjectCount = static_cast<std::int32_t>(m_objects.size());
    return *m_objects.back();
}

void SceneDocument::DeleteAllObjects() {
    while (!m_objects.empty()) {
        // Unload runs while the object is still in the list; the count stays stale until the loop
        // ends.
        m_objects.front()->Unload();
        m_objects.erase(m_objects.begin());
    }
    m_nObjectCount = 0;
}

void SceneDocument::Clear() {
    DeleteAllObjects();
    if (m_context->m_pScene) {
        m_context->m_pScene->SetSceneBackgroundImage(nullptr);
        m_context->m_pScene->SetSceneBackground(rm::CreateColorRGB(1.0f, 1.0f, 1.0f));
    }
    m_strBackgroundImage.clear();
    m_strBackgroundImagePath.clear();
}

bool ShowBackgroundImage(SceneContext& context, const std::string& name, std::string* loadedFrom) {
    if (name.empty() || !context.m_pD3DRM || !context.m_pScene) return false;
    auto found = rm::FindFileForName(name);
    auto texture = context.m_pD3DRM->LoadTexture(found ? *found : name);
    if (!texture) return false;
    context.m_pScene->SetSceneBackgroundImage(texture);
    // Touched only after the image is shown. It ends up empty if the search path yields no file or
    // no absolute path can be formed.
    if (loadedFrom) {
        loadedFrom->clear();
        std::error_code ec;
        if (auto file = rm::FindFileOnPath(name, context.m_pD3DRM->GetSearchPath())) {
            const std::filesystem::path path = std::filesystem::absolute(*file, ec);
            if (!ec) *loadedFrom = path.lexically_normal().string();
        }
    }
    return true;
}

void SceneDocument::Serialize(Archive& ar) {
    if (ar.IsStoring())
        Store(ar);
    else
        Read(ar);
}

void SceneDocument::Store(Archive& ar) {
    SceneContext& ctx = *m_context;
    SceneHeader h;
    h.background = ctx.m_pScene ? ctx.m_pScene->GetSceneBackground() : 0xFFFFFFFF;
    h.shadowPoint = m_vShadowPoint;
    h.shadowNormal = m_vShadowNormal;
    h.sceneRotation = m_bSceneRotation;
    h.rotationSpeed = m_fRotationSpeed;
    // Taken relative to the scene root, the same reference ApplyHeader uses to set it back.
    if (ctx.m_pPivot) ctx.m_pPivot->GetOrientation(ctx.m_pScene.get(), h.cameraDir, h.cameraUp);
    h.backgroundImage = m_strBackgroundImage;
    // The count must name records that follow; a count that ran ahead of the
    // list would otherwise write past its end.
    std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(m_nObjectCount, 0)), m_objects.size());
    // With m_nObjectCount 5 and 3 objects this is 3; a count of -1 gives 0.
    h.objectCount = static_cast<std::int32_t>(count);
    WriteSceneHeader(ar, h);
    for (std::size_t i = 0; i < count; ++i) m_objects[i]->Serialize(ar);
}

void SceneDocument::ApplyHeader(const SceneHeader& h) {
    SceneContext& ctx = *m_context;
    rm::Frame* scene = ctx.m_pScene.get();
    m_nFileVersion = h.version;
    if (scene) scene->SetSceneBackground(h.background);
    // A legacy header leaves the context's shadow plane as it was.
    if (h.version != kLegacySceneVersion) {
        m_vShadowPoint = h.shadowPoint;
        m_vShadowNormal = h.shadowNormal;
    }
    if (SceneVersionHasCamera(h.version)) {
        m_bSceneRotation = h.sceneRotation;
        m_fRotationSpeed = h.rotationSpeed;
        if (ctx.m_pPivot) ctx.m_pPivot->SetOrientation(scene, h.cameraDir, h.cameraUp);
    }
    // The name is kept even if the image fails to load, so the next save still writes it.
    m_strBackgroundImage = h.backgroundImage;
    m_strBackgroundImagePath.clear();
    ShowBackgroundImage(ctx, m_strBackgroundImage, &m_strBackgroundImagePath);
}

void SceneDocument::Read(Archive& ar) {
    SceneContext& ctx = *m_context;
    const SceneHeader header = ReadSceneHeader(ar);
    ApplyHeader(header);
    m_nObjectCount = header.objectCount;
    // Whatever ends the loop, the count follows the list: a truncated file
    // keeps the objects read so far and the next save writes just those.
    struct CountGuard {
        SceneDocument& doc;
        ~CountGuard() { doc.m_nObjectCount = static_cast<std::int32_t>(doc.m_objects.size()); }
    } guard{*this};
    // The limit is reread on each pass, so objects are pushed directly: AddObject would reset it
    // to the list size, ending a 4-record load after the first object.
    for (std::int32_t i = 0; i < m_nObjectCount; ++i) {
        auto object = std::make_unique<CVisualObject>(ctx);
        object->Serialize(ar);
        // An object that did not load is dropped but its record still counts as read: 4 records
        // with one failure leave 3 objects.
        if (object->m_bLoaded) m_objects.push_back(std::move(object));
    }
}

}  // namespace zv
