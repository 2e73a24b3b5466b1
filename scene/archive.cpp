/*
 * Stores and loads little-endian numbers, raw bytes and length-prefixed strings, either through a
 * buffer over a stdio file or directly over memory. The directions fail differently: a write error
 * sets a flag that stays set, turns later writes into no-ops and shows in the result of Flush and
 * Close, while a read that runs short throws ArchiveEndOfFile. A file-backed archive borrows its
 * File, which must stay open until the last Flush and outlive the archive.
 */
#include "scene/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace zv {

bool File::Open(const std::string& path, Mode mode) {
    Close();
    // The "x" makes the open fail if the file already exists, so the third mode never overwrites
    // one.
    m_file = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : mode == Mode::Write ? "wb" : "wbx");
    if (!m_file) return false;
    m_path = path;
    // UINT64_MAX means the length is unknown; BytesLeft passes it on, and the length check in
    // ReadString then never fires.
    m_length = UINT64_MAX;
    struct stat st {};
    const bool known = fstat(fileno(m_file), &st) == 0;
    // A folder opens for reading here but has nothing to read: say so now
    // rather than with an end-of-file error later.
    if (mode == Mode::Read && known && S_ISDIR(st.st_mode)) {
        Close();
        // Set after Close, since fclose may change errno.
        errno = EISDIR;
        return false;
    }
    // Only a regular file has a size worth trusting; a pipe reads until it ends.
    if (mode == Mode::Read && known && S_ISREG(st.st_mode)) m_length = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool File::Close() {
    if (!m_file) return true;
    // fclose can be the first to report that buffered data did not reach the disk, so its result
    // counts. The handle is gone even on failure.
    bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}

ArchiveEndOfFile::ArchiveEndOfFile(const std::string& name, std::uint64_t offset)
    : std::runtime_error(name + ": unexpected end of file after " + std::to_string(offset) + " bytes"),
      m_offset(offset) {}

// At least 16 bytes of buffer: with none, the copy loop in WriteBytes would never advance. Storing
// to an unopened file counts as failed from the start; loading from one throws at the first read.
Archive::Archive(File& file, Mode mode, std::size_t bufferSize)
    : m_mode(mode), m_name(file.GetPath()), m_file(&file), m_buffer(std::max<std::size_t>(bufferSize, 16)) {
    if (mode == Mode::Load) m_length = file.GetLength();
    if (!file.IsOpen()) m_writeError = mode == Mode::Store;
}

Archive::Archive(std::span<const std::uint8_t> bytes, std::string name)
    : m_mode(Mode::Load), m_name(std::move(name)), m_in(bytes), m_memory(true), m_length(bytes.size()) {}

Archive::Archive(std::vector<std::uint8_t>* out)
    : m_mode(Mode::Store), m_name("memory"), m_out(out), m_memory(true) {}

Archive::~Archive() {
    // The result is lost here; a caller that must know whether everything was written calls Close
    // itself.
    if (IsStoring()) Close();
}

// ---- storing ----

void Archive::WriteBytes(const void* data, std::size_t size) {
    if (!IsStoring() || m_closed || m_writeError) {
        m_writeError = true;
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_position += size;
    if (m_out) {
        m_out->insert(m_out->end(), bytes, bytes + size);
        return;
    }
    while (size > 0) {
        // Flushes only when more bytes need room: 20 bytes into an empty 16-byte buffer write out
        // 16 and leave 4 waiting.
        if (m_bufferEnd == m_buffer.size() && !Flush()) return;
        std::size_t n = std::min(size, m_buffer.size() - m_bufferEnd);
        std::memcpy(m_buffer.data() + m_bufferEnd, bytes, n);
        m_bufferEnd += n;
        bytes += n;
        size -= n;
    }
}

void Archive::WriteUInt32(std::uint32_t value) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    WriteBytes(b, 4);
}

void Archive::WriteFloat(float value) {
    WriteUInt32(std::bit_cast<std::uint32_t>(value));
}

