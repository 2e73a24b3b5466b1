/*
 * Runs stdio files through zlib in either direction, one buffer at a time. The path versions open
 * both files and pass the handles to the handle versions, and these end in Run, which resets the
 * codec, feeds it input blocks and has WriteOut drain the output buffer after each codec call. The
 * outcome passes through m_nResult, so a failure in WriteOut overwrites the codec's own code
 * there. The stream counters stay until the next run resets them, so BytesIn and BytesOut still
 * answer after a run ends.
 */
#include "scene/compress_stream.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace zv {

namespace {

// stdio buffers of our own files; the codec still sees 4096-byte blocks.
constexpr std::size_t kStdioBuffer = 1 << 16;

// Anything that is not a regular file, such as a pipe, gives 0, and ProgressPercent then reports
// 100 throughout. Otherwise the current position is taken off: at offset 16 of a 116-byte file the
// result is 100.
std::int64_t RemainingLength(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const long pos = std::ftell(f);
    return pos < 0 ? st.st_size : st.st_size - pos;
}

struct StdioFile {
    std::FILE* m_f = nullptr;
    std::vector<char> m_buffer;
    StdioFile(const std::string& path, const char* mode) : m_f(std::fopen(path.c_str(), mode)) {
        if (m_f) {
            m_buffer.resize(kStdioBuffer);
            std::setvbuf(m_f, m_buffer.data(), _IOFBF, m_buffer.size());
        }
    }
    // Returns false when the close loses data (a delayed write error).
    bool Close() {
        const bool ok = m_f == nullptr || std::fclose(m_f) == 0;
        m_f = nullptr;
        return ok;
    }
    // The destructor body runs before the members go, so fclose can still flush through m_buffer.
    // It drops Close's result; a writer that cares calls Close first, and the second call finds a
    // null m_f.
    ~StdioFile() { Close(); }
};

}  // namespace

struct CCompressStream::Codec {
    z_stream m_stream{};
    bool m_compress = true;
    unsigned char m_in[kBufferSize];
    unsigned char m_out[kBufferSize];
};

CCompressStream::CCompressStream() : m_codec(std::make_unique<Codec>()) {}
CCompressStream::~CCompressStream() = default;

void CCompressStream::OnProgress(int) {}
void CCompressStream::OnStatus(const std::string&) {}

std::int64_t CCompressStream::BytesIn() const {
    return static_cast<std::int64_t>(m_codec->m_stream.total_in);
}
std::int64_t CCompressStream::BytesOut() const {
    return static_cast<std::int64_t>(m_codec->m_stream.total_out);
}

int CCompressStream::ProgressPercent(std::int64_t consumed, std::int64_t size) {
    if (size <= 0) return 100;
    // Dividing first costs little precision at this size: 5000000 of 20000000 is 5000000 / 200000
    // = 25. Smaller inputs multiply first, as 4096 of 10000 gives 40.
    if (size > 10000000) return static_cast<int>(consumed / (size / 100));
    return static_cast<int>(consumed * 100 / size);
}

// Writes what the output buffer holds and empties it. A short write sets the
// result to -1 and counts as nothing written.
bool CCompressStream::WriteOut(std::FILE* out, int& written) {
    z_stream& s = m_codec->m_stream;
    const int have = kBufferSize - static_cast<int>(s.avail_out);
    written = 0;
    if (have > 0) {
        if (std::fwrite(m_codec->m_out, 1, static_cast<std::size_t>(have), out) !=
            static_cast<std::size_t>(have)) {
            m_nResult = kResultIoError;
            s.next_out = m_codec->m_out;
            s.avail_out = kBufferSize;
            return false;
        }
        written = have;
    }
    s.next_out = m_codec->m_out;
    s.avail_out = kBufferSize;
    return true;
}

