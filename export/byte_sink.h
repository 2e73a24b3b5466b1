// Byte sinks: where the BMP writer and the GIF encoder put their bytes. A
// MemorySink collects them in a vector (tests, tools that post-process); a
// FileSink writes a file through a buffered stdio stream. Every Write reports
// whether all bytes went out; once a write failed, a sink stays failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// Creates (or truncates) the file on Open. Close reports whether everything
// written reached the file; the destructor closes without reporting.
class FileSink final : public ByteSink {
  public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool Open(const std::string& path);
    bool Write(const void* data, std::size_t size) override;
    bool Close();

  private:
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

}  // namespace zv
