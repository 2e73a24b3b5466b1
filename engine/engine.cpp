/*
 * Checks arguments and makes scene objects, loads pictures and meshes against one memory budget,
 * and moves and draws everything once per Tick. CreateDevice and CreateViewport remember what they
 * make through weak pointers; Tick collects its work from those lists, so being listed keeps
 * nothing alive. LoadTexture and the lookup that LoadMesh hands to the mesh both end in
 * LoadTextureFile, where loads of one file come to share texels. A changed search path affects
 * only lookups made afterwards.
 */
#include "engine/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "engine/file_lookup.h"

namespace rm {

namespace {

// Empty pieces are dropped, so "a::b;" gives "a" and "b".
std::vector<std::string> SplitFolders(const std::string& folders) {
    std::vector<std::string> out;
    std::string current;
    for (char ch : folders) {
        if (ch == ':' || ch == ';') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// An enum can hold any cast integer, so the range is tested. This relies on Ambient and
// ParallelPoint being the lowest and highest values.
bool ValidLightType(LightType t) {
    const int v = static_cast<int>(t);
    return v >= static_cast<int>(LightType::Ambient) && v <= static_cast<int>(LightType::ParallelPoint);
}

bool ValidWrapType(WrapType t) {
    const int v = static_cast<int>(t);
    return v >= static_cast<int>(WrapType::Flat) && v <= static_cast<int>(WrapType::Chrome);
}

// Live entries keep their order, so Tick goes through viewports and devices in the order they were
// created.
template <typename T>
void Prune(std::vector<std::weak_ptr<T>>& list) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const std::weak_ptr<T>& w) { return w.expired(); }),
        list.end());
}

}  // namespace

Engine::Engine() = default;

std::shared_ptr<Engine> Engine::Create() {
    // The constructor is private, which make_shared could not reach.
    std::shared_ptr<Engine> engine(new Engine());
    if (const char* path = std::getenv("D3DPATH")) engine->SetSearchPath(path);
    return engine;
}

std::shared_ptr<Frame> Engine::CreateFrame(const std::shared_ptr<Frame>& parent) {
    auto frame = std::make_shared<Frame>();
    if (parent) parent->AddChild(frame);
    return frame;
}

std::shared_ptr<MeshBuilder> Engine::CreateMeshBuilder() {
    return std::make_shared<MeshBuilder>();
}

std::shared_ptr<Light> Engine::CreateLightRGB(LightType type, float r, float g, float b) {
    if (!ValidLightType(type)) return nullptr;
    return std::make_shared<Light>(type, ColorRGB{r, g, b});
}

std::shared_ptr<Material> Engine::CreateMaterial(float power) {
    if (!std::isfinite(power)) return nullptr;
    return std::make_shared<Material>(power);
}

std::shared_ptr<Wrap> Engine::CreateWrap(WrapType type, const std::shared_ptr<Frame>& ref, float ox, float oy,
                                         float oz, float dx, float dy, float dz, float ux, float uy, float uz,
                                         float ou, float ov, float su, float sv) {
    if (!ValidWrapType(type)) return nullptr;
    const Vector3 d{dx, dy, dz}, u{ux, uy, uz};
    // The basis needs a direction and an up vector not parallel to it.
    const Vector3 z = Normalize(d), un = Normalize(u);
    // What is left of the unit up vector after removing its part along z must have some length.
    // With d = (0,0,2), an up of (0,3,3) leaves (0,0.707,0) and passes, while (0,0,5) leaves
    // nothing and is refused.
    if (z == Vector3{} || un == Vector3{} || Length(un - z * Dot(un, z)) < 1e-6f) return nullptr;
    return std::make_shared<Wrap>(type, ref, Vector3{ox, oy, oz}, d, u, ou, ov, su, sv);
}

