// Temporary: weak stand-ins for engine parts that are still being written
// (mesh loading), so that these tests link. Remove this file as soon as the
// real ones are in.
#include "scene/engine/mesh_builder.h"

namespace rm {

__attribute__((weak)) bool MeshBuilder::Load(const std::string&, const TextureLoader&, std::string*) { return false; }

}  // namespace rm
