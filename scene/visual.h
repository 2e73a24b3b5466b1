// CVisual: one mesh file placed in the scene. It owns its engine objects (mesh
// builder, texture, its own frame under the scene frame) and keeps every
// editable property: texture wrap, material, colour, position, scale and an
// orientation snapshot. CVisualObject (visual_object.h) adds motion and shadow.
//
// Units: scene units and radians. Operations return 1 for success and 0 for
// failure unless noted; the text of the last failure is in m_szError.
// Coordinates are relative to the reference frame passed in (every caller
// passes the scene frame). The object reaches engine, scene frame and light
// through the SceneContext it was made with, which must outlive it.
//
// File names hold at most 127 characters (kMaxFileName): longer names are
// refused with the operation's usual failure text, never cut. A name that is
// not found as given is looked up without regard to letter case, with "\\" read
// as a separator; the name kept is always the one given.
//
// Destruction releases the object's references but does not take the mesh or
// the frame out of the scene: owners call Unload first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/frame.h"
#include "engine/material.h"
#include "engine/mesh_builder.h"
#include "engine/rm_math.h"
#include "engine/texture.h"
#include "engine/wrap.h"
#include "scene/scene_context.h"

namespace zv {

inline constexpr std::size_t kMaxFileName = 127;

class CVisual {
  public:
    explicit CVisual(SceneContext& context);
    virtual ~CVisual();
    CVisual(const CVisual&) = delete;
    CVisual& operator=(const CVisual&) = delete;

    virtual int Load(const std::string& meshFile, const std::string& textureFile);
    virtual int Unload();

    // Replaces the texture of the whole mesh and wraps it. A file that cannot
    // be loaded changes nothing: the object keeps its texture and its name.
    int LoadTexture(const std::string& fileName);
    // The same with the program's own texture; the name becomes empty.
    int LoadTextureResource(std::uint16_t id);

    int SetPosition(const rm::Frame* reference, float x, float y, float z);
    int MoveBy(const rm::Frame* reference, float dx, float dy, float dz);
    int AddRotation(float ax, float ay, float az, float angle);
    int Rotate(float ax, float ay, float az, float angle);
    int SetRotation(float ax, float ay, float az, float anglePerTick);
    int ResetOrientation();
    int SaveOrientation();
    int RestoreOrientation();

    int SetColor(rm::D3DCOLOR color);
    int ApplyWrap();
    int ApplyMaterial();
    int ApplyTransparency();
    // The new m_fScale, or -1.0 without a mesh.
    float ScaleBy(float factor);
    float SetScale(float scale);
    void AutoFit();

    // m_szError, with m_strErrorDetail on a second line when there is one.
    std::string ErrorText() const;

    SceneContext& Context() const { return *m_context; }

    std::shared_ptr<rm::MeshBuilder> m_pMeshBuilder;
    std::shared_ptr<rm::Material> m_pMaterial;  // only inside Load and ApplyMaterial
    std::shared_ptr<rm::Texture> m_pTexture;
    std::shared_ptr<rm::Wrap> m_pWrap;  // only inside ApplyWrap
    std::shared_ptr<rm::Frame> m_pFrame;
    std::int32_t m_nWrapType = 0;  // 0 flat, 1 cylinder, 2 sphere, 3 chrome
    rm::Vector3 m_vWrapOrigin{0.0f, 0.0f, 0.0f};
    rm::Vector3 m_vWrapUp{0.0f, 1.0f, 0.0f};
    rm::Vector3 m_vWrapDir{0.0f, 0.0f, 1.0f};
    float m_fWrapOriginU = 0.5f, m_fWrapOriginV = 0.5f;
    // Stored with the object only; the wrap is scaled from the mesh's size.
    float m_fWrapScaleU = 1.0f, m_fWrapScaleV = 1.0f;
    std::int32_t m_bTransparent = 0;
    float m_fPower = 5.0f;
    float m_fSpecularB = 1.0f, m_fSpecularG = 1.0f, m_fSpecularR = 1.0f;
    float m_fEmissiveB = 0.0f, m_fEmissiveG = 0.0f, m_fEmissiveR = 0.0f;
    rm::Vector3 m_vPosition{0.0f, 0.0f, 0.0f};
    // Cumulative scale against the mesh's size as loaded.
    float m_fScale = 1.0f;
    std::string m_szMeshFile;     // at most kMaxFileName characters
    std::string m_szTextureFile;  // empty for no texture or the built-in one
    rm::Vector3 m_vOrientDir{0.0f, 0.0f, 1.0f}, m_vOrientUp{0.0f, 1.0f, 0.0f};
    std::int32_t m_bLoaded = 0;
    std::string m_szError = "Error occured";
    // For a mesh that failed to load: its name and the loader's reason
    // ("cube.x: file not found"); empty otherwise.
    std::string m_strErrorDetail;
    // The files the mesh and the texture were loaded from, absolute; they are
    // not stored (scene files keep the names), and tell where to copy a file
    // from when the scene is saved into a folder that lacks it.
    std::string m_strMeshPath, m_strTexturePath;
    rm::Box m_box{};  // as loaded, before any scaling
    float m_fWrapWidth = 0.0f, m_fWrapHeight = 0.0f;
    rm::D3DCOLOR m_color = 0;  // 0: the mesh keeps its own colours

  protected:
    // The scene file reader turns this off: a read object gets back exactly
    // the scale it was saved with, so a large mesh stored at scale 1.0 is not
    // fitted to 24 units (and then scaled once more) on the way in.
    bool m_bAutoFitOnLoad = true;

  private:
    SceneContext* m_context;
};

// 1 / extent, or 1 for a mesh that is flat along that axis, so that a wrap
// never gets an infinite scale.
float WrapScaleFor(float extent);

}  // namespace zv
