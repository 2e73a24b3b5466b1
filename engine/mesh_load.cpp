// MeshBuilder::Load: mesh files through assimp, merged into one builder.
//
// Coordinates: ConvertToLeftHanded gives a DirectX file's own data back (its
// left-handed positions, its clockwise winding, v = 0 at the picture's top) and
// turns right-handed formats into ours the same way, so every format ends with
// outward face normals norm((v1 - v0) x (v2 - v0)). Texture v is then flipped
// for our bottom-up textures.
//
// Safety: the file is read once and checked before assimp sees it (size, one
// known format by name or DirectX header, and the checks of
// mesh_file_check.h); assimp then reads those very bytes, and every other file
// it opens only through our rules (mesh_io.h); assimp is left
// with the one importer for that format so that a mislabelled file cannot reach
// any other parser, and the imported scene is checked again (counts, indices,
// finite positions) while it is copied. The result is built aside and swapped
// in only when everything succeeded.
#include <assimp/BaseImporter.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>

#include "engine/detail/mesh_file_check.h"
#include "engine/detail/mesh_io.h"
#include "engine/material.h"
#include "engine/memory_budget.h"
#include "engine/mesh_builder.h"
#include "engine/texture.h"

namespace rm {

namespace {

constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;
constexpr std::size_t kMaxVertices = std::size_t{4} << 20;
constexpr std::size_t kMaxFaces = std::size_t{4} << 20;
constexpr std::size_t kMaxIndices = std::size_t{32} << 20;
constexpr std::size_t kMaxNodeDepth = 256;
constexpr std::size_t kMaxNodeVisits = std::size_t{1} << 16;
constexpr std::size_t kHeadBytes = std::size_t{64} << 10;

// The formats we hand to assimp, by lower-case extension.
constexpr std::array<const char*, 8> kFormats{"x", "obj", "3ds", "ply", "stl", "gltf", "glb", "dae"};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ImporterHandles(const aiImporterDesc* desc, const std::string& ext) {
    if (!desc || !desc->mFileExtensions) return false;
    std::string list = desc->mFileExtensions;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find(' ', pos);
        if (end == std::string::npos) end = list.size();
        if (list.compare(pos, end - pos, ext) == 0) return true;
        pos = end + 1;
    }
    return false;
}

// Leaves only the importers for `ext`. assimp falls back to sniffing with every
// importer it has when the chosen one declines a file; we want a plain failure.
void KeepOnlyImporter(Assimp::Importer& importer, const std::string& ext) {
    for (std::size_t i = importer.GetImporterCount(); i-- > 0;) {
        if (ImporterHandles(importer.GetImporterInfo(i), ext)) continue;
        Assimp::BaseImporter* unwanted = importer.GetImporter(i);
        if (importer.UnregisterLoader(unwanted) == aiReturn_SUCCESS) delete unwanted;  // no longer owned
    }
}

bool Finite(const aiVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Clean(float v, float otherwise = 0.0f) {
    return std::isfinite(v) ? v : otherwise;
}

// assimp's matrices are column-major for column vectors; ours take row vectors.
Matrix4 ToRowMatrix(const aiMatrix4x4& a) {
    Matrix4 m;
    const float* src = &a.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[c][r] = src[r * 4 + c];
    return m;
}

float Determinant3(const Matrix4& m) {
    return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
           m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
           m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

// What a face takes from its assimp material.
struct FaceLook {
    D3DCOLOR color = 0xFFFFFFFF;
    std::shared_ptr<Material> material;
    std::shared_ptr<Texture> texture;
};

ColorRGB GetColor(const aiMaterial* mat, const char* key, unsigned type, unsigned index, ColorRGB otherwise) {
    aiColor4D c;
    if (aiGetMaterialColor(mat, key, type, index, &c) != aiReturn_SUCCESS) return otherwise;
    return {Clean(c.r), Clean(c.g), Clean(c.b)};
}

std::vector<FaceLook> ConvertMaterials(const aiScene& scene, bool directX,
                                       const MeshBuilder::TextureLoader& textures) {
    std::vector<FaceLook> looks(scene.mNumMaterials);
    std::map<std::string, std::shared_ptr<Texture>> loaded;
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        const aiMaterial* mat = scene.mMaterials[i];
        if (!mat) continue;
        // assimp invents a material for meshes the file gave none: keep those
        // faces plain white. Its DirectX reader makes it without a name (and
        // names every material of the file, if need be with a made-up name).
        aiString name;
        const bool named = mat->Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS;
        if ((directX && !named) || (named && std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0))
            continue;
        FaceLook& look = looks[i];
        const ColorRGB diffuse = GetColor(mat, AI_MATKEY_COLOR_DIFFUSE, {1, 1, 1});
        look.color = CreateColorRGB(diffuse.r, diffuse.g, diffuse.b);  // the file's alpha is not used
        float power = 0.0f;
        mat->Get(AI_MATKEY_SHININESS, power);
        look.material = std::make_shared<Material>(std::max(0.0f, Clean(power)));
        const ColorRGB specular = GetColor(mat, AI_MATKEY_COLOR_SPECULAR, {0, 0, 0});
        const ColorRGB emissive = GetColor(mat, AI_MATKEY_COLOR_EMISSIVE, {0, 0, 0});
        look.material->SetSpecular(specular.r, specular.g, specular.b);
        look.material->SetEmissive(emissive.r, emissive.g, emissive.b);

        aiString file;
        if (!textures || mat->GetTexture(aiTextureType_DIFFUSE, 0, &file) != aiReturn_SUCCESS ||
            file.length == 0)
            continue;
        const std::string key = file.C_Str();
        auto found = loaded.find(key);
        if (found == loaded.end()) {
            std::shared_ptr<Texture> texture;
            if (const aiTexture* embedded = scene.GetEmbeddedTexture(key.c_str())) {
                // Packed inside the file (glb and friends): a compressed picture we can decode.
                if (embedded->mHeight == 0 && embedded->pcData)
                    texture = Texture::LoadFromMemory(
                        {reinterpret_cast<const std::uint8_t*>(embedded->pcData), embedded->mWidth});
            } else {
                texture = textures(key);
            }
            found = loaded.emplace(key, std::move(texture)).first;
        }
        look.texture = found->second;  // null: the face stays untextured
    }
    return looks;
}

// A vertex while merging: normal known or still to be generated.
struct LoadVertex {
    MeshVertex v;
    bool hasNormal = false;
};

struct VertexKey {
    std::array<std::uint32_t, 10> bits;
    bool operator==(const VertexKey&) const = default;
};
struct VertexKeyHash {
    std::size_t operator()(const VertexKey& k) const {
        std::size_t h = 1469598103934665603ull;
        for (auto b : k.bits) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};

VertexKey KeyOf(const LoadVertex& lv) {
    VertexKey k{};
    const float f[8] = {lv.v.position.x, lv.v.position.y, lv.v.position.z, lv.v.normal.x,
                        lv.v.normal.y,   lv.v.normal.z,   lv.v.u,          lv.v.v};
    std::memcpy(k.bits.data(), f, sizeof f);
    k.bits[8] = lv.v.color;
    k.bits[9] = lv.hasNormal ? 1 : 0;
    return k;
}

class SceneMerger {
  public:
    SceneMerger(const aiScene& scene, std::vector<FaceLook> looks)
        : m_scene(scene), m_looks(std::move(looks)) {}

    bool Run(std::string* why) {
        struct Item {
            const aiNode* node;
            aiMatrix4x4 parent;
            std::size_t depth;
        };
        std::vector<Item> stack{{m_scene.mRootNode, aiMatrix4x4(), 0}};
        std::size_t visits = 0;
        while (!stack.empty()) {
            Item item = stack.back();
            stack.pop_back();
            if (!item.node) continue;
            if (++visits > kMaxNodeVisits || item.depth > kMaxNodeDepth) {
                *why = "node hierarchy too large";
                return false;
            }
            const aiMatrix4x4 global = item.parent * item.node->mTransformation;
            for (unsigned i = 0; i < item.node->mNumMeshes; ++i) {
                const unsigned index = item.node->mMeshes[i];
                if (index >= m_scene.mNumMeshes || !m_scene.mMeshes[index]) {
                    *why = "node refers to a missing mesh";
                    return false;
                }
                if (!AddMesh(*m_scene.mMeshes[index], global, why)) return false;
            }
            // Children pushed in reverse so that meshes merge in file order.
            for (unsigned c = item.node->mNumChildren; c-- > 0;)
                stack.push_back({item.node->mChildren[c], global, item.depth + 1});
        }
        if (m_faces.empty()) {
            *why = "the file holds no mesh";
            return false;
        }
        GenerateMissingNormals();
        return true;
    }

    std::vector<MeshVertex> TakeVertices() {
        std::vector<MeshVertex> out;
        out.reserve(m_vertices.size());
        for (auto& lv : m_vertices) out.push_back(lv.v);
        return out;
    }
    std::vector<std::uint32_t>& Indices() { return m_indices; }
    std::vector<MeshFace>& Faces() { return m_faces; }
    const std::string& Name() const { return m_name; }
    // Whether some mesh of the file colours its vertices.
    bool HasVertexColors() const { return m_vertexColors; }

  private:
    bool AddMesh(const aiMesh& mesh, const aiMatrix4x4& global, std::string* why) {
        if (m_name.empty() && mesh.mName.length > 0) m_name = mesh.mName.C_Str();
        if (!mesh.mVertices && mesh.mNumVertices > 0) {
            *why = "mesh without positions";
            return false;
        }
        if (m_vertices.size() + mesh.mNumVertices > kMaxVertices ||
            m_faces.size() + mesh.mNumFaces > kMaxFaces) {
            *why = "mesh too large (over 4 Mi vertices or faces)";
            return false;
        }
        // Skinned meshes too: their skin weights are not used, and the vertices
        // as stored (the bind pose) sit in their frame like any other mesh's.
        const Matrix4 world = ToRowMatrix(global);
        const Matrix4 normalMatrix = NormalMatrix(world);
        const bool mirrored = Determinant3(world) < 0.0f;

        const FaceLook plain;
        const FaceLook& look = mesh.mMaterialIndex < m_looks.size() ? m_looks[mesh.mMaterialIndex] : plain;
        if (mesh.mColors[0] && mesh.mNumVertices > 0) m_vertexColors = true;

        // Local index -> merged index, joining what equals a vertex already merged.
        std::vector<std::uint32_t> remap(mesh.mNumVertices);
        for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
            const aiVector3D& p = mesh.mVertices[i];
            if (!Finite(p)) {
                *why = "vertex position is not a finite number";
                return false;
            }
            LoadVertex lv;
            lv.v.position = TransformPoint({p.x, p.y, p.z}, world);
            if (!std::isfinite(lv.v.position.x) || !std::isfinite(lv.v.position.y) ||
                !std::isfinite(lv.v.position.z)) {
                *why = "vertex position is not a finite number after its frame transform";
                return false;
            }
            if (mesh.mNormals && Finite(mesh.mNormals[i])) {
                const aiVector3D& n = mesh.mNormals[i];
                const Vector3 carried = Normalize(TransformDirection({n.x, n.y, n.z}, normalMatrix));
                if (carried != Vector3{} && std::isfinite(carried.x) && std::isfinite(carried.y) &&
                    std::isfinite(carried.z)) {
                    lv.v.normal = carried;
                    lv.hasNormal = true;
                }
            }
            if (mesh.mTextureCoords[0]) {
                const aiVector3D& t = mesh.mTextureCoords[0][i];
                lv.v.u = Clean(t.x);
                lv.v.v = 1.0f - Clean(t.y);
            }
            if (mesh.mColors[0]) {
                const aiColor4D& c = mesh.mColors[0][i];
                lv.v.color = CreateColorRGBA(Clean(c.r), Clean(c.g), Clean(c.b), Clean(c.a, 1.0f));
            } else {
                // Where other meshes of the file colour their vertices, these
                // show their material's colour through the vertices as well.
                lv.v.color = look.color;
            }
            auto [it, added] = m_join.try_emplace(KeyOf(lv), static_cast<std::uint32_t>(m_vertices.size()));
            if (added) m_vertices.push_back(lv);
            remap[i] = it->second;
        }

        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices < 3 || !face.mIndices) continue;  // points and lines are not faces
            if (m_indices.size() + face.mNumIndices > kMaxIndices) {
                *why = "mesh too large (too many face indices)";
                return false;
            }
            MeshFace out;
            out.firstIndex = static_cast<std::uint32_t>(m_indices.size());
            out.indexCount = face.mNumIndices;
            out.color = look.color;
            out.material = look.material;
            out.texture = look.texture;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                // A mirroring frame turns the face over; reverse it to keep its front outside.
                const unsigned local = face.mIndices[mirrored ? face.mNumIndices - 1 - k : k];
                if (local >= mesh.mNumVertices) {
                    *why = "face refers to a missing vertex";
                    return false;
                }
                m_indices.push_back(remap[local]);
            }
            m_faces.push_back(std::move(out));
        }
        return true;
    }

    // Smooth normals where the file gave none: the average of the normals of
    // the faces sharing the vertex, as MeshBuilder::GenerateNormals makes them.
    void GenerateMissingNormals() {
        bool missing = false;
        for (const auto& lv : m_vertices) missing |= !lv.hasNormal;
        if (!missing) return;
        std::vector<Vector3> sum(m_vertices.size());
        for (const MeshFace& face : m_faces) {
            const std::uint32_t* idx = &m_indices[face.firstIndex];
            const Vector3& v0 = m_vertices[idx[0]].v.position;
            const Vector3 n =
                Normalize(Cross(m_vertices[idx[1]].v.position - v0, m_vertices[idx[2]].v.position - v0));
            for (std::uint32_t k = 0; k < face.indexCount; ++k) sum[idx[k]] += n;
        }
        for (std::size_t i = 0; i < m_vertices.size(); ++i)
            if (!m_vertices[i].hasNormal) m_vertices[i].v.normal = Normalize(sum[i]);
    }

    const aiScene& m_scene;
    std::vector<FaceLook> m_looks;
    std::vector<LoadVertex> m_vertices;
    std::unordered_map<VertexKey, std::uint32_t, VertexKeyHash> m_join;
    std::vector<std::uint32_t> m_indices;
    std::vector<MeshFace> m_faces;
    std::string m_name;
    bool m_vertexColors = false;
};

