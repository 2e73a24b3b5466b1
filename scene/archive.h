// Archive: the little-endian byte stream scene files are made of, with the
// encodings the files have always used:
//   int32, uint32  4 bytes, least significant first;
//   float          the 4 bytes of the IEEE single, least significant first;
//   string         a length prefix, then the bytes, no terminator. A length
//                  below 255 is one byte; up to 65533 it is 0xFF and a uint16;
//                  longer it is 0xFF, the uint16 0xFFFF and a uint32. Strings
//                  are kept as the bytes they are (the system's ANSI text).
// In the uint16, 0xFFFE is the marker of a UTF-16 string: another length
// prefix follows, counting 16-bit units, then the units. This system never
// writes one; the reader accepts it and turns the text into UTF-8, so a file
// from another writer of the same format reads instead of failing mid-way.
//
// An archive either stores or loads, over an open File (buffered, 4096 bytes
// by default) or over memory. Loading past the end throws ArchiveEndOfFile,
// the one exception the system uses; nothing else throws. A string length is
// checked against the bytes left before anything is allocated, so a damaged
// length ends the read with that same error. Storing never throws: a failed
// write is remembered, further writes are dropped, and Flush/Close report it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv {

// A file read or written by the scene file code (the framework's CFile).
class File {
  public:
    enum class Mode { Read, Write, CreateNew };
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Write creates the file or replaces an existing one; CreateNew writes a
    // file that must not exist yet (it fails when anything, even a symbolic
    // link, stands under the name).
    bool Open(const std::string& path, Mode mode);
    // False when the file was open for writing and could not be completed.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    std::FILE* Handle() const { return m_file; }
    const std::string& GetPath() const { return m_path; }
    // Size in bytes when opened for reading; UINT64_MAX when not known.
    std::uint64_t GetLength() const { return m_length; }

  private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint64_t m_length = UINT64_MAX;
};

class ArchiveEndOfFile : public std::runtime_error {
  public:
    ArchiveEndOfFile(const std::string& name, std::uint64_t offset);
    std::uint64_t Offset() const { return m_offset; }

  private:
    std::uint64_t m_offset;
};

class Archive {
  public:
    enum class Mode { Store, Load };
    static constexpr std::size_t kDefaultBufferSize = 4096;

    // Over a file opened for reading (Load) or writing (Store). The file must
    // stay open while the archive lives; the archive does not close it.
    Archive(File& file, Mode mode, std::size_t bufferSize = kDefaultBufferSize);
    // Loading from memory that stays valid while the archive lives.
    explicit Archive(std::span<const std::uint8_t> bytes, std::string name = "memory");
    // Storing: every byte is appended to *out (a pointer, so that a vector
    // passed by name is always read, never overwritten).
    explicit Archive(std::vector<std::uint8_t>* out);
    // A storing archive flushes what it still holds.
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsStoring() const { return m_mode == Mode::Store; }
    bool IsLoading() const { return m_mode == Mode::Load; }

    // ---- storing ----
    void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
    void WriteUInt32(std::uint32_t value);
    void WriteFloat(float value);
    void WriteString(const std::string& text);
    void WriteBytes(const void* data, std::size_t size);
    // Hands the buffer to the file; false once any write has failed.
    bool Flush();
    // Flush; the archive takes no more data afterwards.
    bool Close();
    bool HasWriteError() const { return m_writeError; }

    // ---- loading (each throws ArchiveEndOfFile when the input runs out) ----
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    std::uint32_t ReadUInt32();
    float ReadFloat();
    std::string ReadString();
    void ReadBytes(void* data, std::size_t size);
    // Bytes still to read; UINT64_MAX when the file's size is not known.
    std::uint64_t BytesLeft() const;

    // Bytes read or written so far.
    std::uint64_t GetPosition() const { return m_position; }
    const std::string& GetName() const { return m_name; }

  private:
    bool FillBuffer();
    [[noreturn]] void ThrowEndOfFile() const;
    std::size_t ReadLength();

    Mode m_mode;
    std::string m_name;
    File* m_file = nullptr;
    std::vector<std::uint8_t>* m_out = nullptr;
    std::span<const std::uint8_t> m_in;
    bool m_memory = false;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_bufferPos = 0, m_bufferEnd = 0;
    std::uint64_t m_position = 0;
    std::uint64_t m_length = UINT64_MAX;
    bool m_writeError = false;
    bool m_closed = false;
};

}  // namespace zv
