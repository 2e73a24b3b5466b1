// MeshBuilder: an editable mesh made of vertices and polygon faces.
//
// Vertices carry position, normal, texture coordinates and a colour; faces are
// convex polygons (3 or more vertex indices, listed clockwise as seen from their
// front) with a colour (white by default), an optional texture and an optional
// material. Face normals are norm((v1 - v0) x (v2 - v0)).
//
// Load reads DirectX ".x" files (text, binary and compressed; 32- and 64-bit
// floats) and the other formats assimp knows (.obj, .3ds, .ply, .stl, .gltf,
// .glb, .dae), keeping or turning them into our left-handed coordinates. Texture
// coordinates from files (v = 0 at the picture's top) are flipped, v' = 1 - v, so
// that pictures show upright with our bottom-up textures. Every mesh of a file
// goes through all the frame transforms above it (skinned meshes too, in the
// pose stored, their skin weights unused). After a load: quality Gouraud,
// perspective off, colour source from-vertex when the file colours vertices
// (the vertices of its other meshes then carry their material colour) and
// from-face otherwise.
//
// Every change to positions, normals, texture coordinates or faces gives the
// mesh a new revision, one no other mesh builder of the process ever had, so
// that shadows and render caches can tell the mesh changed (even a new mesh
// that happens to live where an old one did).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/rm_math.h"
#include "engine/rm_types.h"
#include "engine/visual.h"

namespace rm {

class Texture;
class Material;
class MemoryBudget;
class Wrap;

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    float u = 0.0f, v = 0.0f;
    D3DCOLOR color = 0xFFFFFFFF;
};

struct MeshFace {
    std::uint32_t firstIndex = 0;  // into Indices()
    std::uint32_t indexCount = 0;  // 3 or more
    D3DCOLOR color = 0xFFFFFFFF;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Material> material;
};

class MeshBuilder : public Visual {
  public:
    // Called with a texture file name found in a mesh file; returns the texture or null.
    using TextureLoader = std::function<std::shared_ptr<Texture>(const std::string& name)>;

    MeshBuilder() = default;
    Kind GetKind() const override { return Kind::MeshBuilder; }

    // Replaces the contents with the mesh file's. Without a loader, texture file
    // names inside the mesh are ignored. Fails, leaving the builder empty, for a
    // missing, empty, damaged or non-mesh file, or one over the size limits
    // (256 MiB of file, 4 Mi vertices, 4 Mi faces); never reads past its input.
    bool Load(const std::string& path, const TextureLoader& textures = {}, std::string* error = nullptr);
    // The same, the mesh's memory charged to budget while the builder holds
    // it: a mesh that would pass the budget fails, before it is read where
    // its counts show first (DirectX), with *error NotEnoughMemoryText's
    // refusal; so does a load that runs out of memory.
    bool Load(const std::string& path, const TextureLoader& textures, std::string* error,
              const std::shared_ptr<MemoryBudget>& budget);

    // ---- building ----
    void Empty();
    std::uint32_t AddVertex(const MeshVertex& vertex);
    // Adds a polygon of 3 or more valid vertex indices; returns its face index,
    // or UINT32_MAX when refused.
    std::uint32_t AddFace(std::span<const std::uint32_t> vertexIndices);
    std::uint32_t AddFace(std::initializer_list<std::uint32_t> vertexIndices) {
        return AddFace(std::span<const std::uint32_t>(vertexIndices.begin(), vertexIndices.size()));
    }
    // Smooth vertex normals: the average of the normals of the faces sharing each vertex.
    void GenerateNormals();

    // ---- reading ----
    std::size_t GetVertexCount() const { return m_vertices.size(); }
    std::size_t GetFaceCount() const { return m_faces.size(); }
    const std::vector<MeshVertex>& Vertices() const { return m_vertices; }
    const std::vector<MeshFace>& Faces() const { return m_faces; }
    const std::vector<std::uint32_t>& Indices() const { return m_indices; }
    Vector3 FaceNormal(std::size_t face) const;
    // Bounds of the vertex positions in the builder's own coordinates (all zero when empty).
    Box GetBox() const;
    std::uint64_t GetRevision() const { return m_revision; }
    // Whether the faces close up: every edge, its two ends told apart by
    // position alone, is used exactly once in each direction (a consistently
    // wound skin of one or more solids, also when its vertices are split at
    // texture seams). Takes time and memory in proportion to the mesh.
    bool IsClosedSurface() const;

    // ---- editing ----
    // Multiplies every position component-wise about the model origin; normals become norm(n / s).
    void Scale(float sx, float sy, float sz);
    void Translate(float tx, float ty, float tz);
    // Every face's and vertex's colour; textures and materials stay.
    void SetColor(D3DCOLOR color);
    void SetColorRGB(float r, float g, float b) { SetColor(CreateColorRGB(r, g, b)); }
    // Every face's texture (null for none).
    void SetTexture(const std::shared_ptr<Texture>& texture);
    // Every face's material (null for none).
    void SetMaterial(const std::shared_ptr<Material>& material);
    void SetTextureCoordinates(std::uint32_t vertex, float u, float v);
    // Direct access for wraps and loaders; bumps the revision.
    std::vector<MeshVertex>& MutableVertices();
    std::vector<MeshFace>& MutableFaces();

    void SetPerspective(bool on) { m_perspective = on; }
    bool GetPerspective() const { return m_perspective; }
    void SetQuality(RenderQuality quality) { m_quality = quality; }
    RenderQuality GetQuality() const { return m_quality; }
    void SetColorSource(ColorSource source) { m_colorSource = source; }
    ColorSource GetColorSource() const { return m_colorSource; }

    // A chrome wrap stays attached and is evaluated against the camera at every
    // render; applying any other wrap detaches it. Set by Wrap::Apply.
    void SetChromeWrap(std::shared_ptr<const Wrap> wrap) { m_chromeWrap = std::move(wrap); }
    const std::shared_ptr<const Wrap>& GetChromeWrap() const { return m_chromeWrap; }

  private:
    std::vector<MeshVertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
    std::vector<MeshFace> m_faces;
    // A revision never handed out before.
    static std::uint64_t NewRevision();
    std::uint64_t m_revision = NewRevision();
    bool m_perspective = false;
    RenderQuality m_quality = kRenderGouraud;
    ColorSource m_colorSource = ColorSource::FromFace;
    std::shared_ptr<const Wrap> m_chromeWrap;
    std::shared_ptr<const void> m_charge;  // what Load charged to a budget
};

}  // namespace rm
