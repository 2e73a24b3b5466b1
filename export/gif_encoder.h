// CGifEncoder: collects the frames of an animation and writes them as one
// GIF89a file.
//
// The file: a logical screen the size of the last frame added, one global
// 256-colour table (the popularity palette of the last frame added, see
// colour_reduction.h) onto which every frame is mapped, the frames as
// full-size images in the order added, no per-frame timing, a NETSCAPE2.0
// extension after the last image that loops forever, the comment (when not
// empty) and the trailer.
//
// AddFrame and Write return false on failure and leave the reason in
// GetErrorText(): "Unable to save bitmap" (a frame file missing, damaged or
// not a 24-bit uncompressed bottom-up BMP), "Too many frames" (more than
// kMaxFrames), "No frames to write", "Can't open GIF for writing", "Error
// writing GIF" (a write or the close failed), "Failed to make 256 color image"
// (no memory for a frame's index image) and "~DWORD Memory Error" (none for
// its coded data).
// A failed Write leaves what it wrote so far in the file. The encoder owns its
// frames; it is meant for one animation, written once.
//
// Memory does not grow with the number of frames: every frame but the last
// waits for Write in a file. A frame read from a regular file waits there,
// held open (up to 256 files; removing or replacing one meanwhile changes
// nothing, rewriting one in place makes Write fail with "Unable to save
// bitmap"); the others wait in an unnamed temporary file (in the temporary
// directory; when it cannot be had, they stay in memory). Write maps and codes
// frames on several threads at once, each frame in bands of rows, and writes
// them in order; the bytes are the same for any number of threads. The
// palette is worked out once, from the last frame, when it is first asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/bmp_file.h"
#include "export/byte_sink.h"
#include "export/colour_reduction.h"
#include "export/lzw_encoder.h"

namespace zv {

class CGifEncoder {
  public:
    static constexpr int kMaxFrames = 500;

    CGifEncoder();
    ~CGifEncoder();
    CGifEncoder(const CGifEncoder&) = delete;
    CGifEncoder& operator=(const CGifEncoder&) = delete;

    // Reads a BMP file (as SaveBmpFile writes it) as the next frame; its
    // palette becomes the palette of the file.
    bool AddFrame(const std::string& fileName);
    // The same for a framebuffer: 0xAARRGGBB pixels, top row first; width and
    // height from 1 to kBmpMaxSide. Gives the frame the file of it would give.
    bool AddFrame(const std::uint32_t* framebuffer, int width, int height);
    // The same for a picture already in the stored form.
    bool AddFrame(BmpFrame frame);

    // Writes the file atomically (common/atomic_file.h): on any failure the
    // file that stood under the name stays as it was.
    bool Write(const std::string& fileName);
    bool Write(ByteSink& sink);

    // How many threads Write maps and codes frames on; 0 (the default) takes
    // as many of the cores the process may run on as the frames give work for.
    void SetThreadCount(int threads) { m_nThreads = threads < 0 ? 0 : threads; }

    const std::string& GetErrorText() const { return m_strError; }
    // What was wrong with the last frame AddFrame refused, or why
    // Write(fileName) could not make the file ("PATH: reason"), for tools
    // that report more than the error text; empty otherwise.
    const std::string& GetErrorDetail() const { return m_strErrorDetail; }
    const std::string& GetComment() const { return m_strComment; }
    // Longer comments are written as several sub-blocks.
    void SetComment(std::string comment) { m_strComment = std::move(comment); }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    // The palette of the last frame added (all black before the first).
    const GifPalette& GetPalette() const;
    int GetScreenWidth() const { return m_nScreenWidth; }
    int GetScreenHeight() const { return m_nScreenHeight; }
    // The information header of the frame read last.
    const BmpInfoHeader& GetLastHeader() const { return m_lastHeader; }

  private:
    struct ImageRecord {
        int left, top, width, height;
        std::uint8_t flags;
    };
    struct Frame {
        ImageRecord image;
        BmpFrame pixels;      // empty once the frame waits in a file
        int file = -1;        // the file its pixel block waits in, or -1
        std::int64_t at = 0;  // where the block lies there
        // A frame read from a file of its own waits there, held open: its
        // block's place, and the file's size and time of change when read.
        int source = -1;
        std::int64_t sourceAt = 0, sourceSize = 0, sourceTime = 0;
    };
    class SpillFile;
    struct Coder;

    bool Fail(const char* text);
    void Spill(Frame& frame);
    bool WriteFrames(ByteSink& sink);

    std::string m_strComment;
    int m_nThreads = 0;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;
    int m_nBackground = 0;
    mutable GifPalette m_palette;
    // Packed, but handed out by reference: kept on a 4-byte boundary so that
    // its fields can be bound to references as well.
    alignas(4) BmpInfoHeader m_lastHeader;
    mutable bool m_bPaletteBuilt = true;
    std::vector<Frame> m_frames;
    std::unique_ptr<SpillFile> m_spill;
    std::vector<int> m_sources;         // the frame files held open
    std::vector<std::uint8_t> m_spare;  // a pixel block to read the next frame into
    std::string m_strError = "No Error";
    std::string m_strErrorDetail;
};

}  // namespace zv