std::shared_ptr<Shadow> Engine::CreateShadow(const std::shared_ptr<Visual>& visual,
                                             const std::shared_ptr<Light>& light, float px, float py,
                                             float pz, float nx, float ny, float nz) {
    // The cast gives null both for a null visual and for one of another kind, so a single test
    // covers the two.
    auto mesh = std::dynamic_pointer_cast<MeshBuilder>(visual);
    const Vector3 normal{nx, ny, nz};
    if (!mesh || !light || Normalize(normal) == Vector3{}) return nullptr;
    return std::make_shared<Shadow>(std::move(mesh), light, Vector3{px, py, pz}, normal);
}

std::shared_ptr<Texture> Engine::LoadTexture(const std::string& name, std::string* error) {
    const std::optional<std::string> path = FindFileOnPath(name, m_searchPath);
    if (!path) {
        if (error)
            *error = "texture file \"" + name + "\" not found in the current folder or the search path";
        return nullptr;
    }
    return LoadTextureFile(*path, name, error);
}

std::shared_ptr<Texture> Engine::LoadTextureFile(const std::string& path, const std::string& name,
                                                 std::string* error) {
    // Zeroed so that the key below can be built even when stat fails; known then keeps that key
    // from being used.
    struct stat st {};
    const bool known = ::stat(path.c_str(), &st) == 0;
    const std::array<std::int64_t, 5> key{
        static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (known) {
        // Indexing adds an empty entry for a new key. Its lock gives null, just as for texels that
        // have died, and the picture is decoded.
        if (auto shared = m_texels[key].lock()) {
            auto texture = std::make_shared<Texture>(std::move(shared));
            texture->SetName(name);
            return texture;
        }
    }
    std::shared_ptr<Texture> texture;
    try {
        texture = Texture::LoadFromFile(path, error);
    } catch (const std::bad_alloc&) {
        // Running out of memory while decoding becomes an ordinary failed load with a message, not
        // an exception for the caller.
        if (error) *error = NotEnoughMemoryText(name, m_budget->Used());
        return nullptr;
    }
    if (!texture) return nullptr;
    if (texture->GetName().empty()) texture->SetName(name);
    const std::uint64_t bytes = texture->Data()->Bytes();
    // The size is known only after decoding, so the charge comes last; if it is refused, the new
    // texture is dropped on return.
    auto charge = m_budget->Charge(bytes);
    if (!charge) {
        if (error) *error = NotEnoughMemoryText(name, m_budget->Used() + bytes);
        return nullptr;
    }
    // The charge is stored with the texels, not the texture, so it lasts until the last texture
    // sharing them is gone.
    texture->Data()->charge = std::move(charge);
    if (known) {
        // The map holds weak pointers and so never keeps texels alive; sweeping here stops dead
        // entries from piling up.
        std::erase_if(m_texels, [](const auto& entry) { return entry.second.expired(); });
        m_texels[key] = texture->Data();
    }
    return texture;
}

std::shared_ptr<Texture> Engine::LoadTextureFromMemory(std::span<const std::uint8_t> bytes,
                                                       std::string* error) {
    // Neither shares texels nor charges the budget, unlike LoadTextureFile.
    return Texture::LoadFromMemory(bytes, error);
}

bool Engine::LoadMesh(MeshBuilder& mesh, const std::string& path, std::string* error) {
    // A name that is not found is passed on unchanged, leaving the failure to mesh.Load.
    const std::string file = FindFileForName(path).value_or(path);
    const std::string folder = std::filesystem::path(file).parent_path().string();
    auto textures = [this, folder](const std::string& name) -> std::shared_ptr<Texture> {
        const std::optional<std::string> found = FindMeshTexture(name, folder, m_searchPath);
        if (!found) return nullptr;
        // No error string is passed, so a texture that fails to load does not write into the
        // mesh's error.
        return LoadTextureFile(*found, name, nullptr);
    };
    return mesh.Load(file, textures, error, m_budget);
}

std::shared_ptr<Device> Engine::CreateDevice(int width, int height, ColorMemory color) {
    // At the upper limit the frame has 16384 * 16384 = 268435456 pixels, which still fits an int.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
    auto device = std::make_shared<Device>(width, height, std::move(color));
    Prune(m_devices);
    m_devices.push_back(device);
    return device;
}

std::shared_ptr<Viewport> Engine::CreateViewport(const std::shared_ptr<Device>& device,
                                                 const std::shared_ptr<Frame>& camera, int x, int y,
                                                 int width, int height) {
    // The rectangle must lie wholly on the device: at width 640, x = 600 with width 40 is accepted
    // and with 41 refused.
    if (!device || !camera || x < 0 || y < 0 || width < 1 || height < 1) return nullptr;
    // In 64 bits so that huge values cannot wrap round into range.
    if (std::int64_t{x} + width > device->GetWidth() || std::int64_t{y} + height > device->GetHeight())
        return nullptr;
    auto viewport = std::make_shared<Viewport>(device, camera, x, y, width, height);
    Prune(m_viewports);
    m_viewports.push_back(viewport);
    return viewport;
}

void Engine::SetSearchPath(const std::string& folders) {
    m_searchPath = SplitFolders(folders);
}

void Engine::AddSearchPath(const std::string& folder) {
    for (std::string& f : SplitFolders(folder)) m_searchPath.push_back(std::move(f));
}

bool Engine::Tick(float delta) {
    Prune(m_viewports);
    Prune(m_devices);
    // Hold everything for the whole tick: move callbacks may drop references.
    std::vector<std::shared_ptr<Viewport>> viewports;
    for (const auto& w : m_viewports)
        if (auto v = w.lock(); v && v->GetCamera()) viewports.push_back(std::move(v));

    // Two viewports on one scene must not move it twice.
    std::vector<Frame*> roots;
    // Keeps the roots alive while callbacks run, since roots holds only raw pointers.
    std::vector<std::shared_ptr<Frame>> keepRoots;
    for (const auto& v : viewports) {
        Frame& root = v->GetCamera()->GetRoot();
        if (std::find(roots.begin(), roots.end(), &root) != roots.end()) continue;
        roots.push_back(&root);
        keepRoots.push_back(root.weak_from_this().lock());
    }
    for (Frame* root : roots) root->Move(delta);

    // Listed after the moves, so a device that a callback created is updated in this tick already.
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& w : m_devices)
        if (auto d = w.lock()) devices.push_back(std::move(d));
    // A viewport may draw on a device that is not in this engine's list, such as one made by
    // another engine.
    for (const auto& v : viewports)
        if (v->GetDevice() && std::find(devices.begin(), devices.end(), v->GetDevice()) == devices.end())
            devices.push_back(v->GetDevice());

    bool ok = true;
    for (const auto& device : devices) {
        for (const auto& v : viewports) {
            // The camera is tested again because a move callback may have taken it away.
            if (v->GetDevice() != device || !v->GetCamera()) continue;
            // The call stands before ok so that it still runs after an earlier failure; the other
            // way round, && would skip it.
            ok = v->Clear() && ok;
            ok = v->Render(v->GetCamera()->GetRoot()) && ok;
        }
        // Comes after all of the device's viewports, so the present hook sees the finished frame.
        ok = device->Update() && ok;
    }
    return ok;
}

// Until SeedRandom is called the generator has its fixed default seed, so each engine gives the
// same sequence.
Vector3 Engine::VectorRandom() {
    // z uniform in [-1, 1] and a uniform angle round z are uniform on the sphere.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(0.0f, 2.0f * std::numbers::pi_v<float>);
    const float z = unit(m_random);
    const float a = angle(m_random);
    // The radius of the circle at height z: z = 0.6 gives 0.8, and angle 0 then yields (0.8, 0,
    // 0.6). The max keeps rounding from putting a negative number under the root.
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

}  // namespace rm
