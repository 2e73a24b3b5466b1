#include "export/gif_encoder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "export/build_info.h"

namespace zv {

namespace {

constexpr char kUnableToSave[] = "Unable to save bitmap";
constexpr char kWriteError[] = "Error writing GIF";
constexpr char kMemoryError[] = "~DWORD Memory Error";
constexpr char kNoIndexImage[] = "Failed to make 256 color image";

// Rows are mapped and coded in bands of about this many bytes of pixels.
constexpr std::size_t kBandBytes = 16 * 1024;
// A thread is worth starting for about this many pixels to code; fewer go
// faster on fewer threads, and with less memory.
constexpr std::size_t kPixelsPerThread = 128 * 1024;
// Coded frames waiting for their turn to be written may take this much room
// at most (counted at the worst case a frame can code to).
constexpr std::size_t kCodedFramesBudget = 4u << 20;

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Frame files held open at once at most: a quarter of what the process may
// open, and no more than 256; later frames go to the spill file.
int SourceBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return static_cast<int>(std::min<rlim_t>(256, limit.rlim_cur / 4));
}

std::int64_t ChangeTime(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void PutWord(std::uint8_t* out, int value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// The frames waiting for Write: an unnamed file, gone with its descriptor.
class CGifEncoder::SpillFile {
  public:
    SpillFile() {
        // No usable temporary directory: the frames stay in memory.
        std::error_code error;
        const std::filesystem::path dir = std::filesystem::temp_directory_path(error);
        if (error) return;
        m_fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // A file system without unnamed files: a named one, unlinked at once.
            std::string name = (dir / "zenvu-gif-XXXXXX").string();
            m_fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0) ::unlink(name.c_str());
        }
    }
    ~SpillFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    bool Usable() const { return m_fd >= 0; }

    // Appends the bytes; false (and nothing counted) when they did not all go.
    bool Append(const std::uint8_t* data, std::size_t size, std::int64_t& at) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(m_end + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        at = m_end;
        m_end += static_cast<std::int64_t>(size);
        return true;
    }

    // Frames waiting here are read back with ReadFileAt, safe on several threads.
    int Fd() const { return m_fd; }

  private:
    int m_fd = -1;
    std::int64_t m_end = 0;
};

// What one thread codes frames with.
struct CGifEncoder::Coder {
    explicit Coder(std::shared_ptr<const PaletteIndex> index) : mapper(std::move(index)) {}

