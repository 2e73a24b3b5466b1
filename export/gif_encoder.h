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
#pragma once

#include <cstdint>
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

    // Reads a BMP file (as SaveBmpFile writes it) as the next frame and builds
    // the palette from it.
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

    const std::string& GetErrorText() const { return m_strError; }
    // What was wrong with the last frame AddFrame refused, or why
    // Write(fileName) could not make the file ("PATH: reason"), for tools
    // that report more than the error text; empty otherwise.
    const std::string& GetErrorDetail() const { return m_strErrorDetail; }
    const std::string& GetComment() const { return m_strComment; }
    // Longer comments are written as several sub-blocks.
    void SetComment(std::string comment) { m_strComment = std::move(comment); }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    const GifPalette& GetPalette() const { return m_palette; }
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
        BmpFrame pixels;
    };

    bool Fail(const char* text);
    bool WriteFrame(ByteSink& sink, const Frame& frame, PaletteMapper& mapper);

    std::string m_strComment;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;
    int m_nBackground = 0;
    GifPalette m_palette;
    BmpInfoHeader m_lastHeader;
    std::vector<Frame> m_frames;
    std::string m_strError = "No Error";
    std::string m_strErrorDetail;
    LzwEncoder m_lzw;
    std::vector<std::uint8_t> m_indexBuffer;  // one frame's index image, reused
    std::vector<std::uint8_t> m_codeBuffer;   // one frame's coded data, reused
};

}  // namespace zv
