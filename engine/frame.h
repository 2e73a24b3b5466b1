// Frame: a node of the scene hierarchy with a transform relative to its parent,
// the visuals and lights it carries, per-tick motion (rotation and velocity) and
// move callbacks. A frame without a parent is a scene root; the root also holds
// the scene background (colour or image).
//
// Ownership: a frame keeps its children, visuals and lights alive; the parent
// link is weak. Frames are made by Engine::CreateFrame or directly with
// std::make_shared<Frame>().
//
// Reference frames: every (ref, ...) operation takes its vectors in ref's
// coordinates; a null ref means world (scene root) coordinates.
//
// Move(delta) walks the subtree pre-order (parent before children, children in
// the order they were added). At each frame it first calls the frame's move
// callbacks in registration order, then turns the frame by its rotation
// (R <- R * Rot(axis, theta * delta), about its own origin) and then moves it by
// its velocity. Callbacks and children added during a Move take effect on the
// next one.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/rm_math.h"
#include "engine/rm_types.h"

namespace rm {

class Visual;
class Light;
class Texture;

class Frame : public std::enable_shared_from_this<Frame> {
  public:
    using MoveCallback = std::function<void(Frame& frame, float delta)>;

    Frame();
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // ---- hierarchy ----
    Frame* GetParent() const { return m_parent; }
    const std::vector<std::shared_ptr<Frame>>& GetChildren() const { return m_children; }
    // Makes child a child of this frame, taking it from its old parent. The
    // child's transform relative to its parent is kept as it is. Refuses null,
    // this frame itself and any of its ancestors.
    bool AddChild(const std::shared_ptr<Frame>& child);
    bool DeleteChild(const Frame* child);
    // The scene root above this frame (this frame when it has no parent).
    Frame& GetRoot();
    const Frame& GetRoot() const;
    // Root first, this frame last.
    std::vector<Frame*> GetPathFromRoot() const;

    // ---- contents ----
    bool AddVisual(const std::shared_ptr<Visual>& visual);
    // Removes one occurrence; false when the visual is not carried here.
    bool DeleteVisual(const Visual* visual);
    const std::vector<std::shared_ptr<Visual>>& GetVisuals() const { return m_visuals; }
    bool AddLight(const std::shared_ptr<Light>& light);
    bool DeleteLight(const Light* light);
    const std::vector<std::shared_ptr<Light>>& GetLights() const { return m_lights; }

    // ---- motion ----
    // Returns an id for DeleteMoveCallback.
    int AddMoveCallback(MoveCallback callback);
    bool DeleteMoveCallback(int id);
    void Move(float delta);

    // ---- transform ----
    const Matrix4& GetTransform() const { return m_transform; }
    // W = T(this) * T(parent) * ... * T(root).
    Matrix4 GetWorldTransform() const;
    bool AddTransform(CombineType combine, const Matrix4& m);
    bool AddTranslation(CombineType combine, float x, float y, float z);
    bool AddScale(CombineType combine, float sx, float sy, float sz);
    // A zero axis turns nothing and succeeds.
    bool AddRotation(CombineType combine, float ax, float ay, float az, float theta);

    // Places the origin at (x, y, z) of ref; the orientation is kept.
    bool SetPosition(const Frame* ref, float x, float y, float z);
    Vector3 GetPosition(const Frame* ref) const;
    // In ref: z = norm(dir), y = norm(up - (up.z) z), x = y x z. Fails, changing
    // nothing, when dir is zero or parallel to up. The position is kept and any
    // scale dropped.
    bool SetOrientation(const Frame* ref, const Vector3& dir, const Vector3& up);
    // The frame's world z and y axes expressed in ref.
    void GetOrientation(const Frame* ref, Vector3& dir, Vector3& up) const;

    // A turn of theta radians per tick about axis (given in ref), applied by
    // every Move; a zero axis or angle stops it. Stored relative to the parent.
    bool SetRotation(const Frame* ref, float ax, float ay, float az, float theta);
    // The stored per-tick rotation, in parent coordinates.
    void GetRotation(Vector3& axis, float& theta) const {
        axis = m_rotationAxis;
        theta = m_rotationTheta;
    }
    // Units per tick, given in ref; stored relative to the parent.
    bool SetVelocity(const Frame* ref, float x, float y, float z);
    Vector3 GetVelocity() const { return m_velocity; }

    // ---- scene background (read from the scene root by viewports) ----
    void SetSceneBackground(D3DCOLOR color) { m_background = color; }
    void SetSceneBackgroundRGB(float r, float g, float b) { m_background = CreateColorRGB(r, g, b); }
    D3DCOLOR GetSceneBackground() const { return m_background; }
    // An image stretched over the whole viewport instead of the colour; null goes back to the colour.
    void SetSceneBackgroundImage(std::shared_ptr<Texture> image);
    const std::shared_ptr<Texture>& GetSceneBackgroundImage() const { return m_backgroundImage; }

  private:
    // Carries a vector given in ref into this frame's parent coordinates.
    Vector3 DirectionToParent(const Frame* ref, const Vector3& d) const;
    Matrix4 ParentWorld() const;

    Frame* m_parent = nullptr;
    std::vector<std::shared_ptr<Frame>> m_children;
    std::vector<std::shared_ptr<Visual>> m_visuals;
    std::vector<std::shared_ptr<Light>> m_lights;
    struct Callback {
        int id;
        MoveCallback fn;
    };
    std::vector<Callback> m_callbacks;
    int m_nextCallbackId = 1;

    Matrix4 m_transform;
    Vector3 m_rotationAxis{};
    float m_rotationTheta = 0.0f;
    Vector3 m_velocity{};

    D3DCOLOR m_background = 0xFF000000;
    std::shared_ptr<Texture> m_backgroundImage;
};

}  // namespace rm
