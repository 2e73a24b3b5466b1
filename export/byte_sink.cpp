/*
 * Appends output to a growing vector or forwards it to an AtomicFile, whose results are returned
 * unchanged.
 */
#include "export/byte_sink.h"

#include <new>

namespace zv {

bool MemorySink::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        // A failed allocation leaves the vector as it was, with no partial append.
        return false;
    }
    return true;
}

bool FileSink::Open(const std::string& path) {
    return m_file.Open(path);
}

bool FileSink::Write(const void* data, std::size_t size) {
    return m_file.Write(data, size);
}

bool FileSink::Close() {
    return m_file.Commit();
}

}  // namespace zv
