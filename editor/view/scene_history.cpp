/*
 * Keeps the scene's undo and redo by capturing the whole state before and after a change and
 * pushing a step when the two differ. A command passes through RunCommand and Record; a drag is
 * opened by BeginDrag, marked over by EndDrag and turned into a step later by CommitPendingDrag.
 * Undo and redo run a step, which hands one of its states to Apply to be written back into the
 * live document. Objects are matched between states by their shared frame, and m_lastSeen keeps
 * the latest state of each frame so that a removed object can be rebuilt.
 */
#include "editor/view/scene_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "editor/commands/command_ids.h"
#include "editor/commands/string_table.h"
#include "editor/view/scene_view.h"
#include "scene/archive.h"
#include "scene/visual_object.h"

namespace zv {

namespace {

struct NamedCommand {
    int id;
    const char* name;
};
// The names the steps take ("Undo Color"); a command not listed here takes
// the short text of its prompt.
constexpr NamedCommand kCommandNames[] = {
    {cmd::kInsertObject, "Insert Object"},
    {cmd::kDeleteObject, "Delete"},
    {cmd::kBackgroundColor, "Background Color"},
    {cmd::kBackgroundImage, "Background Image"},
    {cmd::kRemoveBackgroundImage, "Remove Image"},
    {cmd::kSceneRotation, "Scene Rotation"},
    {cmd::kObjectColor, "Color"},
    {cmd::kTextureSelect, "Select Texture"},
    {cmd::kTextureRemove, "Remove Texture"},
    {cmd::kTextureTransparent, "Transparent"},
    {cmd::kWrapSettings, "Wrap Settings"},
    {cmd::kMaterial, "Material"},
    {cmd::kMotion, "Motion"},
    {cmd::kToggleShadow, "Toggle Shadow"},
    {cmd::kToolbarShadow, "Toggle Shadow"},
    {cmd::kShadowPlane, "Shadow Plane"},
    {cmd::kManualPosition, "Manual Position"},
    {cmd::kRestoreOrientation, "Restore Orientation"},
    {cmd::kManualRotation, "Manual Rotation"},
    {cmd::kRestoreAll, "Restore All"},
    {cmd::kManualScale, "Manual Scale"},
};

// Commands that change what the scene shows without being a change to the
// scene: animation (Stop puts the orientations back), the GIF workflow, the
// layouts, and undo and redo themselves.
constexpr int kNoSceneChange[] = {
    cmd::kAnimate,   cmd::kStopAnimating, cmd::kCreateGifLayout,  cmd::kCreateGifNow, cmd::kGifPreview,
    cmd::kGifCreate, cmd::kGifExit,       cmd::kGifSetSize,       cmd::kGifReset,     cmd::kToggleFullscreen,
    cmd::kEditUndo,  cmd::kEditRedo,      cmd::kRestoreFrontView, cmd::kResetZoom,    cmd::kFitAll,
};

// A command missing from the list counts as a change. That costs two captures, but leaves no step
// if the scene turns out the same.
bool IsSceneChange(int id) {
    return std::find(std::begin(kNoSceneChange), std::end(kNoSceneChange), id) == std::end(kNoSceneChange);
}

// Runs a writer against an archive in memory, so that records can be compared as bytes. The
// archive writes through a pointer to the vector, so it is closed and gone before the vector is
// returned.
template <typename Write>
std::vector<std::uint8_t> Bytes(Write write) {
    std::vector<std::uint8_t> bytes;
    {
        Archive ar(&bytes);
        write(ar);
        ar.Close();
    }
    return bytes;
}

// Compares bits, not values: 0.0 and -0.0 count as different, which at worst records a step too
// many.
bool SameMatrix(const rm::Matrix4& a, const rm::Matrix4& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameWrap(const SceneRecord& a, const SceneRecord& b) {
    return a.wrapOrigin == b.wrapOrigin && a.wrapUp == b.wrapUp && a.wrapDir == b.wrapDir &&
           a.wrapOriginU == b.wrapOriginU && a.wrapOriginV == b.wrapOriginV && a.wrapScaleU == b.wrapScaleU &&
           a.wrapScaleV == b.wrapScaleV;
}

// The first face speaks for the whole mesh, just as Apply sets a texture or material on the mesh
// as a whole. No mesh, or one without faces, gives null.
std::shared_ptr<rm::Texture> FaceTexture(const rm::MeshBuilder* mesh) {
    return mesh && !mesh->Faces().empty() ? mesh->Faces().front().texture : nullptr;
}
std::shared_ptr<rm::Material> FaceMaterial(const rm::MeshBuilder* mesh) {
    return mesh && !mesh->Faces().empty() ? mesh->Faces().front().material : nullptr;
}

std::shared_ptr<const MeshColours> CopyColours(const rm::MeshBuilder& mesh) {
    auto colours = std::make_shared<MeshColours>();
    colours->faces.reserve(mesh.Faces().size());
    for (const rm::MeshFace& face : mesh.Faces()) colours->faces.push_back(face.color);
    colours->vertices.reserve(mesh.Vertices().size());
    for (const rm::MeshVertex& vertex : mesh.Vertices()) colours->vertices.push_back(vertex.color);
    return colours;
}

// Colours go back by index, up to the shorter of the two lists, so a mesh with other counts is not
// overrun.
void PutColours(rm::MeshBuilder& mesh, const MeshColours& colours) {
    std::vector<rm::MeshFace>& faces = mesh.MutableFaces();
    for (std::size_t i = 0; i < faces.size() && i < colours.faces.size(); ++i)
        faces[i].color = colours.faces[i];
    std::vector<rm::MeshVertex>& vertices = mesh.MutableVertices();
    for (std::size_t i = 0; i < vertices.size() && i < colours.vertices.size(); ++i)
        vertices[i].color = colours.vertices[i];
}

// The object's fields as the state has them, without touching its mesh.
void TakeFields(CVisualObject& o, const ObjectState& s) {
    const SceneRecord& r = s.record;
    o.TakeRecordFields(r);
    o.m_szMeshFile = r.meshFile;
    o.m_szTextureFile = r.textureFile;
    o.m_nWrapType = s.wrapType;
    o.m_pTexture = s.texture;
    o.m_box = s.box;
    o.m_fWrapWidth = s.wrapWidth;
    o.m_fWrapHeight = s.wrapHeight;
}

}  // namespace

// Frames and meshes are compared by identity, and the order of the objects counts. Textures, face
// materials and the background image are compared just by being there or not: swapping one texture
// for another shows here through the record bytes, if at all. The selection is left out, so
// selecting an object makes no step by itself.
bool SceneState::SameScene(const SceneState& other) const {
    if (headerBytes != other.headerBytes || !backgroundImage != !other.backgroundImage ||
        objects.size() != other.objects.size())
        return false;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ObjectState& a = objects[i];
        const ObjectState& b = other.objects[i];
        if (a.frame != b.frame || a.mesh != b.mesh || a.recordBytes != b.recordBytes ||
            !SameMatrix(a.transform, b.transform) || a.wrapType != b.wrapType || !a.texture != !b.texture ||
            !a.meshMaterial != !b.meshMaterial)
            return false;
    }
    return true;
}

// ---- steps ----

class SceneHistory::Step : public QUndoCommand {
  public:
    // A step owns both whole states, so going either way is a single Apply. The plain pointer to
    // the history is enough, because the stack that owns the steps is a member of that history.
    Step(SceneHistory& history, const std::string& name, SceneState before, SceneState after)
        : QUndoCommand(QString::fromStdString(name)),
          m_history(&history),
          m_before(std::move(before)),
          m_after(std::move(after)) {}
    void undo() override { m_history->Apply(m_before); }
    void redo() override {
        // Pushing the step runs redo once: the change has happened already.
        if (m_pushed) m_history->Apply(m_after);
        m_pushed = true;
    }

