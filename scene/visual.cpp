#include "scene/visual.h"

#include <filesystem>
#include <optional>

#include "engine/file_lookup.h"
#include "scene/builtin_texture.h"

namespace zv {

namespace {

// The file to open for a stored name: as given when it exists, else a
// case-insensitive match with "\\" read as "/". Only regular files count, so a
// damaged scene cannot make the loader read a device or a pipe.
std::optional<std::string> ResolveMeshFile(const std::string& name) {
    return rm::FindFileForName(name);
}

// Textures not found here are left to the engine's search path.
std::string ResolveTextureFile(const std::string& name) {
    if (auto found = rm::FindFileForName(name)) return *found;
    return name;
}

// The file a name was found as, absolute, so that it can be found again
// wherever the current folder moves; empty when it cannot be told.
std::string AbsolutePath(const std::optional<std::string>& found) {
    if (!found) return {};
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(*found, ec);
    return ec ? std::string() : path.lexically_normal().string();
}

float Extent(const rm::Box& box, int axis) {
    switch (axis) {
        case 0:
            return box.max.x - box.min.x;
        case 1:
            return box.max.y - box.min.y;
        default:
            return box.max.z - box.min.z;
    }
}

}  // namespace

float WrapScaleFor(float extent) {
    return extent != 0.0f ? 1.0f / extent : 1.0f;
}

CVisual::CVisual(SceneContext& context) : m_context(&context) {}

CVisual::~CVisual() {
    m_pMeshBuilder.reset();
    m_pTexture.reset();
    m_pMaterial.reset();
    m_pWrap.reset();
    m_pFrame.reset();
}

int CVisual::Load(const std::string& meshFile, const std::string& textureFile) {
    if (m_pMeshBuilder) return 0;
    SceneContext& ctx = *m_context;
    if (!ctx.m_pD3DRM) return 0;
    // A failed earlier Load leaves its frame; making another would leave an
    // empty frame behind in the scene for every retry.
    if (!m_pFrame) {
        m_pFrame = ctx.m_pD3DRM->CreateFrame(ctx.m_pScene);
        if (!m_pFrame) return 0;
    }
    m_pMeshBuilder = ctx.m_pD3DRM->CreateMeshBuilder();
    if (!m_pMeshBuilder) return 0;
    std::optional<std::string> path;
    std::string why;
    bool outOfMemory = false;
    if (meshFile.size() > kMaxFileName) {
        why = "the name is longer than 127 characters";
    } else if (!(path = ResolveMeshFile(meshFile))) {
        why = "file not found";
    } else {
        std::string error;
        if (!ctx.m_pD3DRM->LoadMesh(*m_pMeshBuilder, *path, &error)) {
            // The engine names the file by the path it opened; ours is the name given.
            const std::string prefix = *path + ": ";
            why = error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
            if (why.empty()) why = "not a mesh the loader can read";
            // A mesh the scene has no memory left for says so, naming the file.
            outOfMemory = rm::IsNotEnoughMemoryText(error);
            if (outOfMemory) why = error;
        }
    }
    if (!why.empty()) {
        m_szError = outOfMemory ? why : "Unable to Load Mesh";
        m_strErrorDetail = outOfMemory ? why : meshFile + ": " + why;
        m_pMeshBuilder.reset();
        return 0;
    }
    m_strErrorDetail.clear();
    m_strMeshPath = AbsolutePath(path);

    m_box = m_pMeshBuilder->GetBox();
    m_fWrapWidth = (m_box.max.x - m_box.min.x) * m_fScale;
    m_fWrapHeight = (m_box.max.y - m_box.min.y) * m_fScale;
    if (m_bAutoFitOnLoad) AutoFit();
    m_pMeshBuilder->SetPerspective(true);

    m_szMeshFile = meshFile;
    // A name too long to keep is not recorded; LoadTexture refuses it below.
    m_szTextureFile = textureFile.size() <= kMaxFileName ? textureFile : std::string();
    // A texture kept from before an Unload does not belong to the new mesh.
    m_pTexture.reset();
    LoadTexture(textureFile);

    // The colours come from a new engine material; m_fPower keeps its value.
    m_pMaterial = ctx.m_pD3DRM->CreateMaterial(5.0f);
    if (m_pMaterial) {
        m_pMeshBuilder->SetMaterial(m_pMaterial);
        m_pMaterial->GetEmissive(m_fEmissiveR, m_fEmissiveG, m_fEmissiveB);
        m_pMaterial->GetSpecular(m_fSpecularR, m_fSpecularG, m_fSpecularB);
        m_pMaterial.reset();
    }

    m_pFrame->AddVisual(m_pMeshBuilder);
    m_bLoaded = 1;
    return 1;
}

int CVisual::Unload() {
    if (!m_pMeshBuilder) return 0;
    if (m_pFrame) m_pFrame->DeleteVisual(m_pMeshBuilder.get());
    m_pMeshBuilder.reset();
    return 1;
}

int CVisual::LoadTexture(const std::string& fileName) {
    if (!m_pMeshBuilder) return 0;
    // A texture that cannot be had leaves the object as it was: the texture it
    // shows stays its texture, so wrap and transparency still act on it, and
    // the name stays the one the scene file records.
    std::shared_ptr<rm::Texture> loaded;
    std::string why;
    if (!fileName.empty() && fileName.size() <= kMaxFileName && m_context->m_pD3DRM)
        loaded = m_context->m_pD3DRM->LoadTexture(ResolveTextureFile(fileName), &why);
    if (!loaded) {
        m_szError = rm::IsNotEnoughMemoryText(why) ? why : "Unable to Load Texture";
        return 0;
    }
    m_pTexture = std::move(loaded);
    m_pMeshBuilder->SetTexture(m_pTexture);
    // A wrap that cannot be built (its vectors as typed describe none) leaves
    // the new texture on the mesh and held, only its name unrecorded.
    if (!ApplyWrap()) {
        m_szError = "Unable to Load Texture";
        return 0;
    }
    m_szTextureFile = fileName;
    m_strTexturePath = AbsolutePath(rm::FindFileOnPath(fileName, m_context->m_pD3DRM->GetSearchPath()));
    return 1;
}

int CVisual::LoadTextureResource(std::uint16_t id) {
    if (!m_pMeshBuilder) return 0;
    m_pTexture.reset();
    const auto& bytes = m_context->m_builtinTexture;
    if (id != kBuiltinTextureId || bytes.empty() || !m_context->m_pD3DRM) return 0;
    m_pTexture = m_context->m_pD3DRM->LoadTextureFromMemory(bytes);
    if (!m_pTexture) return 0;
    m_pMeshBuilder->SetTexture(m_pTexture);
    if (!ApplyWrap()) return 0;
    m_szTextureFile.clear();
    m_strTexturePath.clear();
    return 1;
}

int CVisual::SetPosition(const rm::Frame* reference, float x, float y, float z) {
    if (!m_pFrame) return 0;
    m_vPosition = {x, y, z};
    return m_pFrame->SetPosition(reference, x, y, z) ? 1 : 0;
}

int CVisual::MoveBy(const rm::Frame* reference, float dx, float dy, float dz) {
    m_vPosition.x += dx;
    m_vPosition.y += dy;
    m_vPosition.z += dz;
    return SetPosition(reference, m_vPosition.x, m_vPosition.y, m_vPosition.z);
}

int CVisual::AddRotation(float ax, float ay, float az, float angle) {
    if (!m_pFrame) return 0;
    return m_pFrame->AddRotation(rm::CombineType::Before, ax, ay, az, angle) ? 1 : 0;
}

int CVisual::Rotate(float ax, float ay, float az, float angle) {
    if (!m_pFrame) return 0;
    if (!m_pFrame->AddRotation(rm::CombineType::After, ax, ay, az, angle)) return 0;
    m_vPosition = m_pFrame->GetPosition(m_context->m_pScene.get());
    return 1;
}

int CVisual::SetRotation(float ax, float ay, float az, float anglePerTick) {
    if (!m_pFrame) return 0;
    return m_pFrame->SetRotation(m_context->m_pScene.get(), ax, ay, az, anglePerTick) ? 1 : 0;
}

int CVisual::ResetOrientation() {
    if (!m_pFrame) return 0;
    return m_pFrame->SetOrientation(m_context->m_pScene.get(), {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}) ? 1
                                                                                                       : 0;
}

int CVisual::SaveOrientation() {
    if (!m_pFrame) return 0;
    m_pFrame->GetOrientation(m_context->m_pScene.get(), m_vOrientDir, m_vOrientUp);
    return 1;
}

int CVisual::RestoreOrientation() {
    if (!m_pFrame) return 0;
    return m_pFrame->SetOrientation(m_context->m_pScene.get(), m_vOrientDir, m_vOrientUp) ? 1 : 0;
}

int CVisual::SetColor(rm::D3DCOLOR color) {
    m_color = color;
    if (!m_pMeshBuilder) return 0;
    m_pMeshBuilder->SetColor(color);
    return 1;
}

int CVisual::ApplyWrap() {
    if (!m_pMeshBuilder || !m_pTexture || !m_context->m_pD3DRM) return 0;
    m_pWrap = m_context->m_pD3DRM->CreateWrap(
        static_cast<rm::WrapType>(m_nWrapType), m_pFrame, m_vWrapOrigin.x, m_vWrapOrigin.y, m_vWrapOrigin.z,
        m_vWrapDir.x, m_vWrapDir.y, m_vWrapDir.z, m_vWrapUp.x, m_vWrapUp.y, m_vWrapUp.z, m_fWrapOriginU,
        m_fWrapOriginV, WrapScaleFor(m_fWrapWidth), WrapScaleFor(m_fWrapHeight));
    if (!m_pWrap) return 0;
    bool applied = m_pWrap->Apply(*m_pMeshBuilder);
    m_pWrap.reset();
    if (!applied) return 0;
    ApplyTransparency();
    return 1;
}

int CVisual::ApplyMaterial() {
    if (!m_context->m_pD3DRM) return 0;
    m_pMaterial = m_context->m_pD3DRM->CreateMaterial(m_fPower);
    if (!m_pMaterial) return 0;
    m_pMaterial->SetEmissive(m_fEmissiveR, m_fEmissiveG, m_fEmissiveB);
    m_pMaterial->SetSpecular(m_fSpecularR, m_fSpecularG, m_fSpecularB);
    if (m_pMeshBuilder) m_pMeshBuilder->SetMaterial(m_pMaterial);
    m_pMaterial.reset();
    return 1;
}

int CVisual::ApplyTransparency() {
    if (m_pTexture) m_pTexture->SetDecalTransparency(m_bTransparent != 0);
    return 1;
}

float CVisual::ScaleBy(float factor) {
    if (!m_pMeshBuilder) return -1.0f;
    m_pMeshBuilder->Scale(factor, factor, factor);
    rm::Box box = m_pMeshBuilder->GetBox();
    m_fWrapWidth = box.max.x - box.min.x;
    m_fWrapHeight = box.max.y - box.min.y;
    // Measured along x, as the stored scales of every scene were; only a mesh
    // that is flat in x is measured along its largest extent, so that it still
    // gets a finite scale.
    int axis = 0;
    if (Extent(m_box, 0) == 0.0f)
        for (int a = 1; a < 3; ++a)
            if (Extent(m_box, a) > Extent(m_box, axis)) axis = a;
    float loaded = Extent(m_box, axis);
    if (loaded != 0.0f)
        m_fScale = Extent(box, axis) / loaded;
    else
        m_fScale *= factor;  // a single point: nothing to measure against
    return m_fScale;
}

std::string CVisual::ErrorText() const {
    return m_strErrorDetail.empty() ? m_szError : m_szError + "\n" + m_strErrorDetail;
}

float CVisual::SetScale(float scale) {
    if (!m_pMeshBuilder) return -1.0f;
    return ScaleBy(scale / m_fScale);
}

void CVisual::AutoFit() {
    if (!m_context->m_pScene || !m_pMeshBuilder || !m_pFrame) return;
    rm::Box box = m_pMeshBuilder->GetBox();
    float largest = Extent(box, 0);
    for (int a = 1; a < 3; ++a)
        if (Extent(box, a) > largest) largest = Extent(box, a);
    if (largest < 50.0f || m_fScale != 1.0f) return;
    float s = 24.0f / largest;
    m_fScale = s;
    m_pMeshBuilder->Scale(s, s, s);
    box = m_pMeshBuilder->GetBox();
    m_fWrapWidth = box.max.x - box.min.x;
    m_fWrapHeight = box.max.y - box.min.y;
}

}  // namespace zv
