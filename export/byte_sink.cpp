#include "export/byte_sink.h"

#include <new>

namespace zv {

bool MemorySink::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

FileSink::~FileSink() {
    if (m_file) std::fclose(m_file);
}

bool FileSink::Open(const std::string& path) {
    if (m_file) Close();
    m_failed = false;
    m_file = std::fopen(path.c_str(), "wb");
    return m_file != nullptr;
}

bool FileSink::Write(const void* data, std::size_t size) {
    if (!m_file || m_failed) return false;
    if (size != 0 && std::fwrite(data, 1, size, m_file) != size) m_failed = true;
    return !m_failed;
}

bool FileSink::Close() {
    if (!m_file) return false;
    // fclose flushes the stream's buffer: a full disk shows up here.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed && !m_failed;
}

}  // namespace zv
