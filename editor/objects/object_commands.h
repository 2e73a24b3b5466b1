// CObjectCommands: the commands that change one visual object, the selected
// one, or the scene's shadow plane, and the two reports. Colour, texture
// select and remove, transparency, wrap, material, motion, shadow toggle,
// shadow plane, typed position, rotation and scale, orientation restore (one
// or all), Properties and Dependencies.
//
// Each command is one member function that runs the whole command: its dialog,
// the change to the object and the modified flag. Commands that need a
// selection do nothing without one (all but Shadow Plane and Dependencies).
// Every command that changes something marks the scene modified, also when
// the operation inside failed; a cancelled dialog marks nothing. The reports
// change nothing.
//
// The view owns one and routes the ids of Commands() to it.
#pragma once

#include <string>
#include <vector>

namespace zv {

class CVisualObject;
class ObjectCommandHost;
class SceneDocument;

class CObjectCommands {
  public:
    explicit CObjectCommands(ObjectCommandHost& host) : m_host(&host) {}

    void OnColor();
    void OnTextureSelect();
    void OnTextureRemove();
    void OnTransparent();
    void OnWrapSettings();
    void OnMaterial();
    void OnMotion();
    void OnToggleShadow();
    void OnShadowPlane();
    void OnManualPosition();
    void OnManualRotation();
    void OnManualScale();
    void OnRestoreOrientation();
    void OnRestoreAll();
    void OnProperties();
    void OnDependencies();

    // How the menu or toolbar state of a command follows the selection.
    enum class Update {
        None,            // always enabled
        NeedsSelection,  // enabled only with a selected object
        Transparency,    // checked as the selected object's texture transparency
    };
    struct Command {
        int id;
        void (CObjectCommands::*run)();
        Update update;
    };
    static const std::vector<Command>& Commands();

    ObjectCommandHost& Host() const { return *m_host; }

  private:
    ObjectCommandHost* m_host;
};

// The text Properties shows for an object (its orientation snapshot as it
// stands) and the camera's zoom.
std::string PropertiesText(const CVisualObject& object, float zoom);
// The text Dependencies shows: the background image and every object's mesh
// and texture file, in list order.
std::string DependenciesText(const SceneDocument& document);

}  // namespace zv
