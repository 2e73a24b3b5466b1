// Byte sinks: where the BMP writer and the GIF encoder put their bytes. A
// MemorySink collects them in a vector (tests, tools that post-process); a
// FileSink writes a file atomically (common/atomic_file.h): the file appears
// under its name, complete, only when Close succeeds. Every Write reports
// whether all bytes went out; once a write failed, a sink stays failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"

namespace zv {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Appends size bytes; false when they could not all be written.
    virtual bool Write(const void* data, std::size_t size) = 0;
};

class MemorySink final : public ByteSink {
  public:
    bool Write(const void* data, std::size_t size) override;
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::vector<std::uint8_t> TakeBytes() { return std::move(m_bytes); }

  private:
    std::vector<std::uint8_t> m_bytes;
};

// Open starts the file (a temporary beside it); Close puts it in place and
// reports whether everything written reached it. Dropping a sink that was not
// closed, or a failed Close, leaves whatever stood under the name before.
class FileSink final : public ByteSink {
  public:
    FileSink() = default;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool Open(const std::string& path);
    bool Write(const void* data, std::size_t size) override;
    bool Close();
    // "PATH: reason" of the first failure.
    const std::string& Error() const { return m_file.Error(); }

  private:
    AtomicFile m_file;
};

}  // namespace zv
