// SceneHistory: undo and redo of the scene view's changes.
//
// Every change to the scene is one step on a QUndoStack: a command handler
// that leaves the scene different from how it found it, and a drag of an
// object from the press to the release. A step holds the scene as it was
// before and after: the header and each object's record in the scene file's
// own bytes (so that a saved file comes back byte for byte), plus what the
// file does not hold but the user sees (the frame's exact transform, the wrap
// type, which texture and material the mesh shows, the mesh's own colours).
// The commands themselves need no code of their own for this.
//
// Undo and redo put a state back onto the objects that are there, field by
// field; an object that the state names but the scene no longer has (undoing a
// Delete, redoing an Insert) is rebuilt around its mesh, which the step keeps
// alive, so no file is read again. The camera (its turn and zoom) belongs to
// the view, not to the scene: it is neither compared nor put back.
//
// The modified flag follows the stack: a save marks the stack clean, and
// undoing or redoing back to that point clears the flag. New and Open empty
// the stack. The stack holds at most kUndoLimit steps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QUndoStack>

#include "engine/frame.h"
#include "engine/material.h"
#include "engine/mesh_builder.h"
#include "engine/texture.h"
#include "scene/scene_format.h"

namespace zv {

class CZenVuWnd;
class CVisualObject;

// The colours a mesh had before a colour was laid over it.
struct MeshColours {
    std::vector<rm::D3DCOLOR> faces, vertices;
};

struct ObjectState {
    std::shared_ptr<rm::Frame> frame;  // tells the object apart; kept alive by the state
    std::vector<std::uint8_t> recordBytes;
    SceneRecord record;
    rm::Matrix4 transform;
    std::int32_t wrapType = 0;
    std::shared_ptr<rm::MeshBuilder> mesh;
    std::shared_ptr<rm::Texture> texture;      // the object's own
    std::shared_ptr<rm::Texture> meshTexture;  // the one its faces show
    std::shared_ptr<rm::Material> meshMaterial;
    rm::Box box{};
    float wrapWidth = 0.0f, wrapHeight = 0.0f;
    std::shared_ptr<const MeshColours> colours;  // while the object has no colour of its own
};

struct SceneState {
    std::vector<std::uint8_t> headerBytes;  // the camera's turn left at its initial value
    SceneHeader header;
    std::shared_ptr<rm::Texture> backgroundImage;
    std::vector<ObjectState> objects;
    std::shared_ptr<rm::Frame> selected;  // the selected object's frame, or none

    // The same scene (the selection does not count).
    bool SameScene(const SceneState& other) const;
};

class SceneHistory {
  public:
    static constexpr int kUndoLimit = 100;

    explicit SceneHistory(CZenVuWnd& view);
    ~SceneHistory();
    SceneHistory(const SceneHistory&) = delete;
    SceneHistory& operator=(const SceneHistory&) = delete;

    // Runs a change as one step named name ("Undo <name>"), kept when it
    // changed the scene. Nested runs belong to the outer one.
    void Record(const std::string& name, const std::function<void()>& change);
    // Runs the handler of command id, recorded under the command's name unless
    // the command is no scene change (animation, the GIF workflow, undo itself).
    void RunCommand(int id, const std::function<void()>& run);

    // A drag of the selected object: the state at the press, and the state once
    // the tick has applied the last movement after the release.
    void BeginDrag(const std::string& name);
    void EndDrag();
    // Ends a released drag's step; the view calls it after each engine step,
    // and every command and undo calls it first.
    void CommitPendingDrag();

    bool CanUndo() const;
    bool CanRedo() const;
    // "Move" for a step named Move; empty when there is none.
    std::string UndoName() const;
    std::string RedoName() const;
    void Undo();
    void Redo();

    // The scene was replaced (New, Open): no step is left.
    void Clear();
    // The scene was saved: this is the clean state.
    void MarkClean();
    bool IsClean() const { return m_stack.isClean(); }
    int Count() const { return m_stack.count(); }

    SceneState Capture();
    // As Capture, but while animating with every object turned back as Stop
    // will leave it: a change made during the animation is then undone onto
    // the scene as it stands once stopped, not onto a turn of the moment.
    SceneState CaptureSettled();
    void Apply(const SceneState& state);

    // The name of a command's step.
    static std::string CommandName(int id);

  private:
    class Step;
    void Push(const std::string& name, SceneState before, SceneState after);
    void FollowStack();
    std::unique_ptr<CVisualObject> Rebuild(const ObjectState& state);
    void Remove(std::unique_ptr<CVisualObject> object);

    CZenVuWnd* m_view;
    QUndoStack m_stack;
    int m_depth = 0;
    bool m_applying = false;
    int m_generation = 0;  // counts Clear
    bool m_dragging = false, m_dragReleased = false;
    std::string m_dragName;
    SceneState m_dragBefore;
    // The last state seen of every object, by frame: what a rebuilt object's
    // mesh looked like when it left the scene.
    std::map<const rm::Frame*, ObjectState> m_lastSeen;
};

}  // namespace zv
