#include "engine/detail/mesh_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <assimp/IOStream.hpp>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace rm::detail {

namespace {

// A stream over bytes held in memory: the checked mesh file, or a side file
// read whole (so that it cannot change or grow behind the importer's back).
class BytesStream final : public Assimp::IOStream {
  public:
    explicit BytesStream(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    explicit BytesStream(std::vector<std::uint8_t> owned) : m_owned(std::move(owned)), m_bytes(m_owned) {}

    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || count == 0 || !buffer) return 0;
        const std::size_t n = std::min(count, (m_bytes.size() - m_pos) / size);
        if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n * size);
        m_pos += n * size;
        return n;
    }
    std::size_t Write(const void*, std::size_t, std::size_t) override { return 0; }
    aiReturn Seek(std::size_t offset, aiOrigin origin) override {
        // Offsets from the end come as negative values in a size_t: wrap round.
        const std::size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? m_pos : m_bytes.size();
        const std::size_t to = base + offset;
        if (to > m_bytes.size()) return aiReturn_FAILURE;
        m_pos = to;
        return aiReturn_SUCCESS;
    }
    std::size_t Tell() const override { return m_pos; }
    std::size_t FileSize() const override { return m_bytes.size(); }
    void Flush() override {}

  private:
    std::vector<std::uint8_t> m_owned;
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

bool ReadOnlyMode(const char* mode) {
    return !mode || (!std::strchr(mode, 'w') && !std::strchr(mode, 'a') && !std::strchr(mode, '+'));
}

}  // namespace

GuardedIOSystem::GuardedIOSystem(std::string mainPath, std::span<const std::uint8_t> mainBytes,
                                 std::uint64_t maxFileBytes, std::uint64_t maxTotalBytes)
    : m_mainPath(std::move(mainPath)),
      m_mainBytes(mainBytes),
      m_maxFileBytes(maxFileBytes),
      m_maxTotalBytes(maxTotalBytes) {}

bool GuardedIOSystem::Exists(const char* path) const {
    if (!path) return false;
    if (m_mainPath == path) return true;
    // Anything that stands there "exists", so that the importer opens it and
    // Open can refuse it with a reason rather than the file going unmentioned.
    struct stat st {};
    return ::stat(path, &st) == 0;
}

Assimp::IOStream* GuardedIOSystem::Open(const char* path, const char* mode) {
    if (!path || !ReadOnlyMode(mode)) return nullptr;
    if (m_mainPath == path) return new BytesStream(m_mainBytes);
    auto refuse = [&](const std::string& why) -> Assimp::IOStream* {
        if (m_refusal.empty()) m_refusal = std::string(path) + ": " + why;
        return nullptr;
    };
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;  // a missing side file is the importer's to report
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > m_maxFileBytes)
        return refuse("the file is over " + std::to_string(m_maxFileBytes >> 20) + " MiB");
    if (m_opened + size > m_maxTotalBytes)
        return refuse("the files of one mesh are over " + std::to_string(m_maxTotalBytes >> 20) + " MiB");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::strerror(errno));
        if (n == 0) break;  // shrank meanwhile: what is there
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    m_opened += got;
    return new BytesStream(std::move(bytes));
}

void GuardedIOSystem::Close(Assimp::IOStream* stream) {
    delete stream;
}

}  // namespace rm::detail
