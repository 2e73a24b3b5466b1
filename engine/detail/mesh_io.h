// Internal to the engine: the only way assimp reaches files. A mesh load
// reads its file once and checks it; assimp then gets exactly those bytes
// when it opens the file, and every other file an importer opens (an .obj's
// material library, a .gltf's buffers and images) passes our rules first:
// only regular files, opened without waiting (a named pipe or a device is
// refused, never read), none over the per-file limit, and no more than the
// per-load total in all. Nothing is ever opened for writing.
#pragma once

#include <assimp/IOSystem.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace rm::detail {

class GuardedIOSystem final : public Assimp::IOSystem {
  public:
    // mainPath is served from mainBytes, which must outlive the importer's use of it.
    GuardedIOSystem(std::string mainPath, std::span<const std::uint8_t> mainBytes, std::uint64_t maxFileBytes,
                    std::uint64_t maxTotalBytes);

    bool Exists(const char* path) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;

    // The first side file refused, with the reason ("" when none was).
    const std::string& Refusal() const { return m_refusal; }

  private:
    std::string m_mainPath;
    std::span<const std::uint8_t> m_mainBytes;
    std::uint64_t m_maxFileBytes;
    std::uint64_t m_maxTotalBytes;
    std::uint64_t m_opened = 0;  // bytes of side files handed out so far
    std::string m_refusal;
};

}  // namespace rm::detail
