// CVisualObject: the scene object, a CVisual plus its motion values and its
// shadow on the scene's shadow plane, and the unit a scene file stores.
//
// Serialize writes the object's record (storing archive) or reads one and
// rebuilds the object from it (loading archive; the record's form follows
// SceneContext::m_nFileVersion). A read object whose mesh cannot be loaded
// shows m_szError through the context's message sink and keeps m_bLoaded 0:
// the caller drops it. A record cut short throws ArchiveEndOfFile before
// anything is built.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/shadow.h"
#include "scene/archive.h"
#include "scene/scene_format.h"
#include "scene/visual.h"

namespace zv {

// Index of the entry in the motion combo box.
enum MotionType : std::int32_t {
    kMotionNone = 0,
    kMotionSpinX = 1,
    kMotionSpinY = 2,
    kMotionSpinZ = 3,
    kMotionCrazySpin = 4,
    kMotionDriftLeft = 5,
    kMotionDriftRight = 6,
    kMotionDriftUp = 7,
    kMotionDriftDown = 8,
};

class CVisualObject : public CVisual {
  public:
    explicit CVisualObject(SceneContext& context);
    ~CVisualObject() override;

    // Load of CVisual, then the shadow when m_bShadow is set.
    int Load(const std::string& meshFile, const std::string& textureFile) override;
    // Unload of CVisual, then the shadow out of the frame.
    int Unload() override;

    // Makes (replacing any present) or removes the shadow; stores m_bShadow.
    int SetShadow(std::int32_t on);
    // With m_bShadow set, a new shadow on the context's current plane.
    int RefreshShadow();

    void Serialize(Archive& ar);

    // The record as the writer stores it: the position as kept, the frame's
    // orientation relative to the scene frame, every other item from the fields.
    SceneRecord MakeRecord() const;
    // The other way: the record's values into the fields, except the file
    // names and the orientation (which the frame holds); the engine objects
    // are left as they are. TakeRecordMaterial takes the material values alone.
    void TakeRecordFields(const SceneRecord& record);
    void TakeRecordMaterial(const SceneRecord& record);

    float m_fDriftU = 0.5f, m_fDriftV = 0.5f;
    std::int32_t m_nMotion = kMotionNone;
    float m_fVelocity = 0.01f;
    std::shared_ptr<rm::Shadow> m_pShadow;
    std::int32_t m_bShadow = 1;

  private:
    void ReadRecord(Archive& ar);
};

}  // namespace zv
