// CCompressStream turns one file into one zlib stream (RFC 1950: header,
// deflate data, Adler-32) and back. Both directions run the codec on 4096-byte
// blocks of input and output; memory stays flat whatever the file size.
//
// Results are zlib's: 0 on success, -7 when m_bAbort was set during the run,
// -1 after a failed read or write (or when a file cannot be opened), any other
// zlib code when the codec fails (-3 for damaged data, -5 for a stream that
// ends early). OnProgress gets a percentage of the input consumed after each
// block and once at the end; OnStatus gets "Success", "Zlib Error" or
// "User Abort" once at the end. Both do nothing here; subclasses may override
// them, and may set m_bAbort from OnProgress to stop the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zv {

class CCompressStream {
  public:
    static constexpr int kBufferSize = 4096;
    static constexpr int kDefaultLevel = 6;
    static constexpr int kResultAbort = -7;
    static constexpr int kResultIoError = -1;

    CCompressStream();
    virtual ~CCompressStream();
    CCompressStream(const CCompressStream&) = delete;
    CCompressStream& operator=(const CCompressStream&) = delete;

    // Reads inPath ("rb") and writes outPath ("wb"). On a failure outPath may
    // hold a partial stream; callers that care write to a temporary.
    int Compress(const std::string& inPath, const std::string& outPath, int level = kDefaultLevel);
    int Decompress(const std::string& inPath, const std::string& outPath);

    // The same on files the caller opened and keeps (nothing is closed; the
    // output is flushed). in is read from its current position to its end.
    int CompressFile(std::FILE* in, std::FILE* out, int level = kDefaultLevel);
    int DecompressFile(std::FILE* in, std::FILE* out);

    // Percentage of the input consumed: 100 for an empty input; above
    // 10 000 000 bytes consumed / (size / 100), else consumed * 100 / size.
    static int ProgressPercent(std::int64_t consumed, std::int64_t size);

    virtual void OnProgress(int percent);
    virtual void OnStatus(const std::string& status);

    int m_bAbort = 0;
    int m_nResult = 0;
    std::int64_t m_nInLength = 0;  // size of the input of the current run

    // Bytes consumed and produced so far in the current run.
    std::int64_t BytesIn() const;
    std::int64_t BytesOut() const;

  private:
    struct Codec;
    int Run(std::FILE* in, std::FILE* out, bool compress, int level);
    bool WriteOut(std::FILE* out, int& written);

    std::unique_ptr<Codec> m_codec;
};

}  // namespace zv
