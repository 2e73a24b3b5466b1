#include "engine/frame.h"

#include <algorithm>
#include <cmath>

#include "engine/light.h"
#include "engine/texture.h"
#include "engine/visual.h"

namespace rm {

namespace {

Matrix4 WorldOf(const Frame* ref) {
    return ref ? ref->GetWorldTransform() : Matrix4::Identity();
}

bool ValidCombine(CombineType combine) {
    return combine == CombineType::Replace || combine == CombineType::Before || combine == CombineType::After;
}

// Gram-Schmidt on (z, y); false when z is zero or y is (nearly) parallel to it.
bool OrthonormalBasis(const Vector3& dir, const Vector3& up, Vector3& x, Vector3& y, Vector3& z) {
    const float dirLen = Length(dir);
    const float upLen = Length(up);
    if (!(dirLen > 0.0f) || !(upLen > 0.0f) || !std::isfinite(dirLen) || !std::isfinite(upLen)) return false;
    z = dir / dirLen;
    Vector3 u = up / upLen;
    Vector3 perp = u - z * Dot(u, z);
    // Relative to the unit up vector, so tiny but valid inputs are not refused.
    if (Length(perp) < 1e-6f) return false;
    y = Normalize(perp);
    x = Cross(y, z);
    return true;
}

// Rounding in a repeated turn makes the axes creep in length and lean toward
// each other (2% after a million ticks): a spinning object would slowly grow
// and skew. Turning is applied on the right, which keeps the rows' lengths and
// angles, so a frame whose axes were perpendicular before is put back to
// perpendicular axes of the lengths it had. Sheared frames are left as they are.
// Worked in double: float lengths and normalising are biased enough to bring
// the creep back.
struct DVec {
    double x, y, z;
};
DVec Row(const Matrix4& t, int i) {
    return {t.m[i][0], t.m[i][1], t.m[i][2]};
}
double Dot(const DVec& a, const DVec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
DVec Minus(const DVec& a, const DVec& b, double k) {
    return {a.x - b.x * k, a.y - b.y * k, a.z - b.z * k};
}
DVec Unit(const DVec& a) {
    const double len = std::sqrt(Dot(a, a));
    return len > 0.0 ? DVec{a.x / len, a.y / len, a.z / len} : DVec{0, 0, 0};
}

struct AxisLengths {
    double x, y, z;
    bool perpendicular;
};

AxisLengths MeasureAxes(const Matrix4& t) {
    const DVec x = Row(t, 0), y = Row(t, 1), z = Row(t, 2);
    AxisLengths a{std::sqrt(Dot(x, x)), std::sqrt(Dot(y, y)), std::sqrt(Dot(z, z)), false};
    const double tol = 1e-3;
    a.perpendicular = a.x > 0.0 && a.y > 0.0 && a.z > 0.0 && std::fabs(Dot(x, y)) <= tol * a.x * a.y &&
                      std::fabs(Dot(y, z)) <= tol * a.y * a.z && std::fabs(Dot(x, z)) <= tol * a.x * a.z;
    return a;
}

void RestoreAxes(Matrix4& t, const AxisLengths& before) {
    if (!before.perpendicular) return;
    const DVec z = Unit(Row(t, 2));
    const DVec y = Unit(Minus(Row(t, 1), z, Dot(Row(t, 1), z)));
    const DVec x0 = Minus(Row(t, 0), z, Dot(Row(t, 0), z));
    const DVec x = Unit(Minus(x0, y, Dot(x0, y)));
    if (Dot(x, x) == 0.0 || Dot(y, y) == 0.0 || Dot(z, z) == 0.0) return;
    const DVec rows[3] = {x, y, z};
    // Lengths this close to 1 are an unscaled frame's, whose creep would
    // otherwise still add up over days of ticks.
    auto settle = [](double len) { return std::fabs(len - 1.0) < 1e-4 ? 1.0 : len; };
    const double lengths[3] = {settle(before.x), settle(before.y), settle(before.z)};
    for (int i = 0; i < 3; ++i)
        t.SetRow(i, {static_cast<float>(rows[i].x * lengths[i]), static_cast<float>(rows[i].y * lengths[i]),
                     static_cast<float>(rows[i].z * lengths[i])});
}

}  // namespace

Frame::Frame() = default;

Frame::~Frame() {
    // Children may outlive us through other references; they become roots.
    for (auto& child : m_children) child->m_parent = nullptr;
}

// ---- hierarchy ----

bool Frame::AddChild(const std::shared_ptr<Frame>& child) {
    if (!child || child.get() == this) return false;
    for (const Frame* f = m_parent; f; f = f->m_parent)
        if (f == child.get()) return false;
    if (child->m_parent == this) return true;
    std::shared_ptr<Frame> keep = child;  // the old parent may hold the last reference
    if (child->m_parent) child->m_parent->DeleteChild(child.get());
    child->m_parent = this;
    m_children.push_back(std::move(keep));
    return true;
}

bool Frame::DeleteChild(const Frame* child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [child](const std::shared_ptr<Frame>& c) { return c.get() == child; });
    if (it == m_children.end()) return false;
    std::shared_ptr<Frame> removed = std::move(*it);
    m_children.erase(it);
    removed->m_parent = nullptr;
    return true;
}

Frame& Frame::GetRoot() {
    Frame* f = this;
    while (f->m_parent) f = f->m_parent;
    return *f;
}

const Frame& Frame::GetRoot() const {
    const Frame* f = this;
    while (f->m_parent) f = f->m_parent;
    return *f;
}

std::vector<Frame*> Frame::GetPathFromRoot() const {
    std::vector<Frame*> path;
    for (const Frame* f = this; f; f = f->m_parent) path.push_back(const_cast<Frame*>(f));
    std::reverse(path.begin(), path.end());
    return path;
}

// ---- contents ----

bool Frame::AddVisual(const std::shared_ptr<Visual>& visual) {
    if (!visual) return false;
    m_visuals.push_back(visual);
    return true;
}

bool Frame::DeleteVisual(const Visual* visual) {
    auto it = std::find_if(m_visuals.begin(), m_visuals.end(),
                           [visual](const std::shared_ptr<Visual>& v) { return v.get() == visual; });
    if (it == m_visuals.end()) return false;
    m_visuals.erase(it);
    return true;
}

bool Frame::AddLight(const std::shared_ptr<Light>& light) {
    if (!light) return false;
    if (std::find(m_lights.begin(), m_lights.end(), light) == m_lights.end()) m_lights.push_back(light);
    light->m_frame = weak_from_this();
    return true;
}

bool Frame::DeleteLight(const Light* light) {
    auto it = std::find_if(m_lights.begin(), m_lights.end(),
                           [light](const std::shared_ptr<Light>& l) { return l.get() == light; });
    if (it == m_lights.end()) return false;
    if ((*it)->m_frame.lock().get() == this) (*it)->m_frame.reset();
    m_lights.erase(it);
    return true;
}

// ---- motion ----

int Frame::AddMoveCallback(MoveCallback callback) {
    if (!callback) return 0;
    const int id = m_nextCallbackId++;
    m_callbacks.push_back({id, std::move(callback)});
    return id;
}

bool Frame::DeleteMoveCallback(int id) {
    auto it =
        std::find_if(m_callbacks.begin(), m_callbacks.end(), [id](const Callback& c) { return c.id == id; });
    if (it == m_callbacks.end()) return false;
    m_callbacks.erase(it);
    return true;
}

void Frame::Move(float delta) {
    // Snapshot first: callbacks may add or delete frames and callbacks, or
    // re-parent frames; such changes count from the next Move. A deleted
    // callback is not called any more, since what it captured may be gone.
    struct Step {
        Frame* frame;
        std::shared_ptr<Frame> keep;
        std::vector<Callback> callbacks;
    };
    std::vector<Step> steps;
    std::vector<Frame*> stack{this};
    while (!stack.empty()) {
        Frame* f = stack.back();
        stack.pop_back();
        steps.push_back({f, f == this ? nullptr : f->shared_from_this(), f->m_callbacks});
        for (auto it = f->m_children.rbegin(); it != f->m_children.rend(); ++it) stack.push_back(it->get());
    }
    // A callback may drop the last outside reference to this frame.
    const std::shared_ptr<Frame> self = weak_from_this().lock();

    for (Step& step : steps) {
        Frame& f = *step.frame;
        for (Callback& cb : step.callbacks) {
            const bool live = std::any_of(f.m_callbacks.begin(), f.m_callbacks.end(),
                                          [&cb](const Callback& c) { return c.id == cb.id; });
            if (live) cb.fn(f, delta);
        }
        if (f.m_rotationTheta != 0.0f && !(f.m_rotationAxis == Vector3{})) {
            const Vector3 p = f.m_transform.Translation();
            const AxisLengths axes = MeasureAxes(f.m_transform);
            f.m_transform = f.m_transform * Matrix4::Rotation(f.m_rotationAxis, f.m_rotationTheta * delta);
            RestoreAxes(f.m_transform, axes);
            f.m_transform.SetRow(3, p);
        }
        if (!(f.m_velocity == Vector3{}))
            f.m_transform.SetRow(3, f.m_transform.Translation() + f.m_velocity * delta);
    }
}

// ---- transform ----

Matrix4 Frame::GetWorldTransform() const {
    Matrix4 w = m_transform;
    for (const Frame* f = m_parent; f; f = f->m_parent) w = w * f->m_transform;
    return w;
}

Matrix4 Frame::ParentWorld() const {
    return m_parent ? m_parent->GetWorldTransform() : Matrix4::Identity();
}

Vector3 Frame::DirectionToParent(const Frame* ref, const Vector3& d) const {
    return TransformDirection(TransformDirection(d, WorldOf(ref)), Inverse(ParentWorld()));
}

bool Frame::AddTransform(CombineType combine, const Matrix4& m) {
    switch (combine) {
        case CombineType::Replace:
            m_transform = m;
            return true;
        case CombineType::Before:
            m_transform = m * m_transform;
            return true;
        case CombineType::After:
            m_transform = m_transform * m;
            return true;
    }
    return false;
}

bool Frame::AddTranslation(CombineType combine, float x, float y, float z) {
    return AddTransform(combine, Matrix4::Translation({x, y, z}));
}

bool Frame::AddScale(CombineType combine, float sx, float sy, float sz) {
    return AddTransform(combine, Matrix4::Scaling({sx, sy, sz}));
}

bool Frame::AddRotation(CombineType combine, float ax, float ay, float az, float theta) {
    if (!ValidCombine(combine)) return false;
    const AxisLengths axes = MeasureAxes(m_transform);
    AddTransform(combine, Matrix4::Rotation({ax, ay, az}, theta));
    // Before acts on the left and can mix unequal axis lengths; only a
    // uniformly scaled frame keeps its lengths then.
    if (combine == CombineType::After ||
        (combine == CombineType::Before && std::fabs(axes.x - axes.y) <= 1e-6 * axes.x &&
         std::fabs(axes.y - axes.z) <= 1e-6 * axes.y))
        RestoreAxes(m_transform, axes);
    return true;
}

bool Frame::SetPosition(const Frame* ref, float x, float y, float z) {
    const Vector3 p = TransformPoint(TransformPoint({x, y, z}, WorldOf(ref)), Inverse(ParentWorld()));
    m_transform.SetRow(3, p);
    return true;
}

Vector3 Frame::GetPosition(const Frame* ref) const {
    return TransformPoint(GetWorldTransform().Translation(), Inverse(WorldOf(ref)));
}

bool Frame::SetOrientation(const Frame* ref, const Vector3& dir, const Vector3& up) {
    Vector3 x, y, z;
    if (!OrthonormalBasis(dir, up, x, y, z)) return false;
    // Carry the axes into parent coordinates and rebuild an orthonormal basis
    // there, so a scaled ref or parent does not leave a scale behind.
    Vector3 pz = DirectionToParent(ref, z), py = DirectionToParent(ref, y);
    Vector3 nx, ny, nz;
    if (!OrthonormalBasis(pz, py, nx, ny, nz)) return false;
    m_transform.SetRow(0, nx);
    m_transform.SetRow(1, ny);
    m_transform.SetRow(2, nz);
    return true;
}

void Frame::GetOrientation(const Frame* ref, Vector3& dir, Vector3& up) const {
    const Matrix4 world = GetWorldTransform();
    const Matrix4 toRef = Inverse(WorldOf(ref));
    dir = Normalize(TransformDirection(world.Row(2), toRef));
    up = Normalize(TransformDirection(world.Row(1), toRef));
}

bool Frame::SetRotation(const Frame* ref, float ax, float ay, float az, float theta) {
    m_rotationAxis = Normalize(DirectionToParent(ref, {ax, ay, az}));
    m_rotationTheta = m_rotationAxis == Vector3{} ? 0.0f : theta;
    return true;
}

bool Frame::SetVelocity(const Frame* ref, float x, float y, float z) {
    m_velocity = DirectionToParent(ref, {x, y, z});
    return true;
}

void Frame::SetSceneBackgroundImage(std::shared_ptr<Texture> image) {
    m_backgroundImage = std::move(image);
}

}  // namespace rm