// What a mesh of these counts holds once loaded.
std::uint64_t RetainedBytes(std::uint64_t vertices, std::uint64_t faces, std::uint64_t indices) {
    return vertices * sizeof(MeshVertex) + faces * sizeof(MeshFace) + indices * sizeof(std::uint32_t);
}
// What the load takes at its peak besides: the file's bytes, assimp's scene
// (a vertex per face corner with its normal, coordinates and the joining
// pass's tables) and our merging tables. Measured on DirectX grids of 64 Ki
// to 4 Mi triangles (bench/mesh_memory_bench peak): 207 to 221 bytes per
// corner at the peak, all of it included; 250 on top of what is kept leaves
// room for meshes with more per corner (normals, coordinates, colours).
constexpr std::uint64_t kImportBytesPerCorner = 250;
std::uint64_t PeakBytes(std::uint64_t fileBytes, std::uint64_t vertices, std::uint64_t faces,
                        std::uint64_t indices) {
    return fileBytes + RetainedBytes(vertices, faces, indices) + indices * kImportBytesPerCorner;
}

// Reads the whole file once, within the size limit, without waiting on
// anything that is not a regular file.
bool ReadMeshFile(const std::string& path, std::string* bytes, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = "cannot read the file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    if (st.st_size == 0) {
        *why = "the file is empty";
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
        *why = "the file is over 256 MiB";
        return false;
    }
    bytes->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = "cannot read the file";
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    if (got == 0) {
        *why = "the file is empty";
        return false;
    }
    return true;
}

