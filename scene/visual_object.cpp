#include "scene/visual_object.h"

namespace zv {

CVisualObject::CVisualObject(SceneContext& context) : CVisual(context) {}

CVisualObject::~CVisualObject() {
    m_pShadow.reset();
}

int CVisualObject::Load(const std::string& meshFile, const std::string& textureFile) {
    int result = CVisual::Load(meshFile, textureFile);
    if (result) SetShadow(m_bShadow);
    return result;
}

int CVisualObject::Unload() {
    int result = CVisual::Unload();
    if (result == 1 && m_pShadow) {
        if (m_pFrame) m_pFrame->DeleteVisual(m_pShadow.get());
        m_pShadow.reset();
    }
    return result;
}

int CVisualObject::SetShadow(std::int32_t on) {
    m_bShadow = on;
    // One shadow at most: a second would draw twice and never be taken out.
    if (m_pShadow) {
        if (m_pFrame) m_pFrame->DeleteVisual(m_pShadow.get());
        m_pShadow.reset();
    }
    if (!on) return 1;
    SceneContext& ctx = Context();
    if (!ctx.m_pD3DRM || !m_pFrame || !m_pMeshBuilder) return 0;
    const rm::Vector3& p = ctx.m_vShadowPoint;
    const rm::Vector3& n = ctx.m_vShadowNormal;
    m_pShadow =
        ctx.m_pD3DRM->CreateShadow(m_pMeshBuilder, ctx.m_pLightDirectional, p.x, p.y, p.z, n.x, n.y, n.z);
    if (!m_pShadow) return 0;
    m_pFrame->AddVisual(m_pShadow);
    return 1;
}

int CVisualObject::RefreshShadow() {
    if (!m_bShadow) return 1;
    // The flag keeps the value it was read with; only the shadow is new.
    return SetShadow(m_bShadow);
}

SceneRecord CVisualObject::MakeRecord() const {
    SceneRecord r;
    r.position = m_vPosition;
    r.meshFile = m_szMeshFile;
    r.textureFile = m_szTextureFile;
    if (m_pFrame) m_pFrame->GetOrientation(Context().m_pScene.get(), r.orientDir, r.orientUp);
    r.color = m_color;
    r.scale = m_fScale;
    r.power = m_fPower;
    r.specularB = m_fSpecularB;
    r.specularG = m_fSpecularG;
    r.specularR = m_fSpecularR;
    r.emissiveB = m_fEmissiveB;
    r.emissiveG = m_fEmissiveG;
    r.emissiveR = m_fEmissiveR;
    r.wrapOrigin = m_vWrapOrigin;
    r.wrapUp = m_vWrapUp;
    r.wrapDir = m_vWrapDir;
    r.wrapOriginU = m_fWrapOriginU;
    r.wrapOriginV = m_fWrapOriginV;
    r.wrapScaleU = m_fWrapScaleU;
    r.wrapScaleV = m_fWrapScaleV;
    r.transparent = m_bTransparent;
    r.shadow = m_bShadow;
    r.motion = m_nMotion;
    r.velocity = m_fVelocity;
    return r;
}

void CVisualObject::Serialize(Archive& ar) {
    if (ar.IsStoring())
        WriteSceneRecord(ar, MakeRecord());
    else
        ReadRecord(ar);
}

void CVisualObject::TakeRecordMaterial(const SceneRecord& r) {
    m_fPower = r.power;
    m_fSpecularB = r.specularB;
    m_fSpecularG = r.specularG;
    m_fSpecularR = r.specularR;
    m_fEmissiveB = r.emissiveB;
    m_fEmissiveG = r.emissiveG;
    m_fEmissiveR = r.emissiveR;
}

void CVisualObject::TakeRecordFields(const SceneRecord& r) {
    m_vPosition = r.position;
    m_color = r.color;
    m_fScale = r.scale;
    TakeRecordMaterial(r);
    m_vWrapOrigin = r.wrapOrigin;
    m_vWrapUp = r.wrapUp;
    m_vWrapDir = r.wrapDir;
    m_fWrapOriginU = r.wrapOriginU;
    m_fWrapOriginV = r.wrapOriginV;
    m_fWrapScaleU = r.wrapScaleU;
    m_fWrapScaleV = r.wrapScaleV;
    m_bTransparent = r.transparent;
    m_bShadow = r.shadow;
    m_nMotion = r.motion;
    m_fVelocity = r.velocity;
}

void CVisualObject::ReadRecord(Archive& ar) {
    SceneContext& ctx = Context();
    SceneRecord r = ReadSceneRecord(ar, ctx.m_nFileVersion);
    TakeRecordFields(r);

    // The mesh stays at its loaded size here and takes the stored scale below.
    m_bAutoFitOnLoad = false;
    int loaded = Load(r.meshFile, r.textureFile);
    m_bAutoFitOnLoad = true;
    if (!loaded) {
        ctx.ShowMessage(ErrorText());
        // The caller drops this object; the frame its load made goes with it,
        // so that a damaged file cannot fill the scene with empty frames.
        if (m_pFrame && m_pFrame->GetParent()) m_pFrame->GetParent()->DeleteChild(m_pFrame.get());
        return;
    }
    rm::Frame* scene = ctx.m_pScene.get();
    SetPosition(scene, r.position.x, r.position.y, r.position.z);
    m_pFrame->SetOrientation(scene, r.orientDir, r.orientUp);
    if (m_color != 0) m_pMeshBuilder->SetColor(m_color);
    m_pMeshBuilder->Scale(m_fScale, m_fScale, m_fScale);
    // Load filled the material colours from a new engine material; the record's win.
    TakeRecordMaterial(r);
    ApplyMaterial();
    ApplyWrap();
}

}  // namespace zv
