// SceneDocument: the scene above its single objects. It owns the objects in
// insertion and file order, names the background image, the shadow plane, the
// scene rotation and the version of the file being read, and writes and reads
// the whole scene as a scene file (scene_format.h has the layout).
//
// The background colour and image are held by the scene frame, the camera
// orientation by the pivot frame; the shadow plane and the file version live
// in the SceneContext (the objects read them there) and the document's
// m_vShadowPoint, m_vShadowNormal and m_nFileVersion name those same values.
// The context must outlive the document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/archive.h"
#include "scene/scene_context.h"
#include "scene/scene_format.h"
#include "scene/visual_object.h"

namespace zv {

class SceneDocument {
  public:
    explicit SceneDocument(SceneContext& context);
    SceneDocument(const SceneDocument&) = delete;
    SceneDocument& operator=(const SceneDocument&) = delete;

    // Store: writes a version 4 scene file; a failed write shows in
    // ar.HasWriteError() and in the result of ar.Close().
    // Load: reads a scene of version 4, 3, 2 or the legacy form into this
    // document, which the caller has cleared (DeleteAllObjects). A file that
    // ends early throws ArchiveEndOfFile; the objects read until then stay and
    // m_nObjectCount matches them.
    void Serialize(Archive& ar);

    // Appends an object and counts it.
    CVisualObject& AddObject(std::unique_ptr<CVisualObject> object);
    // Unloads, destroys and removes every object, front first; count 0.
    void DeleteAllObjects();
    // As the editor's New: no objects, no background image, white background.
    // The shadow plane, rotation settings and camera keep their values.
    void Clear();

    SceneContext& Context() const { return *m_context; }

    std::vector<std::unique_ptr<CVisualObject>> m_objects;
    std::int32_t m_nObjectCount = 0;
    std::string m_strBackgroundImage;
    // The file the background image was shown from, absolute; not stored.
    std::string m_strBackgroundImagePath;
    rm::Vector3& m_vShadowPoint;   // the context's
    rm::Vector3& m_vShadowNormal;  // the context's
    std::int32_t m_bSceneRotation = 1;
    float m_fRotationSpeed = 0.02f;
    std::int32_t& m_nFileVersion;  // the context's
    // The version Serialize stores: the writer knows only the newest form.
    static constexpr std::int32_t m_nWriteVersion = kSceneWriteVersion;

    // Takes a header read from a file: the version, the background colour and
    // image, and what else the file's form has (shadow plane; rotation and
    // camera from version 3). Both the whole-file reader and the screensaver's
    // record stream come through here.
    void ApplyHeader(const SceneHeader& header);

  private:
    void Store(Archive& ar);
    void Read(Archive& ar);

    SceneContext* m_context;
};

// Loads a background image by its stored name and shows it on the scene
// frame; false (and nothing changed) when it cannot be loaded. loadedFrom,
// when given, receives the absolute path of the file shown.
bool ShowBackgroundImage(SceneContext& context, const std::string& name, std::string* loadedFrom = nullptr);

}  // namespace zv
