// Temporary: a weak stand-in for mesh loading, which is still being written,
// so that these tests link. Remove this file as soon as the real one is in.
#include "scene/engine/mesh_builder.h"

namespace rm {

__attribute__((weak)) bool MeshBuilder::Load(const std::string&, const TextureLoader&, std::string*) {
    return false;
}

}  // namespace rm
