#include "export/gif_encoder.h"

#include <algorithm>
#include <array>
#include <new>

#include "export/build_info.h"

namespace zv {

namespace {

constexpr char kUnableToSave[] = "Unable to save bitmap";
constexpr char kWriteError[] = "Error writing GIF";

void PutWord(std::uint8_t* out, int value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

CGifEncoder::CGifEncoder() : m_strComment(kGifComment), m_lastHeader(MakeBmpInfoHeader(0, 0)) {
    // Room for every frame up front: adding one never moves the others or fails.
    m_frames.reserve(kMaxFrames);
}

bool CGifEncoder::Fail(const char* text) {
    m_strError = text;
    return false;
}

bool CGifEncoder::AddFrame(const std::string& fileName) {
    m_strErrorDetail.clear();
    if (GetFrameCount() >= kMaxFrames) return Fail("Too many frames");
    BmpFrame frame;
    if (!ReadBmpFrame(fileName, frame, &m_strErrorDetail)) return Fail(kUnableToSave);
    return AddFrame(std::move(frame));
}

bool CGifEncoder::AddFrame(const std::uint32_t* framebuffer, int width, int height) {
    m_strErrorDetail.clear();
    if (GetFrameCount() >= kMaxFrames) return Fail("Too many frames");
    if (!framebuffer || width <= 0 || width > kBmpMaxSide || height <= 0 || height > kBmpMaxSide) {
        m_strErrorDetail = "frame size outside 1 to 16384";
        return Fail(kUnableToSave);
    }
    try {
        return AddFrame(MakeBmpFrame(framebuffer, width, height));
    } catch (const std::bad_alloc&) {
        m_strErrorDetail = "out of memory for the frame";
        return Fail(kUnableToSave);
    }
}

bool CGifEncoder::AddFrame(BmpFrame frame) {
    if (GetFrameCount() >= kMaxFrames) return Fail("Too many frames");
    if (frame.width <= 0 || frame.width > kBmpMaxSide || frame.height <= 0 || frame.height > kBmpMaxSide ||
        frame.pixels.size() != frame.RowSize() * frame.height) {
        m_strErrorDetail = "frame size outside 1 to 16384, or pixels missing";
        return Fail(kUnableToSave);
    }
    const ImageRecord image{0, 0, frame.width, frame.height, 0};
    m_palette = BuildPalette(frame.pixels.data(), frame.width, frame.height);
    m_nScreenWidth = frame.width;
    m_nScreenHeight = frame.height;
    m_nBackground = 0;
    m_lastHeader = frame.header;
    m_frames.push_back({image, std::move(frame)});
    return true;
}

bool CGifEncoder::Write(const std::string& fileName) {
    if (m_frames.empty()) return Fail("No frames to write");
    m_strErrorDetail.clear();
    FileSink sink;
    if (!sink.Open(fileName)) {
        m_strErrorDetail = sink.Error();
        return Fail("Can't open GIF for writing");
    }
    // Written to a temporary: a failure anywhere leaves the old file as it was.
    const bool written = Write(sink);
    if (!written) return false;
    if (!sink.Close()) {
        m_strErrorDetail = sink.Error();
        return Fail(kWriteError);
    }
    return true;
}

bool CGifEncoder::WriteFrame(ByteSink& sink, const Frame& frame, PaletteMapper& mapper) {
    std::array<std::uint8_t, 10> descriptor{0x2C};
    PutWord(&descriptor[1], frame.image.left);
    PutWord(&descriptor[3], frame.image.top);
    PutWord(&descriptor[5], frame.image.width);
    PutWord(&descriptor[7], frame.image.height);
    descriptor[9] = frame.image.flags;
    if (!sink.Write(descriptor.data(), descriptor.size())) return Fail(kWriteError);

    // The index image straight from the stored rows: the same indices as
    // mapping a top-down red-green-blue copy, without making the copy.
    std::vector<std::uint8_t>& indices = m_indexBuffer;
    try {
        indices.resize(static_cast<std::size_t>(frame.image.width) * frame.image.height);
    } catch (const std::bad_alloc&) {
        return Fail("Failed to make 256 color image");
    }
    mapper.MapFrame(frame.pixels, indices.data());

    try {
        m_lzw.Encode(indices.data(), indices.size(), m_codeBuffer);
    } catch (const std::bad_alloc&) {
        return Fail("~DWORD Memory Error");
    }
    // The whole frame in one write.
    if (!sink.Write(m_codeBuffer.data(), m_codeBuffer.size())) return Fail(kWriteError);
    return true;
}

bool CGifEncoder::Write(ByteSink& sink) {
    if (m_frames.empty()) return Fail("No frames to write");

    std::array<std::uint8_t, 13 + 3 * 256> head{'G', 'I', 'F', '8', '9', 'a'};
    PutWord(&head[6], m_nScreenWidth);
    PutWord(&head[8], m_nScreenHeight);
    head[10] = 0xE7;  // global table of 256 entries, 8-bit colour resolution, not sorted
    head[11] = static_cast<std::uint8_t>(m_nBackground);
    head[12] = 0;  // pixel aspect ratio
    for (int i = 0; i < 256; ++i) {
        head[13 + 3 * i] = m_palette.red[i];
        head[14 + 3 * i] = m_palette.green[i];
        head[15 + 3 * i] = m_palette.blue[i];
    }
    if (!sink.Write(head.data(), head.size())) return Fail(kWriteError);

    // Every frame goes onto the one palette, so one mapper serves them all and
    // its cache carries over from frame to frame.
    try {
        PaletteMapper mapper(m_palette);
        for (const Frame& frame : m_frames)
            if (!WriteFrame(sink, frame, mapper)) return false;
    } catch (const std::bad_alloc&) {
        return Fail("~DWORD Memory Error");  // the mapper's tables
    }

    static constexpr std::uint8_t kLoopExtension[19] = {0x21, 0xFF, 0x0B, 'N',  'E', 'T', 'S',
                                                        'C',  'A',  'P',  'E',  '2', '.', '0',
                                                        0x03, 0x01, 0x00, 0x00, 0x00};
    if (!sink.Write(kLoopExtension, sizeof kLoopExtension)) return Fail(kWriteError);

    if (!m_strComment.empty()) {
        // One sub-block normally; a comment over 255 bytes would not fit its
        // length byte and goes on in further sub-blocks.
        std::vector<std::uint8_t> extension{0x21, 0xFE};
        for (std::size_t at = 0; at < m_strComment.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, m_strComment.size() - at);
            extension.push_back(static_cast<std::uint8_t>(length));
            extension.insert(extension.end(), m_strComment.begin() + static_cast<std::ptrdiff_t>(at),
                             m_strComment.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        extension.push_back(0x00);
        if (!sink.Write(extension.data(), extension.size())) return Fail(kWriteError);
    }

    const std::uint8_t trailer = 0x3B;
    if (!sink.Write(&trailer, 1)) return Fail(kWriteError);
    return true;
}

}  // namespace zv