// Checks the file's bytes before assimp sees them; gives the extension whose
// importer reads them. A DirectX file may be rewritten (see PrepareDirectX):
// assimp reads `file` as it is afterwards.
bool CheckFile(const std::string& path, std::string& file, std::string* ext, std::string* meshName,
               std::string* why, detail::DirectXCounts* counts) {
    const std::uintmax_t size = file.size();
    // The head of the file, for the checks that assimp's readers need first.
    const std::string headBytes = file.substr(0, kHeadBytes);
    const std::size_t got = headBytes.size();
    const char* head = headBytes.data();
    *ext = Lower(std::filesystem::path(path).extension().string());
    if (!ext->empty()) ext->erase(0, 1);
    // A DirectX file is known by its header whatever its name.
    if (got >= 4 && std::memcmp(head, "xof ", 4) == 0) {
        *ext = "x";
        if (!detail::DirectXHeaderWellFormed(head, got, why)) return false;
        return detail::PrepareDirectX(file, meshName, why, counts);
    }
    if (*ext == "x") {
        *why = "not a DirectX file (no \"xof\" header)";
        return false;
    }
    if (std::find(kFormats.begin(), kFormats.end(), *ext) == kFormats.end()) {
        *why = ext->empty() ? "unknown mesh format" : "unsupported mesh format \"." + *ext + "\"";
        return false;
    }
    if (*ext == "ply") {
        const detail::PlyHeaderCheck ply = detail::CheckPlyHeader(headBytes);
        if (ply != detail::PlyHeaderCheck::Good) {
            *why = ply == detail::PlyHeaderCheck::NoFaces ? "no faces (the file holds points only)"
                                                          : "damaged PLY header";
            return false;
        }
    }
    if ((*ext == "ply" && !detail::PlyNumbersWellFormed(file, why)) ||
        (*ext == "stl" && !detail::StlNumbersWellFormed(file, why)))
        return false;
    if (*ext == "glb" && !detail::GlbHeaderWellFormed(headBytes, size)) {
        *why = "damaged binary glTF header";
        return false;
    }
    if (*ext == "dae") return detail::ColladaWellFormed(file, why);
    return true;
}

}  // namespace

