// Everything of MeshBuilder but Load (mesh_load.cpp).
#include "engine/mesh_builder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>

namespace rm {

// One counter serves the whole process and starts handing out at 1. Relaxed order is enough
// because only uniqueness matters, and fetch_add gives that across threads.
std::uint64_t MeshBuilder::NewRevision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Only the geometry goes; quality, colour source, perspective and chrome wrap stay as set.
void MeshBuilder::Empty() {
    m_vertices.clear();
    m_indices.clear();
    m_faces.clear();
    m_revision = NewRevision();
}

std::uint32_t MeshBuilder::AddVertex(const MeshVertex& vertex) {
    m_vertices.push_back(vertex);
    m_revision = NewRevision();
    return static_cast<std::uint32_t>(m_vertices.size() - 1);
}

// Every index is checked before the arrays are touched, so a refused face changes neither mesh nor
// revision. Indices of all faces share one list: after a triangle and a quad, the next face gets
// firstIndex 7.
std::uint32_t MeshBuilder::AddFace(std::span<const std::uint32_t> vertexIndices) {
    if (vertexIndices.size() < 3) return UINT32_MAX;
    for (std::uint32_t index : vertexIndices)
        if (index >= m_vertices.size()) return UINT32_MAX;
    MeshFace face;
    face.firstIndex = static_cast<std::uint32_t>(m_indices.size());
    face.indexCount = static_cast<std::uint32_t>(vertexIndices.size());
    m_indices.insert(m_indices.end(), vertexIndices.begin(), vertexIndices.end());
    m_faces.push_back(face);
    m_revision = NewRevision();
    return static_cast<std::uint32_t>(m_faces.size() - 1);
}

// Only the first three corners count. For (0,0,0), (0,1,0), (1,0,0) the cross product is (0,0,-1),
// towards the side from which they run clockwise.
Vector3 MeshBuilder::FaceNormal(std::size_t face) const {
    if (face >= m_faces.size()) return {};
    const MeshFace& f = m_faces[face];
    if (f.indexCount < 3) return {};
    const Vector3& v0 = m_vertices[m_indices[f.firstIndex]].position;
    const Vector3& v1 = m_vertices[m_indices[f.firstIndex + 1]].position;
    const Vector3& v2 = m_vertices[m_indices[f.firstIndex + 2]].position;
    return Normalize(Cross(v1 - v0, v2 - v0));
}

void MeshBuilder::GenerateNormals() {
    std::vector<Vector3> sums(m_vertices.size());
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        const Vector3 n = FaceNormal(i);
        const MeshFace& f = m_faces[i];
        // Unit normals are summed, so a large face weighs no more than a small one.
        for (std::uint32_t k = 0; k < f.indexCount; ++k) sums[m_indices[f.firstIndex + k]] += n;
    }
    // A vertex no face uses keeps the normal it had.
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        const Vector3 n = Normalize(sums[i]);
        // Face normals that cancel out also give a zero sum, and the vertex then keeps its old
        // normal too.
        if (!(n == Vector3{})) m_vertices[i].normal = n;
    }
    m_revision = NewRevision();
}

Box MeshBuilder::GetBox() const {
    if (m_vertices.empty()) return {};
    // Starts from a real vertex, since a zero box would stretch the bounds to the origin for a
    // mesh lying away from it.
    Box box{m_vertices.front().position, m_vertices.front().position};
    for (const MeshVertex& v : m_vertices) {
        box.min = {std::min(box.min.x, v.position.x), std::min(box.min.y, v.position.y),
                   std::min(box.min.z, v.position.z)};
        box.max = {std::max(box.max.x, v.position.x), std::max(box.max.y, v.position.y),
                   std::max(box.max.z, v.position.z)};
    }
    return box;
}

void MeshBuilder::Scale(float sx, float sy, float sz) {
    // norm(n / s) written as the cofactor form n * (sy sz, sx sz, sx sy), which
    // has the same direction when no factor is zero (up to the determinant's
    // sign, restored below) and still gives the limiting normal of a mesh
    // flattened by a zero factor instead of dividing by zero.
    const float det = sx * sy * sz;
    // With scale (-1, 1, 1) the normal (1, 0, 0) comes out of the cofactor form unchanged, and the
    // sign turns it to (-1, 0, 0), as n / s would.
    const float sign = det < 0.0f ? -1.0f : 1.0f;
    for (MeshVertex& v : m_vertices) {
        v.position = {v.position.x * sx, v.position.y * sy, v.position.z * sz};
        const Vector3 n{v.normal.x * sy * sz, v.normal.y * sx * sz, v.normal.z * sx * sy};
        v.normal = Normalize(n * sign);
    }
    m_revision = NewRevision();
}

