// What the object commands need of the view that holds them: the scene
// document, the selected object, the camera zoom, the modified flag and a
// parent for dialogs. The scene view implements it; the object commands never
// see the view itself.
#pragma once

class QWidget;

namespace zv {

class CVisualObject;
class SceneDocument;

class ObjectCommandHost {
  public:
    virtual ~ObjectCommandHost() = default;
    virtual SceneDocument& ObjectDocument() = 0;
    // The selected object when it is one of the document's objects, else null.
    virtual CVisualObject* SelectedObject() = 0;
    // The camera's z in scene units.
    virtual float CameraZoom() const = 0;
    // The scene has changes to save.
    virtual void MarkModified() = 0;
    virtual QWidget* DialogParent() = 0;
};

}  // namespace zv