bool MeshBuilder::Load(const std::string& path, const TextureLoader& textures, std::string* error) {
    return Load(path, textures, error, nullptr);
}

bool MeshBuilder::Load(const std::string& path, const TextureLoader& textures, std::string* error,
                       const std::shared_ptr<MemoryBudget>& budget) {
    std::string why;
    bool outOfMemory = false;
    std::uint64_t estimate = 0;  // bytes the load needs at its peak, as far as known
    auto fail = [&]() {
        if (error)
            *error = outOfMemory ? NotEnoughMemoryText(path, (budget ? budget->Used() : 0) + estimate)
                                 : path + ": " + why;
        m_vertices.clear();
        m_indices.clear();
        m_faces.clear();
        m_charge.reset();
        m_revision = NewRevision();
        return false;
    };
    auto fits = [&](std::uint64_t bytes) {
        estimate = bytes;
        outOfMemory = budget && !budget->Fits(bytes);
        return !outOfMemory;
    };
    // What this builder holds now goes when the load succeeds: it does not count against the new mesh.
    m_charge.reset();

    std::string file, ext, directXName;
    detail::DirectXCounts counts;
    if (!ReadMeshFile(path, &file, &why) || !CheckFile(path, file, &ext, &directXName, &why, &counts))
        return fail();
    // A DirectX file's counts are known before assimp allocates anything.
    if (counts.vertices > kMaxVertices || counts.faces > kMaxFaces) {
        why = "mesh too large (over 4 Mi vertices or faces)";
        return fail();
    }
    if (counts.indices > kMaxIndices) {
        why = "mesh too large (too many face indices)";
        return fail();
    }
    if (!fits(PeakBytes(file.size(), counts.vertices, counts.faces, counts.indices))) return fail();

    Assimp::Importer importer;
    KeepOnlyImporter(importer, ext);
    // assimp reads the checked bytes, and any other file only through our rules.
    auto* io =
        new detail::GuardedIOSystem(path, {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()},
                                    kMaxFileBytes, kMaxFileBytes);
    importer.SetIOHandler(io);  // owned by the importer from here
    // Smooth normals are made below where a file has none: never ask assimp for
    // them too (GenNormals with GenSmoothNormals aborts), and no triangulation so
    // polygons stay polygons.
    const unsigned flags =
        aiProcess_ConvertToLeftHanded | aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;
    if (!importer.ValidateFlags(flags)) {
        why = "mesh import set-up refused";
        return fail();
    }
    const aiScene* scene = nullptr;
    try {
        scene = importer.ReadFile(path, flags);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        return fail();
    } catch (const std::exception& e) {
        why = std::string("damaged mesh file (") + e.what() + ")";
        return fail();
    }
    // A side file refused by our rules fails the load, even where the importer
    // would carry on without it.
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) ||
        !io->Refusal().empty()) {
        const char* reason = importer.GetErrorString();
        why = !io->Refusal().empty() ? io->Refusal()
                                     : std::string("damaged or unreadable mesh file") +
                                           (reason && *reason ? std::string(" (") + reason + ")" : "");
        return fail();
    }
    // Other formats show their size only now, before we copy them.
    {
        std::uint64_t v = 0, f = 0, i = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            if (!scene->mMeshes[m]) continue;
            v += scene->mMeshes[m]->mNumVertices;
            f += scene->mMeshes[m]->mNumFaces;
            i += std::uint64_t{scene->mMeshes[m]->mNumFaces} * 3;
        }
        if (!fits(std::max(estimate, RetainedBytes(v, f, i) * 2))) return fail();
    }

    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<MeshFace> faces;
    std::string name;
    bool vertexColors = false;
    try {
        SceneMerger merger(*scene, ConvertMaterials(*scene, ext == "x", textures));
        if (!merger.Run(&why)) return fail();
        vertices = merger.TakeVertices();
        indices = std::move(merger.Indices());
        faces = std::move(merger.Faces());
        name = merger.Name();
        vertexColors = merger.HasVertexColors();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        return fail();
    }
    if (budget) {
        const std::uint64_t held = RetainedBytes(vertices.size(), faces.size(), indices.size());
        m_charge = budget->Charge(held);
        if (!m_charge) {
            estimate = held;
            outOfMemory = true;
            return fail();
        }
    }

    m_vertices = std::move(vertices);
    m_indices = std::move(indices);
    m_faces = std::move(faces);
    m_revision = NewRevision();
    m_quality = kRenderGouraud;
    // Vertex colours win over face colours where a file has both; they are
    // shaded like face colours, and Gouraud-interpolated across each face.
    m_colorSource = vertexColors ? ColorSource::FromVertex : ColorSource::FromFace;
    m_perspective = false;
    SetName(ext == "x" ? directXName : name);
    return true;
}

}  // namespace rm
