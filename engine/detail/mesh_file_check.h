// Internal to the engine: checks made on mesh files before assimp reads them,
// for the inputs its readers are known to mishandle (endless loops, reads past
// the buffer, allocations sized by a damaged count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rm::detail {

// The first 16 bytes of a DirectX file: "xof ", a four-digit version, the
// format ("txt ", "bin ", "tzip", "bzip") and the float size ("0032", "0064").
bool DirectXHeaderWellFormed(const char* head, std::size_t size, std::string* why);

// Makes a whole DirectX file ready for assimp and checks it. A compressed file
// ("tzip", "bzip") is inflated here and replaced in `file` by the same file
// uncompressed ("txt ", "bin "), so that the check and assimp read the very
// same bytes: assimp must be given `file` afterwards, never the file on disk.
// The check: every token fits in the file, no count that assimp sizes an
// array by exceeds kMaxDirectXCount, no name or string is longer than
// kMaxDirectXName. On success *meshName is the name of the file's first Mesh
// (empty when it has none), which assimp does not keep.
inline constexpr unsigned long kMaxDirectXCount = 16ul << 20;
inline constexpr std::size_t kMaxDirectXName = 1000;
// *counts (when given) receives the totals over every mesh of the file, as
// assimp will allocate them.
struct DirectXCounts {
    std::uint64_t vertices = 0, faces = 0, indices = 0;
};
bool PrepareDirectX(std::string& file, std::string* meshName, std::string* why,
                    DirectXCounts* counts = nullptr);

// A PLY header ending in end_header within `head` (the file's first bytes),
// whose lines assimp's reader takes as the format means them: comments and
// obj_info anywhere, free text lines between elements, elements and typed
// properties of printable ASCII words. Refused: a property after a line that
// is not one (the reader would drop it), an element the reader does not know
// holding data before one it knows (it would read that data as the known
// one's), a second vertex, face or tristrips element (it writes past what it
// made for the first), blank lines and anything but ASCII. NoFaces: a well-formed header
// that declares no faces (a point cloud), which is not a mesh.
enum class PlyHeaderCheck { Good, Damaged, NoFaces };
PlyHeaderCheck CheckPlyHeader(const std::string& head);

// An ASCII PLY body, or the coordinates of an ASCII STL file, made only of
// numbers the reader can read: assimp throws on any other from inside its
// parsers and leaks what it had built. Binary files pass unchecked.
bool PlyNumbersWellFormed(std::string_view file, std::string* why);
bool StlNumbersWellFormed(std::string_view file, std::string* why);

// A COLLADA document that is well formed, with ASCII names, numbers only in
// the elements that hold numbers, counts that are numbers within
// kMaxDirectXCount, and arrays holding exactly their count of values: assimp's
// reader trusts all of these.
bool ColladaWellFormed(std::string_view file, std::string* why);

// A binary glTF header whose total and chunk lengths fit in the file; assimp
// allocates the chunks by the lengths it reads there.
bool GlbHeaderWellFormed(std::string_view head, std::uint64_t fileSize);

}  // namespace rm::detail
