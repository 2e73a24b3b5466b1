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

// Checks a whole DirectX file (compressed ones after inflating them): every
// token fits in the file, and no count that assimp sizes an array by exceeds
// kMaxDirectXCount. On success *meshName is the name of the file's first Mesh
// (empty when it has none), which assimp does not keep.
inline constexpr unsigned long kMaxDirectXCount = 16ul << 20;
bool DirectXContentWellFormed(const std::string& file, std::string* meshName, std::string* why);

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

// A COLLADA document that is well formed, with ASCII names, numbers only in
// the elements that hold numbers, counts that are numbers within
// kMaxDirectXCount, and arrays holding exactly their count of values: assimp's
// reader trusts all of these.
bool ColladaWellFormed(std::string_view file, std::string* why);

// A binary glTF header whose total and chunk lengths fit in the file; assimp
// allocates the chunks by the lengths it reads there.
bool GlbHeaderWellFormed(std::string_view head, std::uint64_t fileSize);

}  // namespace rm::detail