    PaletteMapper mapper;
    LzwEncoder lzw;
    std::vector<std::uint8_t> band;     // stored rows read back from the spill file
    std::vector<std::uint8_t> indices;  // one band's index image
};

CGifEncoder::CGifEncoder() : m_strComment(kGifComment), m_lastHeader(MakeBmpInfoHeader(0, 0)) {
    // Room for every frame up front: adding one never moves the others or fails.
    m_frames.reserve(kMaxFrames);
}

CGifEncoder::~CGifEncoder() {
    for (int fd : m_sources) ::close(fd);
}

const GifPalette& CGifEncoder::GetPalette() const {
    // Only the last frame's palette is ever used: it is built once, when asked
    // for, rather than for every frame added.
    if (!m_bPaletteBuilt && !m_frames.empty()) {
        const BmpFrame& last = m_frames.back().pixels;
        m_palette = BuildPalette(last.pixels.data(), last.width, last.height);
        m_bPaletteBuilt = true;
    }
    return m_palette;
}

void CGifEncoder::Spill(Frame& frame) {
    if (frame.source >= 0) {
        // Read again from its own file when written; its storage takes the
        // next frame read.
        frame.file = frame.source;
        frame.at = frame.sourceAt;
        m_spare = std::move(frame.pixels.pixels);
        frame.pixels.pixels = {};
        return;
    }
    if (!m_spill) m_spill = std::make_unique<SpillFile>();
    if (!m_spill->Usable()) return;  // frames stay in memory
    std::int64_t at = 0;
    if (!m_spill->Append(frame.pixels.pixels.data(), frame.pixels.pixels.size(), at)) return;
    frame.file = m_spill->Fd();
    frame.at = at;
    std::vector<std::uint8_t>().swap(frame.pixels.pixels);
}

bool CGifEncoder::Fail(const char* text) {
    m_strError = text;
    return false;
}

bool CGifEncoder::AddFrame(const std::string& fileName) {
    m_strErrorDetail.clear();
    if (GetFrameCount() >= kMaxFrames) return Fail("Too many frames");
    // A regular file is read again when the frame is written rather than
    // copied into the spill file.
    if (static_cast<int>(m_sources.size()) < SourceBudget()) {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            BmpFrame frame;
            frame.pixels = std::move(m_spare);
            m_spare = {};
            std::uint64_t at = 0;
            if (!ReadBmpFrame(fd, frame, at, &m_strErrorDetail)) {
                ::close(fd);
                return Fail(kUnableToSave);
            }
            m_sources.push_back(fd);
            if (!AddFrame(std::move(frame))) return false;
            Frame& added = m_frames.back();
            added.source = fd;
            added.sourceAt = static_cast<std::int64_t>(at);
            added.sourceSize = static_cast<std::int64_t>(st.st_size);
            added.sourceTime = ChangeTime(st);
            return true;
        }
        if (fd >= 0) ::close(fd);
    }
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
    // The frame before waits in a file from now on (see Spill).
    if (!m_frames.empty() && m_frames.back().file < 0) Spill(m_frames.back());
    m_bPaletteBuilt = false;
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

namespace {

enum class Outcome { Coded, NoIndexImage, NoMemory, Unreadable, SourceChanged };

// One frame's coded data, held until its turn to be written.
struct CodedFrame {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    std::size_t size = 0;
    int frame = -1;  // the frame it holds, -1 while none
    Outcome outcome = Outcome::Coded;
};

}  // namespace

bool CGifEncoder::WriteFrames(ByteSink& sink) {
    std::vector<std::uint8_t>().swap(m_spare);  // no frame is read after this
    const int count = GetFrameCount();
    std::size_t largest = 0, pixels = 0;
    for (const Frame& frame : m_frames) {
        const std::size_t n = static_cast<std::size_t>(frame.image.width) * frame.image.height;
        largest = std::max(largest, n);
        pixels += n;
    }
    const int room = static_cast<int>(
        std::clamp<std::size_t>(kCodedFramesBudget / LzwMaxEncodedSize(largest), 2, kMaxFrames));
    const int worthwhile = static_cast<int>(std::min<std::size_t>(pixels / kPixelsPerThread + 1, kMaxFrames));
    const int threads =
        std::min({m_nThreads > 0 ? m_nThreads : std::min(AvailableCores(), worthwhile), count, room});
    // Two frames a thread can be ahead of the writer; more would only hold
    // memory.
    const int slots = std::min(room, 2 * threads + 2);

    // Every frame goes onto the one palette: one index serves every thread.
    std::shared_ptr<const PaletteIndex> index;
    std::unique_ptr<Coder> own;
    std::vector<CodedFrame> coded;
    try {
        index = std::make_shared<PaletteIndex>(m_palette);
        own = std::make_unique<Coder>(index);
        coded.resize(static_cast<std::size_t>(slots));
    } catch (const std::bad_alloc&) {
        return Fail(kMemoryError);
    }

    // Maps and codes one frame into its slot, in bands of rows: a frame read
    // back from the spill file is never held whole, nor its index image.
    auto code = [&](Coder& coder, const Frame& frame, CodedFrame& slot) {
        const int width = frame.image.width, height = frame.image.height;
        const std::size_t rowSize = BmpRowSize(width);
        const std::size_t needed = LzwMaxEncodedSize(static_cast<std::size_t>(width) * height);
        if (slot.capacity < needed) {
            slot.data.reset();
            slot.capacity = 0;
            slot.data.reset(new (std::nothrow) std::uint8_t[needed]);
            if (!slot.data) return Outcome::NoMemory;
            slot.capacity = needed;
        }
        const int bandRows = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowSize, 1, height));
        const bool spilled = frame.file >= 0;
        try {
            coder.indices.resize(static_cast<std::size_t>(bandRows) * width);
        } catch (const std::bad_alloc&) {
            return Outcome::NoIndexImage;
        }
        try {
            if (spilled) coder.band.resize(static_cast<std::size_t>(bandRows) * rowSize);
        } catch (const std::bad_alloc&) {
            return Outcome::NoMemory;
        }
        if (frame.file >= 0 && frame.file == frame.source) {
            struct stat st;
            if (::fstat(frame.source, &st) != 0 || st.st_size != frame.sourceSize ||
                ChangeTime(st) != frame.sourceTime)
                return Outcome::SourceChanged;
        }
        coder.lzw.Start(slot.data.get());
        for (int top = 0; top < height; top += bandRows) {
            // Picture rows top .. top + n - 1 are stored rows h - 1 - top down
            // to h - top - n: stored bottom-up, they lie together.
            const int n = std::min(bandRows, height - top);
            const std::size_t lowest = static_cast<std::size_t>(height - top - n);
            const std::uint8_t* topRow;
            if (spilled) {
                if (!ReadFileAt(frame.file, static_cast<std::uint64_t>(frame.at) + rowSize * lowest,
                                coder.band.data(), rowSize * static_cast<std::size_t>(n)))
                    return Outcome::Unreadable;
                topRow = coder.band.data() + rowSize * static_cast<std::size_t>(n - 1);
            } else {
                topRow = frame.pixels.pixels.data() + rowSize * (lowest + static_cast<std::size_t>(n - 1));
            }
            try {
                coder.mapper.MapRows(topRow, rowSize, width, n, coder.indices.data());
            } catch (const std::bad_alloc&) {
                return Outcome::NoMemory;  // the search's tables
            }
            coder.lzw.Add(coder.indices.data(), static_cast<std::size_t>(n) * width);
        }
        slot.size = coder.lzw.Finish();
        return Outcome::Coded;
    };

    // Frames are taken in order; frame f goes into slot f % slots, which is
    // free once frame f - slots is written.
    std::mutex lock;
    std::condition_variable changed;
    int next = 0, written = 0;
    bool stop = false;
    // Under the lock: codes the next frame if one may be taken; false if not.
    auto codeNext = [&](Coder& coder, std::unique_lock<std::mutex>& held) {
        if (stop || next >= count || next >= written + slots) return false;
        const int f = next++;
        CodedFrame& slot = coded[static_cast<std::size_t>(f % slots)];
        held.unlock();
        const Outcome outcome = code(coder, m_frames[static_cast<std::size_t>(f)], slot);
        held.lock();
        slot.frame = f;
        slot.outcome = outcome;
        changed.notify_all();
        return true;
    };
    auto helper = [&] {
        try {
            Coder coder(index);
            std::unique_lock<std::mutex> held(lock);
            while (!stop && next < count)
                if (!codeNext(coder, held)) changed.wait(held);
        } catch (const std::bad_alloc&) {
            // This thread's tools could not be had: the others go on.
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(helper);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for
        }
    }

    // This thread writes the frames in order, and codes while it waits.
    bool ok = true;
    for (int f = 0; f < count && ok; ++f) {
        const Frame& frame = m_frames[static_cast<std::size_t>(f)];
        std::array<std::uint8_t, 10> descriptor{0x2C};
        PutWord(&descriptor[1], frame.image.left);
        PutWord(&descriptor[3], frame.image.top);
        PutWord(&descriptor[5], frame.image.width);
        PutWord(&descriptor[7], frame.image.height);
        descriptor[9] = frame.image.flags;
        if (!sink.Write(descriptor.data(), descriptor.size())) {
            ok = Fail(kWriteError);
            break;
        }
        std::unique_lock<std::mutex> held(lock);
        CodedFrame& slot = coded[static_cast<std::size_t>(f % slots)];
        while (slot.frame != f)
            if (!codeNext(*own, held)) changed.wait(held);
        held.unlock();
        switch (slot.outcome) {
            case Outcome::Coded:
                // The whole frame in one write.
                if (!sink.Write(slot.data.get(), slot.size)) ok = Fail(kWriteError);
                break;
            case Outcome::NoIndexImage:
                ok = Fail(kNoIndexImage);
                break;
            case Outcome::NoMemory:
                ok = Fail(kMemoryError);
                break;
            case Outcome::Unreadable:
                if (frame.source >= 0 && frame.file == frame.source) {
                    m_strErrorDetail =
                        "frame " + std::to_string(f + 1) + " could not be read again from its file";
                    ok = Fail(kUnableToSave);
                } else {
                    m_strErrorDetail =
                        "frame " + std::to_string(f + 1) + " could not be read back from the temporary file";
                    ok = Fail(kMemoryError);
                }
                break;
            case Outcome::SourceChanged:
                m_strErrorDetail =
                    "the file of frame " + std::to_string(f + 1) + " changed after it was added";
                ok = Fail(kUnableToSave);
                break;
        }
        held.lock();
        ++written;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> held(lock);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : helpers) t.join();
    return ok;
}

bool CGifEncoder::Write(ByteSink& sink) {
    if (m_frames.empty()) return Fail("No frames to write");
    m_strErrorDetail.clear();
    const GifPalette& palette = GetPalette();

    std::array<std::uint8_t, 13 + 3 * 256> head{'G', 'I', 'F', '8', '9', 'a'};
    PutWord(&head[6], m_nScreenWidth);
    PutWord(&head[8], m_nScreenHeight);
    head[10] = 0xE7;  // global table of 256 entries, 8-bit colour resolution, not sorted
    head[11] = static_cast<std::uint8_t>(m_nBackground);
    head[12] = 0;  // pixel aspect ratio
    for (int i = 0; i < 256; ++i) {
        head[13 + 3 * i] = palette.red[i];
        head[14 + 3 * i] = palette.green[i];
        head[15 + 3 * i] = palette.blue[i];
    }
    if (!sink.Write(head.data(), head.size())) return Fail(kWriteError);

    if (!WriteFrames(sink)) return false;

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