// The prefix grows with the length: one byte up to 254, 0xFF and 16 bits up to 0xFFFD, otherwise
// 0xFF, 0xFFFF and 32 bits. A length of 300 (0x012C) is stored as FF 2C 01. 0xFFFE is kept out of
// the 16-bit form because ReadString takes it as the UTF-16 marker.
void Archive::WriteString(const std::string& text) {
    std::size_t n = text.size();
    if (n < 0xFF) {
        std::uint8_t b = static_cast<std::uint8_t>(n);
        WriteBytes(&b, 1);
    } else if (n < 0xFFFE) {
        std::uint8_t b[3] = {0xFF, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
        WriteBytes(b, 3);
    } else {
        if (n > UINT32_MAX) {
            m_writeError = true;
            return;
        }
        std::uint8_t b[3] = {0xFF, 0xFF, 0xFF};
        WriteBytes(b, 3);
        WriteUInt32(static_cast<std::uint32_t>(n));
    }
    WriteBytes(text.data(), n);
}

bool Archive::Flush() {
    if (!IsStoring()) return true;
    if (m_file && m_bufferEnd > 0 && !m_writeError) {
        if (!m_file->IsOpen() ||
            std::fwrite(m_buffer.data(), 1, m_bufferEnd, m_file->Handle()) != m_bufferEnd ||
            std::fflush(m_file->Handle()) != 0)
            m_writeError = true;
    }
    // Emptied after a failure too: those bytes are dropped, and the error flag keeps the loss
    // visible.
    m_bufferEnd = 0;
    return !m_writeError;
}

bool Archive::Close() {
    if (m_closed) return !m_writeError;
    bool ok = Flush();
    // Ends the archive only; the File stays open for its owner to close.
    m_closed = true;
    return ok;
}

// ---- loading ----

std::uint64_t Archive::BytesLeft() const {
    if (m_length == UINT64_MAX) return UINT64_MAX;
    return m_length > m_position ? m_length - m_position : 0;
}

void Archive::ThrowEndOfFile() const {
    throw ArchiveEndOfFile(m_name, m_position);
}

bool Archive::FillBuffer() {
    if (!m_file || !m_file->IsOpen()) return false;
    m_bufferPos = 0;
    // Overwrites the buffer, so it may be called only once all of it has been consumed. A read
    // error that yields no bytes looks the same as the end of the file.
    m_bufferEnd = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file->Handle());
    return m_bufferEnd > 0;
}

void Archive::ReadBytes(void* data, std::size_t size) {
    if (!IsLoading()) ThrowEndOfFile();
    auto* out = static_cast<std::uint8_t*>(data);
    if (m_memory) {
        // Subtracting cannot wrap, as m_position never passes the end, whereas adding a huge size
        // to it could.
        if (size > m_in.size() - m_position) {
            m_position = m_in.size();
            ThrowEndOfFile();
        }
        std::memcpy(out, m_in.data() + m_position, size);
        m_position += size;
        return;
    }
    while (size > 0) {
        // Bytes copied before the end stay in the caller's memory and are counted, so the
        // exception tells how far the data really went.
        if (m_bufferPos == m_bufferEnd && !FillBuffer()) ThrowEndOfFile();
        std::size_t n = std::min(size, m_bufferEnd - m_bufferPos);
        std::memcpy(out, m_buffer.data() + m_bufferPos, n);
        m_bufferPos += n;
        m_position += n;
        out += n;
        size -= n;
    }
}

std::uint32_t Archive::ReadUInt32() {
    std::uint8_t b[4];
    ReadBytes(b, 4);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

float Archive::ReadFloat() {
    return std::bit_cast<float>(ReadUInt32());
}

namespace {

// Writes one code point as one to four bytes; U+20AC becomes E2 82 AC. Surrogates are not checked
// here: ReadString combines or replaces them first.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// One length prefix without the UTF-16 marker's meaning.
std::size_t Archive::ReadLength() {
    std::uint8_t b;
    ReadBytes(&b, 1);
    if (b < 0xFF) return b;
    std::uint8_t w[2];
    ReadBytes(w, 2);
    std::uint32_t n16 = static_cast<std::uint32_t>(w[0]) | static_cast<std::uint32_t>(w[1]) << 8;
    if (n16 < 0xFFFF) return n16;
    return ReadUInt32();
}

std::string Archive::ReadString() {
    std::uint8_t b;
    ReadBytes(&b, 1);
    std::uint64_t n = b;
    bool wide = false;
    if (b == 0xFF) {
        std::uint8_t w[2];
        ReadBytes(w, 2);
        n = static_cast<std::uint32_t>(w[0]) | static_cast<std::uint32_t>(w[1]) << 8;
        if (n == 0xFFFE) {
            wide = true;
            // After the marker comes a second prefix, counting 16-bit units rather than bytes,
            // hence the doubling below. The 64-bit n keeps that from overflowing.
            n = ReadLength();
        } else if (n == 0xFFFF) {
            n = ReadUInt32();
        }
    }
    std::uint64_t bytes = wide ? n * 2 : n;
    // A length beyond the end can only come from a damaged file: end the read
    // before allocating anything for it.
    if (bytes > BytesLeft()) {
        m_position = m_length;
        ThrowEndOfFile();
    }
    // Grow with the data really read when the size is unknown.
    std::string raw;
    constexpr std::size_t kChunk = 65536;
    // With an unknown size, a false length of 4 GB fails after at most one 64 KiB chunk more than
    // the data that arrived.
    while (raw.size() < bytes) {
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, bytes - raw.size()));
        std::size_t old = raw.size();
        raw.resize(old + take);
        ReadBytes(raw.data() + old, take);
    }
    if (!wide) return raw;

    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        std::uint32_t unit = static_cast<std::uint8_t>(raw[i]) | static_cast<std::uint8_t>(raw[i + 1]) << 8;
        // A high surrogate counts only with a low one after it: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600. The extra step of 2 then skips the second unit.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < raw.size()) {
            std::uint32_t low = static_cast<std::uint8_t>(raw[i + 2]) | static_cast<std::uint8_t>(raw[i + 3])
                                                                            << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // An unpaired surrogate has no valid UTF-8 form and becomes U+FFFD.
        AppendUtf8(text, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return text;
}

}  // namespace zv