  private:
    SceneHistory* m_history;
    SceneState m_before, m_after;
    bool m_pushed = false;
};

SceneHistory::SceneHistory(CZenVuWnd& view) : m_view(&view) {
    // Qt accepts a limit only while the stack is empty, so it is set before a step can be pushed.
    m_stack.setUndoLimit(kUndoLimit);
}

SceneHistory::~SceneHistory() = default;

// The fallbacks end in "Change", so a step has a name even when the command has no tooltip.
std::string SceneHistory::CommandName(int id) {
    for (const NamedCommand& entry : kCommandNames)
        if (entry.id == id) return entry.name;
    const std::string tooltip = CommandTooltip(id);
    return tooltip.empty() ? "Change" : tooltip;
}

// Only the outermost call makes a step. If a change calls Record again, m_depth is already 1 and
// the inner change just runs, its effect falling into the outer step. Changes set off while Apply
// is at work are not recorded either.
void SceneHistory::Record(const std::string& name, const std::function<void()>& change) {
    if (m_depth > 0 || m_applying) {
        change();
        return;
    }
    // A finished drag becomes a step of its own first; otherwise its movement would be in this
    // step's before state and could not be undone.
    CommitPendingDrag();
    SceneState before = CaptureSettled();
    // Clear raises the generation. If the change replaced the scene, the before state belongs to
    // the old one and is dropped below.
    const int generation = m_generation;
    ++m_depth;
    change();
    --m_depth;
    if (generation != m_generation) return;  // a new scene: nothing to take back
    SceneState after = CaptureSettled();
    if (!before.SameScene(after)) Push(name, std::move(before), std::move(after));
}

void SceneHistory::RunCommand(int id, const std::function<void()>& run) {
    if (!IsSceneChange(id)) {
        // Undo and Redo make this call themselves.
        if (id != cmd::kEditUndo && id != cmd::kEditRedo) CommitPendingDrag();
        run();
        return;
    }
    Record(CommandName(id), run);
}

// The before state must be taken here, ahead of the first movement. A drag that was begun but not
// released is replaced without a step.
void SceneHistory::BeginDrag(const std::string& name) {
    CommitPendingDrag();
    if (m_applying) return;
    m_dragging = true;
    m_dragReleased = false;
    m_dragName = name;
    m_dragBefore = Capture();
}

// Marks the drag as over and no more. The after state is captured at the next commit, so movement
// that goes on after the release still belongs to the drag's step.
void SceneHistory::EndDrag() {
    if (m_dragging) m_dragReleased = true;
}

void SceneHistory::CommitPendingDrag() {
    // A drag still under way is left alone; it has no after state yet.
    if (!m_dragging || !m_dragReleased) return;
    m_dragging = m_dragReleased = false;
    SceneState after = Capture();
    SceneState before = std::move(m_dragBefore);
    m_dragBefore = SceneState{};
    // A drag that ends where it began leaves no step.
    if (!before.SameScene(after)) Push(m_dragName, std::move(before), std::move(after));
}

// The stack takes ownership of the step and deletes any undone steps above it, so a new change
// ends the chance to redo them.
void SceneHistory::Push(const std::string& name, SceneState before, SceneState after) {
    m_stack.push(new Step(*this, name, std::move(before), std::move(after)));
}

// Answers no from BeginDrag until the drag is committed, even after the release. That is why Undo
// and Redo commit first and ask afterwards.
bool SceneHistory::CanUndo() const {
    return m_stack.canUndo() && !m_dragging;
}

bool SceneHistory::CanRedo() const {
    return m_stack.canRedo() && !m_dragging;
}

std::string SceneHistory::UndoName() const {
    return m_stack.undoText().toStdString();
}

std::string SceneHistory::RedoName() const {
    return m_stack.redoText().toStdString();
}

void SceneHistory::Undo() {
    CommitPendingDrag();
    if (!CanUndo()) return;
    m_stack.undo();
    FollowStack();
}

void SceneHistory::Redo() {
    // If the drag changed something, this pushes its step and nothing is left to redo.
    CommitPendingDrag();
    if (!CanRedo()) return;
    m_stack.redo();
    FollowStack();
}

// Undoing back to the point where MarkClean was called clears the modified flag; moving away from
// it in either direction sets it again.
void SceneHistory::FollowStack() {
    m_view->State().m_bModified = m_stack.isClean() ? 0 : 1;
}

// Drops the steps along with the remembered states, which would otherwise keep the old scene's
// frames and meshes alive. A Record in progress learns of it from the generation.
void SceneHistory::Clear() {
    m_stack.clear();
    m_lastSeen.clear();
    m_dragging = m_dragReleased = false;
    m_dragBefore = SceneState{};
    ++m_generation;
}

void SceneHistory::MarkClean() {
    // The drag has to lie below the clean mark. Committed afterwards, it would look like a change
    // made since.
    CommitPendingDrag();
    m_stack.setClean();
}

// ---- states ----

SceneState SceneHistory::CaptureSettled() {
    // A running animation keeps turning the frames, and those turns would show up as differences
    // between two captures. So each object is put back to its own orientation, the state is taken,
    // and the animated transforms are restored.
    if (!m_view->IsAnimating()) return Capture();
    std::vector<std::pair<std::shared_ptr<rm::Frame>, rm::Matrix4>> turned;
    for (const auto& object : m_view->Document().m_objects) {
        if (!object->m_pFrame) continue;
        turned.emplace_back(object->m_pFrame, object->m_pFrame->GetTransform());
        object->RestoreOrientation();
    }
    SceneState state = Capture();
    // Replace puts each matrix back as it was rather than multiplying it onto the restored one.
    for (const auto& [frame, transform] : turned) frame->AddTransform(rm::CombineType::Replace, transform);
    return state;
}

// Shares frames, meshes, textures and materials with the live scene by pointer; records,
// transforms and mesh colours are held as values. It is not a pure read: it also prunes and
// refreshes m_lastSeen.
SceneState SceneHistory::Capture() {
    SceneState s;
    SceneDocument& doc = m_view->Document();
    const RenderContext& c = m_view->Context();
    rm::Frame* scene = c.m_pScene.get();

    SceneHeader& h = s.header;
    h.background = scene ? scene->GetSceneBackground() : 0xFFFFFFFF;
    h.shadowPoint = doc.m_vShadowPoint;
    h.shadowNormal = doc.m_vShadowNormal;
    h.sceneRotation = doc.m_bSceneRotation;
    h.rotationSpeed = doc.m_fRotationSpeed;
    h.backgroundImage = doc.m_strBackgroundImage;
    h.objectCount = static_cast<std::int32_t>(doc.m_objects.size());
    s.headerBytes = Bytes([&h](Archive& ar) { WriteSceneHeader(ar, h); });
    if (scene) s.backgroundImage = scene->GetSceneBackgroundImage();

    // Seen entries nothing else holds on to any more are let go.
    for (auto it = m_lastSeen.begin(); it != m_lastSeen.end();)
        it = it->second.frame.use_count() == 1 ? m_lastSeen.erase(it) : std::next(it);

    s.objects.reserve(doc.m_objects.size());
    for (const auto& object : doc.m_objects) {
        const CVisualObject& o = *object;
        ObjectState os;
        os.frame = o.m_pFrame;
        os.record = o.MakeRecord();
        os.recordBytes = Bytes([&os](Archive& ar) { WriteSceneRecord(ar, os.record); });
        if (o.m_pFrame) os.transform = o.m_pFrame->GetTransform();
        os.wrapType = o.m_nWrapType;
        os.mesh = o.m_pMeshBuilder;
        os.texture = o.m_pTexture;
        os.meshTexture = FaceTexture(o.m_pMeshBuilder.get());
        os.meshMaterial = FaceMaterial(o.m_pMeshBuilder.get());
        os.box = o.m_box;
        os.wrapWidth = o.m_fWrapWidth;
        os.wrapHeight = o.m_fWrapHeight;
        if (o.m_color == 0 && o.m_pMeshBuilder) {
            // The mesh's own colours, copied once and shared by every later state.
            const auto seen = m_lastSeen.find(o.m_pFrame.get());
            // A remembered copy is good only for the mesh it came from; another mesh under the
            // same frame is copied afresh.
            if (seen != m_lastSeen.end() && seen->second.colours && seen->second.mesh == o.m_pMeshBuilder)
                os.colours = seen->second.colours;
            else
                os.colours = CopyColours(*o.m_pMeshBuilder);
        } else if (const auto seen = m_lastSeen.find(o.m_pFrame.get()); seen != m_lastSeen.end()) {
            // With a colour set, the mesh's own colours can no longer be read from it, so they are
            // carried along from the last state seen. Apply needs them when an undo takes the
            // colour back to 0.
            os.colours = seen->second.colours;
        }
        // Must come before os is moved into the list. The key is a raw address, but the entry
        // shares ownership of the frame, so the address cannot pass to another frame while the
        // entry exists.
        if (o.m_pFrame) m_lastSeen[o.m_pFrame.get()] = os;
        // The selection is kept as a frame, since a rebuilt object has a new address.
        if (&o == m_view->State().m_pSelected) s.selected = o.m_pFrame;
        s.objects.push_back(std::move(os));
    }
    return s;
}

// Makes a new object around the old frame and mesh. Apply brings it to the wanted state
// afterwards.
std::unique_ptr<CVisualObject> SceneHistory::Rebuild(const ObjectState& state) {
    const RenderContext& c = m_view->Context();
    const auto seen = m_lastSeen.find(state.frame.get());
    // The mesh is as it was when the object left: start from that state.
    const ObjectState& last = seen != m_lastSeen.end() ? seen->second : state;
    auto object = std::make_unique<CVisualObject>(m_view->Context());
    object->m_pFrame = state.frame;
    // This check and the one on the visuals keep a frame or mesh that is still attached from being
    // added twice.
    if (c.m_pScene && !state.frame->GetParent()) c.m_pScene->AddChild(state.frame);
    object->m_pMeshBuilder = state.mesh;
    const auto& visuals = state.frame->GetVisuals();
    if (state.mesh && std::find(visuals.begin(), visuals.end(), state.mesh) == visuals.end())
        state.frame->AddVisual(state.mesh);
    // The fields must say what the shared mesh carries now, because Apply works out its changes
    // from them. If the object left at scale 2 and the target has 1, the field reads 2 here and
    // Apply scales the mesh by 0.5.
    TakeFields(*object, last);
    object->m_bShadow = 0;  // made below, once the state is on
    object->m_bLoaded = 1;
    return object;
}

// Takes the object over and destroys it on return. Its frame and mesh live on as long as a state
// shares them.
void SceneHistory::Remove(std::unique_ptr<CVisualObject> object) {
    object->Unload();
    // The frame leaves the scene too; the states keep it for a redo.
    if (object->m_pFrame && object->m_pFrame->GetParent())
        object->m_pFrame->GetParent()->DeleteChild(object->m_pFrame.get());
}

// Works in two passes: the first puts the object list in the state's order, the second brings each
// object's fields and mesh to the target. In the second pass, differences are worked out before
// the fields they depend on are overwritten, so the order of the lines matters.
void SceneHistory::Apply(const SceneState& state) {
    m_applying = true;
    // Remember the objects as they are now, for those about to leave.
    (void)Capture();
    SceneDocument& doc = m_view->Document();
    RenderContext& c = m_view->Context();
    rm::Frame* scene = c.m_pScene.get();
    EditorState& editor = m_view->State();
    const SceneHeader& h = state.header;

    // Compared before the plane is overwritten; shadows that stay on are remade below if it moved.
    const bool planeChanged =
        !(doc.m_vShadowPoint == h.shadowPoint) || !(doc.m_vShadowNormal == h.shadowNormal);
    doc.m_vShadowPoint = h.shadowPoint;
    doc.m_vShadowNormal = h.shadowNormal;
    doc.m_bSceneRotation = h.sceneRotation;
    doc.m_fRotationSpeed = h.rotationSpeed;
    doc.m_strBackgroundImage = h.backgroundImage;
    if (scene) {
        scene->SetSceneBackground(h.background);
        if (scene->GetSceneBackgroundImage() != state.backgroundImage)
            scene->SetSceneBackgroundImage(state.backgroundImage);
    }

    // The objects in the state's order: those still here are kept, the others
    // rebuilt; what the state does not name leaves.
    std::vector<std::unique_ptr<CVisualObject>> old = std::move(doc.m_objects);
    doc.m_objects.clear();
    std::vector<bool> rebuilt;
    for (const ObjectState& target : state.objects) {
        if (!target.frame) continue;
        auto it = std::find_if(old.begin(), old.end(), [&target](const std::unique_ptr<CVisualObject>& o) {
            return o && o->m_pFrame == target.frame;
        });
        if (it != old.end()) {
            // Leaves a null behind in old, which the search and the removal loop both skip.
            doc.m_objects.push_back(std::move(*it));
            rebuilt.push_back(false);
        } else {
            doc.m_objects.push_back(Rebuild(target));
            rebuilt.push_back(true);
        }
    }
    for (auto& object : old) {
        if (!object) continue;
        // Cleared while the object still exists, so the selection does not point at a destroyed
        // one.
        if (editor.m_pSelected == object.get()) editor.m_pSelected = nullptr;
        Remove(std::move(object));
    }
    doc.m_nObjectCount = static_cast<std::int32_t>(doc.m_objects.size());

    std::size_t index = 0;
    for (const ObjectState& target : state.objects) {
        // Skips the same entries as the first pass, so index keeps target, object and rebuilt flag
        // in step.
        if (!target.frame) continue;
        CVisualObject& o = *doc.m_objects[index];
        const bool fresh = rebuilt[index];
        ++index;
        const SceneRecord& r = target.record;
        rm::MeshBuilder* mesh = o.m_pMeshBuilder.get();

        // Where it stands and how it is turned, exactly; a turn the tick set stops.
        o.m_vPosition = r.position;
        o.m_pFrame->AddTransform(rm::CombineType::Replace, target.transform);
        o.m_pFrame->SetRotation(scene, 0.0f, 0.0f, 0.0f, 0.0f);

        // Mesh scaling is relative: from 2 to 3 the factor is 1.5. An old scale of 0 gives no
        // factor, so then just the field is set.
        if (o.m_fScale != r.scale && mesh && o.m_fScale != 0.0f) {
            const float factor = r.scale / o.m_fScale;
            mesh->Scale(factor, factor, factor);
        }
        o.m_fScale = r.scale;
        o.m_fWrapWidth = target.wrapWidth;
        o.m_fWrapHeight = target.wrapHeight;

        // Going back to colour 0 restores the remembered face and vertex colours; if none were
        // kept, the mesh stays as it is.
        if (o.m_color != r.color && mesh) {
            if (r.color != 0)
                mesh->SetColor(r.color);
            else if (target.colours)
                PutColours(*mesh, *target.colours);
        }
        o.m_color = r.color;

        o.TakeRecordMaterial(r);
        if (mesh && FaceMaterial(mesh) != target.meshMaterial) mesh->SetMaterial(target.meshMaterial);

        // Has to be worked out before the next lines assign the texture, or there would be no
        // difference left to see.
        const bool textureChanged = o.m_pTexture != target.texture || FaceTexture(mesh) != target.meshTexture;
        o.m_szTextureFile = r.textureFile;
        o.m_pTexture = target.texture;
        if (mesh && FaceTexture(mesh) != target.meshTexture) mesh->SetTexture(target.meshTexture);

        // MakeRecord still gives the old wrap values at this point, for the same reason.
        const bool wrapChanged = !SameWrap(o.MakeRecord(), r) || o.m_nWrapType != target.wrapType;
        o.m_vWrapOrigin = r.wrapOrigin;
        o.m_vWrapUp = r.wrapUp;
        o.m_vWrapDir = r.wrapDir;
        o.m_fWrapOriginU = r.wrapOriginU;
        o.m_fWrapOriginV = r.wrapOriginV;
        o.m_fWrapScaleU = r.wrapScaleU;
        o.m_fWrapScaleV = r.wrapScaleV;
        o.m_nWrapType = target.wrapType;
        o.m_bTransparent = r.transparent;
        // Wrapping is redone only where a texture is present and it or the wrap changed. The
        // transparency flag is set beforehand, so whichever call runs finds the new value.
        if ((wrapChanged || textureChanged) && o.m_pTexture)
            o.ApplyWrap();
        else
            o.ApplyTransparency();

        o.m_nMotion = r.motion;
        o.m_fVelocity = r.velocity;
        // A rebuilt object came with its shadow flag at 0 and gets its shadow here. For a kept
        // one, a changed flag calls for it, or a moved plane while the shadow is on.
        if (fresh || o.m_bShadow != r.shadow || (planeChanged && r.shadow)) o.SetShadow(r.shadow);
    }

    // Reset first, so a state without a selection ends with none. Otherwise the object holding the
    // remembered frame is selected, whether kept or rebuilt.
    editor.m_pSelected = nullptr;
    for (const auto& object : doc.m_objects)
        if (state.selected && object->m_pFrame == state.selected) editor.m_pSelected = object.get();
    m_view->ShowObjectCount();
    m_view->update();
    m_applying = false;
}

}  // namespace zv