void MeshBuilder::Translate(float tx, float ty, float tz) {
    const Vector3 t{tx, ty, tz};
    for (MeshVertex& v : m_vertices) v.position += t;
    m_revision = NewRevision();
}

void MeshBuilder::SetColor(D3DCOLOR color) {
    for (MeshFace& f : m_faces) f.color = color;
    for (MeshVertex& v : m_vertices) v.color = color;
    m_revision = NewRevision();
}

void MeshBuilder::SetTexture(const std::shared_ptr<Texture>& texture) {
    for (MeshFace& f : m_faces) f.texture = texture;
}

void MeshBuilder::SetMaterial(const std::shared_ptr<Material>& material) {
    for (MeshFace& f : m_faces) f.material = material;
    m_revision = NewRevision();  // the renderer keeps the faces' materials per revision
}

void MeshBuilder::SetTextureCoordinates(std::uint32_t vertex, float u, float v) {
    // An index out of range is ignored and the revision stays.
    if (vertex >= m_vertices.size()) return;
    m_vertices[vertex].u = u;
    m_vertices[vertex].v = v;
    m_revision = NewRevision();
}

// The revision changes at this call, not at later writes through the reference, so call again for
// each batch of edits instead of keeping it.
std::vector<MeshFace>& MeshBuilder::MutableFaces() {
    m_revision = NewRevision();
    return m_faces;
}

// Merges vertices by position, lists the directed edges of all faces as id pairs, then requires
// each pair to be unique and its reverse to be present. An open border, a third face on an edge or
// a neighbour wound the other way therefore fails.
bool MeshBuilder::IsClosedSurface() const {
    if (m_faces.empty()) return false;
    // One id per distinct position (bit for bit).
    std::vector<std::uint32_t> order(m_vertices.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [this](std::uint32_t i) {
        const Vector3& p = m_vertices[i].position;
        // Comparing bits gives the sort a strict order even for NaN, which float comparison would
        // not; 0.0 and -0.0 count as different positions.
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(p.x),
                                            std::bit_cast<std::uint32_t>(p.y),
                                            std::bit_cast<std::uint32_t>(p.z)};
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    std::vector<std::uint32_t> id(m_vertices.size());
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Equal positions now stand side by side, so the id rises only where the key changes: A,
        // A, B get 0, 0, 1.
        if (k > 0 && key(order[k]) != key(order[k - 1])) ++next;
        id[order[k]] = next;
    }
    // Every directed edge once, and its reverse once.
    std::vector<std::uint64_t> edges;
    edges.reserve(m_indices.size());
    for (const MeshFace& face : m_faces) {
        // MutableFaces lets callers write any range, so it is checked here before m_indices is
        // read.
        if (face.indexCount < 3 || std::size_t{face.firstIndex} + face.indexCount > m_indices.size())
            return false;
        for (std::uint32_t k = 0; k < face.indexCount; ++k) {
            const std::uint32_t a = m_indices[face.firstIndex + k];
            // The modulo closes the polygon: a quad gives 0-1, 1-2, 2-3 and 3-0.
            const std::uint32_t b = m_indices[face.firstIndex + (k + 1) % face.indexCount];
            // An edge whose ends share a position has no direction to match, so it rejects the
            // whole mesh.
            if (a >= id.size() || b >= id.size() || id[a] == id[b]) return false;
            // The start id goes in the high half: an edge from 2 to 5 is 0x0000000200000005, and
            // swapping the halves below gives 5 to 2.
            edges.push_back(std::uint64_t{id[a]} << 32 | id[b]);
        }
    }
    // Both searches below rely on this order: duplicates become neighbours, and reverses can be
    // found by bisection.
    std::sort(edges.begin(), edges.end());
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end()) return false;
    for (const std::uint64_t e : edges) {
        const std::uint64_t reverse = (e << 32) | (e >> 32);
        if (!std::binary_search(edges.begin(), edges.end(), reverse)) return false;
    }
    return true;
}

// As with MutableFaces, the new revision covers only edits made before someone next reads it.
std::vector<MeshVertex>& MeshBuilder::MutableVertices() {
    m_revision = NewRevision();
    return m_vertices;
}

}  // namespace rm
