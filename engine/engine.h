// Engine: makes every engine object and drives the heartbeat. Nothing in the
// engine is global: a process may hold several engines and scenes.
//
// Creation calls return null on failure ("a failed call creates nothing").
// Tick(delta) moves every scene root that holds a viewport's camera once, then
// clears and renders every live viewport and updates every live device.
//
// Memory: every mesh LoadMesh and every texture LoadTexture loads is charged
// to the engine's MemoryBudget (memory_budget.h) while it lives. Textures
// loaded again from an unchanged file share the texels of the first load
// (each texture keeps its own transparency), and are charged once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/frame.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/memory_budget.h"
#include "engine/mesh_builder.h"
#include "engine/rm_math.h"
#include "engine/rm_types.h"
#include "engine/shadow.h"
#include "engine/texture.h"
#include "engine/viewport.h"
#include "engine/wrap.h"

namespace rm {

class Engine : public std::enable_shared_from_this<Engine> {
  public:
    // Direct3DRMCreate. The texture search path starts from the D3DPATH
    // environment variable (folders separated by ':' or ';').
    static std::shared_ptr<Engine> Create();

    std::shared_ptr<Frame> CreateFrame(const std::shared_ptr<Frame>& parent);
    std::shared_ptr<MeshBuilder> CreateMeshBuilder();
    std::shared_ptr<Light> CreateLightRGB(LightType type, float r, float g, float b);
    std::shared_ptr<Material> CreateMaterial(float power);
    std::shared_ptr<Wrap> CreateWrap(WrapType type, const std::shared_ptr<Frame>& ref, float ox, float oy,
                                     float oz, float dx, float dy, float dz, float ux, float uy, float uz,
                                     float ou, float ov, float su, float sv);
    // Null for a visual that is not a mesh builder, or a zero plane normal.
    std::shared_ptr<Shadow> CreateShadow(const std::shared_ptr<Visual>& visual,
                                         const std::shared_ptr<Light>& light, float px, float py, float pz,
                                         float nx, float ny, float nz);
    // Looks in the current directory first, then in each folder of the search
    // path, each time also without regard to letter case.
    std::shared_ptr<Texture> LoadTexture(const std::string& name, std::string* error = nullptr);
    std::shared_ptr<Texture> LoadTextureFromMemory(std::span<const std::uint8_t> bytes,
                                                   std::string* error = nullptr);
    // Loads a mesh; the texture names inside it are looked up as FindMeshTexture
    // says, beside the mesh file too.
    bool LoadMesh(MeshBuilder& mesh, const std::string& path, std::string* error = nullptr);
    // Stands for CreateDeviceFromClipper: width and height from 1 to 16384.
    // With memory, the device draws its frame there (see ColorMemory).
    std::shared_ptr<Device> CreateDevice(int width, int height, ColorMemory color = {});
    std::shared_ptr<Viewport> CreateViewport(const std::shared_ptr<Device>& device,
                                             const std::shared_ptr<Frame>& camera, int x, int y, int width,
                                             int height);

    void SetDefaultTextureColors(std::uint32_t n) { m_textureColors = n; }
    std::uint32_t GetDefaultTextureColors() const { return m_textureColors; }
    void SetDefaultTextureShades(std::uint32_t n) { m_textureShades = n; }
    std::uint32_t GetDefaultTextureShades() const { return m_textureShades; }

    void SetSearchPath(const std::string& folders);
    void AddSearchPath(const std::string& folder);
    const std::vector<std::string>& GetSearchPath() const { return m_searchPath; }

    bool Tick(float delta);

    // The budget of the meshes and textures this engine loads.
    const std::shared_ptr<MemoryBudget>& GetMemoryBudget() const { return m_budget; }

    // D3DRMVectorRandom: a random unit vector, uniform over the sphere.
    Vector3 VectorRandom();
    void SeedRandom(std::uint32_t seed) { m_random.seed(seed); }

  private:
    Engine();
    // Decodes the picture at path, or shares the texels of an earlier load of
    // the same unchanged file, and charges new texels to the budget.
    std::shared_ptr<Texture> LoadTextureFile(const std::string& path, const std::string& name,
                                             std::string* error);
    std::vector<std::weak_ptr<Viewport>> m_viewports;
    std::vector<std::weak_ptr<Device>> m_devices;
    std::vector<std::string> m_searchPath;
    std::uint32_t m_textureColors = 16, m_textureShades = 16;
    std::mt19937 m_random;
    std::shared_ptr<MemoryBudget> m_budget = std::make_shared<MemoryBudget>(MemoryBudget::DefaultLimit());
    // Texels of the pictures loaded so far, by file identity (device, inode,
    // size, modification time): a file changed since is decoded again.
    std::map<std::array<std::int64_t, 5>, std::weak_ptr<const TexelData>> m_texels;
};

}  // namespace rm