int CCompressStream::Run(std::FILE* in, std::FILE* out, bool compress, int level) {
    m_nResult = 0;
    m_bAbort = 0;
    Codec& c = *m_codec;
    c.m_stream = z_stream{};  // zalloc, zfree and opaque null: zlib's own allocation
    c.m_compress = compress;
    z_stream& s = c.m_stream;
    s.next_out = c.m_out;
    s.avail_out = kBufferSize;
    m_nInLength = RemainingLength(in);

    const int init = compress ? deflateInit(&s, level) : inflateInit(&s);
    if (init != Z_OK) {
        m_nResult = init;
        OnStatus("Zlib Error");
        return m_nResult;
    }
    auto step = [&](int flush) { return compress ? deflate(&s, flush) : inflate(&s, flush); };

    // Once a read or write has failed the stream is incomplete: the finishing
    // pass must not turn that into a success.
    bool ioFailed = false;
    int written = 0;
    for (;;) {
        // Input is refilled when the codec has used it up, so a block that inflates to many times
        // its size goes round several times without a read.
        if (s.avail_in == 0) {
            const std::size_t n = std::fread(c.m_in, 1, kBufferSize, in);
            if (n == 0) {
                if (std::ferror(in)) {
                    m_nResult = kResultIoError;
                    ioFailed = true;
                }
                break;
            }
            s.next_in = c.m_in;
            s.avail_in = static_cast<uInt>(n);
        }
        m_nResult = step(Z_NO_FLUSH);
        if (!WriteOut(out, written)) ioFailed = true;
        if (m_nResult != Z_OK) break;
        OnProgress(ProgressPercent(BytesIn(), m_nInLength));
        if (m_bAbort) break;
    }
    if (!m_bAbort && !ioFailed) {
        // deflate answers Z_OK here while it still has output to hand over, so the loop drains it
        // buffer by buffer until Z_STREAM_END. An inflate stream that has already ended returns
        // Z_STREAM_END again.
        do {
            m_nResult = step(Z_FINISH);
            if (!WriteOut(out, written)) ioFailed = true;
        } while (written > 0 && m_nResult == Z_OK && !m_bAbort);
    }
    OnProgress(ProgressPercent(BytesIn(), m_nInLength));
    if (compress)
        deflateEnd(&s);
    else
        inflateEnd(&s);
    // Output may still sit in stdio's buffer; flushing here brings a late write error into the
    // result.
    if (std::fflush(out) != 0 || std::ferror(out)) ioFailed = true;
    if (ioFailed && !m_bAbort) m_nResult = kResultIoError;

    if (m_bAbort) {
        OnStatus("User Abort");
        return kResultAbort;
    }
    if (m_nResult != Z_OK && m_nResult != Z_STREAM_END) {
        OnStatus("Zlib Error");
        return m_nResult;
    }
    OnStatus("Success");
    m_nResult = Z_OK;
    return m_nResult;
}

int CCompressStream::CompressFile(std::FILE* in, std::FILE* out, int level) {
    return Run(in, out, true, level);
}
int CCompressStream::DecompressFile(std::FILE* in, std::FILE* out) {
    return Run(in, out, false, 0);
}

namespace {

template <typename RunFn>
int RunOnPaths(CCompressStream& stream, const std::string& inPath, const std::string& outPath, RunFn run) {
    // The input is opened first, so a missing one leaves an existing output file untouched.
    StdioFile in(inPath, "rb");
    if (!in.m_f) {
        stream.m_nResult = CCompressStream::kResultIoError;
        stream.OnStatus("Zlib Error");
        return stream.m_nResult;
    }
    StdioFile out(outPath, "wb");
    if (!out.m_f) {
        stream.m_nResult = CCompressStream::kResultIoError;
        stream.OnStatus("Zlib Error");
        return stream.m_nResult;
    }
    int result = run(in.m_f, out.m_f);
    in.Close();
    // fclose can report a write error, but an earlier failure keeps its own code.
    if (!out.Close() && result == 0) result = stream.m_nResult = CCompressStream::kResultIoError;
    return result;
}

}  // namespace

int CCompressStream::Compress(const std::string& inPath, const std::string& outPath, int level) {
    return RunOnPaths(*this, inPath, outPath,
                      [&](std::FILE* in, std::FILE* out) { return CompressFile(in, out, level); });
}

int CCompressStream::Decompress(const std::string& inPath, const std::string& outPath) {
    return RunOnPaths(*this, inPath, outPath,
                      [&](std::FILE* in, std::FILE* out) { return DecompressFile(in, out); });
}

}  // namespace zv
