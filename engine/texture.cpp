// Texture storage and the picture decoders: our own Windows BMP and PPM readers,
// stb_image for PNG, JPEG and TGA. Every decoder checks each size it reads
// against the buffer before touching the bytes it describes, and refuses
// pictures over the texel limits before allocating anything for them.
#include "engine/texture.h"

#include "engine/detail/stb_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace rm {

namespace {

// Turns the bytes of a picture file into 0xAARRGGBB texels, bottom row first, and wraps them in
// Texture objects. LoadFromFile reads the file and passes its bytes to LoadFromMemory, which picks
// the BMP, PPM or stb_image decoder from the leading bytes. Each decoder passes its dimensions
// through CheckSize before allocating the texels, fills a vector and moves it into a Texture,
// whose constructor fits the arrays to the size in MakeTexels. Failures come back as null, with a
// reason written through SetError. The finished TexelData is shared between textures, while the
// transparency settings belong to each Texture.
constexpr std::int64_t kMaxSide = 16384;
// Both limits matter: 16384 x 4096 is exactly 67,108,864 texels and passes, while 16384 x 16384
// keeps within the side limit but has four times too many texels.
constexpr std::int64_t kMaxTexels = std::int64_t{64} << 20;
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;

// The error pointer is optional throughout, so the null test sits here and callers pass on
// whatever they were given.
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The side test comes before the product, so width * height is computed only for sides up to 16384
// and cannot overflow. Later casts of the sides to int and of the area to size_t rely on a pass
// here.
bool CheckSize(std::int64_t width, std::int64_t height, std::string* error) {
    if (width <= 0 || height <= 0) {
        SetError(error, "picture has no texels");
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxTexels) {
        SetError(error, "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        return false;
    }
    return true;
}

// Channels must already be 0..255: nothing is masked, so a larger value would spill into the
// channel above it. For example r=255, g=128, b=0 gives 0xFFFF8000.
constexpr std::uint32_t Argb(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 0xFF) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Little-endian reads; callers check the range first.
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// ---------------------------------------------------------------- BMP

enum : std::uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

// One channel of a BI_BITFIELDS pixel, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    // Kept in 64 bits so that v * 255 in Get() cannot overflow, even for a mask that covers all 32
    // bits.
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        // A zero mask must skip this: countr_zero would give 32, and shifting a 32-bit value by 32
        // is undefined. For 0x03E0 the shift is 5 and max is 31.
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    // Adding max / 2 rounds to nearest. A 5-bit value of 16 gives (16 * 255 + 15) / 31 = 132. A
    // channel without a mask returns `absent`, which also avoids dividing by a zero max.
    std::uint32_t Get(std::uint32_t pixel, std::uint32_t absent) const {
        if (!mask) return absent;
        std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    }
};

struct BmpInfo {
    // Held in 64 bits so that any height a header can state may be negated. After DecodeBmp has
    // read the header, height is positive and the row order lives in topDown.
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kBiRgb;
    // A zero mask means the pixel has no such channel.
    std::uint32_t masks[4] = {0, 0, 0, 0};  // r, g, b, a
    std::vector<std::uint32_t> palette;
};

// RLE4/RLE8 runs into an index picture, bottom row first. Texels a run never
// reaches stay index 0; runs past the right edge are clipped.
bool DecodeRle(std::span<const std::uint8_t> data, const BmpInfo& info, std::vector<std::uint8_t>& out,
               std::string* error) {
    const std::int64_t w = info.width, h = info.height;
    const bool four = info.compression == kBiRle4;
    // The caller has already passed the size through CheckSize, so this allocation is bounded.
    out.assign(static_cast<size_t>(w * h), 0);
    std::int64_t x = 0, y = 0;
    size_t pos = 0;
    auto put = [&](std::uint8_t index) {
        // x and y only grow or return to zero, so the upper bounds are the only ones to test. The
        // test on y is needed because a delta can move past the last row. x advances even for a
        // clipped texel, so a long run does not wrap into the next row.
        if (x < w && y < h) out[static_cast<size_t>((info.topDown ? h - 1 - y : y) * w + x)] = index;
        ++x;
    };
    // Each pass consumes at least two bytes, so the loop ends. Once h end-of-line codes have been
    // read the picture is complete, even without an end-of-picture code.
    while (y < h) {
        if (pos + 2 > data.size()) {
            SetError(error, "BMP run-length data truncated");
            return false;
        }
        std::uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // RLE4 alternates the two nibbles, high one first: count 5 with value 0x12 writes 1,
            // 2, 1, 2, 1.
            for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // delta
            if (pos + 2 > data.size()) {
                SetError(error, "BMP run-length data truncated");
                return false;
            }
            // Both offsets are unsigned bytes, so a delta moves only right and onward in row
            // order. The texels it jumps over keep index 0.
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {  // absolute run of `value` indices, padded to a 16-bit boundary
            // Here value is at least 3, since 0, 1 and 2 are the codes above. In RLE4, 5 indices
            // take 3 bytes and are padded to 4; in RLE8 they take 5, padded to 6.
            size_t bytes = four ? (value + 1u) / 2u : value;
            size_t padded = (bytes + 1u) & ~size_t{1};
            if (pos + bytes > data.size()) {
                SetError(error, "BMP run-length data truncated");
                return false;
            }
            for (int i = 0; i < value; ++i) {
                std::uint8_t b = data[pos + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            // Only the index bytes are required. If the pad byte is missing at the end of the
            // data, the min keeps pos from passing the end.
            pos += std::min(padded, data.size() - pos);
        }
    }
    return true;
}

// Works through the file in order: headers, size, compression, masks, palette, pixels. afterHeader
// moves past each part that is found, and so gives the start of the palette and the fallback start
// of the pixels.
std::shared_ptr<Texture> DecodeBmp(std::span<const std::uint8_t> d, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<Texture> {
        SetError(error, "BMP: " + why);
        return nullptr;
    };
    // 14 bytes of file header plus the smallest info header, 12 bytes. This covers the two reads
    // that follow.
    if (d.size() < 14 + 12) return fail("file truncated");
    const std::uint32_t pixelOffset = U32(&d[10]);
    const std::uint32_t headerSize = U32(&d[14]);
    // Once this holds, any field at an offset inside headerSize can be read through h without a
    // further range check.
    if (headerSize < 12 || headerSize > d.size() - 14) return fail("header truncated");
    const std::uint8_t* h = &d[14];

    BmpInfo info;
    size_t paletteEntry = 4;
    // This header has unsigned 16-bit dimensions, so it is never top-down, and its palette entries
    // are 3 bytes with no padding. It has no compression field, so kBiRgb stays.
    if (headerSize == 12) {  // OS/2 core header
        info.width = U16(h + 4);
        info.height = U16(h + 6);
        info.bpp = U16(h + 10);
        paletteEntry = 3;
    } else if (headerSize >= 40) {
        info.width = static_cast<std::int32_t>(U32(h + 4));
        info.height = static_cast<std::int32_t>(U32(h + 8));
        info.bpp = U16(h + 14);
        info.compression = U32(h + 16);
        // In the 64-byte OS/2 header, compression 3 does not mean bit fields, so values above RLE4
        // must not reach the switch below.
        if (headerSize == 64 && info.compression > kBiRle4) return fail("unsupported OS/2 compression");
    } else {
        return fail("unknown header size " + std::to_string(headerSize));
    }
    if (info.height < 0) {
        info.topDown = true;
        // The field is already 64-bit, so even -2147483648 negates without overflow; CheckSize
        // then refuses it.
        info.height = -info.height;
    }
    // Returns null directly because CheckSize has already written the reason; fail() would
    // overwrite it.
    if (!CheckSize(info.width, info.height, error)) return nullptr;

    const int bpp = info.bpp;
    // Ties each compression to the depths it can have. The code below relies on this: masks come
    // only with 16 or 32 bits, and run-length data only with a palette.
    switch (info.compression) {
        case kBiRgb:
            if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
                return fail("unsupported bit depth " + std::to_string(bpp));
            break;
        case kBiRle8:
            if (bpp != 8) return fail("RLE8 needs 8 bits per pixel");
            break;
        case kBiRle4:
            if (bpp != 4) return fail("RLE4 needs 4 bits per pixel");
            break;
        case kBiBitfields:
        case kBiAlphaBitfields:
            if (bpp != 16 && bpp != 32) return fail("bit fields need 16 or 32 bits per pixel");
            break;
        default:
            return fail("unsupported compression " + std::to_string(info.compression));
    }

    // Colour masks: inside a V2..V5 header, or just after a 40-byte one.
    size_t afterHeader = 14 + headerSize;
    if (info.compression == kBiBitfields || info.compression == kBiAlphaBitfields) {
        const int count = info.compression == kBiAlphaBitfields ? 4 : 3;
        const std::uint8_t* m = nullptr;
        // Three masks fit inside a header of 52 bytes or more, four inside one of 56. With a
        // shorter header they follow it, and afterHeader must step over them or the palette and
        // pixel positions would be wrong.
        if (headerSize >= 40 + 4 * static_cast<size_t>(count)) {
            m = h + 40;
        } else {
            if (afterHeader + 4 * static_cast<size_t>(count) > d.size())
                return fail("colour masks truncated");
            m = &d[afterHeader];
            afterHeader += 4 * static_cast<size_t>(count);
        }
        for (int i = 0; i < count; ++i) info.masks[i] = U32(m + 4 * i);
        // With plain bit fields, a header of 56 bytes or more also has room for an alpha mask, in
        // the four bytes after blue.
        if (count == 3 && headerSize >= 56) info.masks[3] = U32(h + 52);
        // A 16-bit pixel has nothing above bit 15. Mask bits left there would raise the channel's
        // max beyond what a pixel can reach and darken the result.
        if (bpp == 16)
            for (auto& mask : info.masks) mask &= 0xFFFF;
    } else if (bpp == 16) {
        // Without masks a 16-bit pixel is 5-5-5. The alpha mask stays zero, so these texels come
        // out opaque.
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    }

    if (bpp <= 8) {
        std::uint64_t count = 0;
        if (headerSize >= 40) count = U32(h + 32);
        const std::uint64_t full = std::uint64_t{1} << bpp;
        // Zero stands for the full palette, for example 16 entries at 4 bits. The 12-byte header
        // has no count field and takes this path too.
        if (count == 0 || count > full) count = full;
        // Some writers give the full count but store fewer entries before the
        // pixels; take what lies before the pixel offset.
        if (pixelOffset > afterHeader && pixelOffset <= d.size())
            count = std::min<std::uint64_t>(count, (pixelOffset - afterHeader) / paletteEntry);
        // Reached when the gap before the pixels is smaller than one entry. With a 54-byte header
        // end and pixels at 454, 400 / 4 = 100 entries are kept instead of 256.
        if (count == 0) return fail("palette missing");
        if (afterHeader + count * paletteEntry > d.size()) return fail("palette truncated");
        info.palette.resize(static_cast<size_t>(count));
        for (size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = &d[afterHeader + i * paletteEntry];
            // Entries are stored blue, green, red. A fourth byte, where there is one, is ignored
            // and the colour is made opaque.
            info.palette[i] = Argb(e[2], e[1], e[0]);
        }
        afterHeader += static_cast<size_t>(count) * paletteEntry;
    }

    size_t offset = pixelOffset;
    // A zero offset is taken to mean that the pixels follow directly after the headers, masks and
    // palette.
    if (offset == 0) offset = afterHeader;
    if (offset < 14 + 12 || offset >= d.size()) return fail("pixel data missing");
    std::span<const std::uint8_t> pixels = d.subspan(offset);

    const std::int64_t w = info.width, ht = info.height;
    std::vector<std::uint32_t> out(static_cast<size_t>(w * ht));
    std::vector<std::uint8_t> indices;
    // Our row 0 is the picture's bottom: a bottom-up file's rows go in file order.
    auto rowOf = [&](std::int64_t fileRow) { return info.topDown ? ht - 1 - fileRow : fileRow; };

    if (info.compression == kBiRle4 || info.compression == kBiRle8) {
        if (!DecodeRle(pixels, info, indices, error)) return nullptr;
    } else {
        const std::uint64_t rowBits = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(bpp);
        // Rows are padded to 4 bytes. At 24 bits and width 5, 120 bits give a stride of 16 bytes,
        // of which rowBytes = 15 hold texels.
        const std::uint64_t stride = (rowBits + 31) / 32 * 4;
        const std::uint64_t rowBytes = (rowBits + 7) / 8;
        // The last row's padding may be missing; its texels may not.
        if (stride * static_cast<std::uint64_t>(ht - 1) + rowBytes > pixels.size())
            return fail("pixel data truncated");
        // A non-empty index array is what marks a palette picture for the lookup step after the
        // loops.
        if (bpp <= 8) indices.resize(out.size());
        const Channel r(info.masks[0]), g(info.masks[1]), b(info.masks[2]), a(info.masks[3]);
        for (std::int64_t y = 0; y < ht; ++y) {
            const std::uint8_t* row = pixels.data() + static_cast<size_t>(stride) * static_cast<size_t>(y);
            const size_t base = static_cast<size_t>(rowOf(y) * w);
            for (std::int64_t x = 0; x < w; ++x) {
                std::uint32_t texel = 0;
                switch (bpp) {
                    case 1:
                    case 4:
                    case 8: {
                        const std::int64_t bit = x * bpp;
                        const std::uint8_t byte = row[bit / 8];
                        // The leftmost texel sits in the highest bits. At 4 bits, x = 3 starts at
                        // bit 12: byte 1, shift 8 - 4 - 4 = 0, the low nibble.
                        const int shift = 8 - bpp - static_cast<int>(bit % 8);
                        indices[base + static_cast<size_t>(x)] =
                            static_cast<std::uint8_t>((byte >> shift) & ((1 << bpp) - 1));
                        // Goes on to the next x, skipping the write to out; palette colours are
                        // filled in once all the indices are known.
                        continue;
                    }
                    case 16: {
                        std::uint32_t p = U16(row + 2 * x);
                        // Without an alpha mask the texel is opaque; a missing colour channel
                        // reads as 0.
                        texel = Argb(r.Get(p, 0), g.Get(p, 0), b.Get(p, 0), a.Get(p, 0xFF));
                        break;
                    }
                    case 24: {
                        const std::uint8_t* p = row + 3 * x;
                        texel = Argb(p[2], p[1], p[0]);
                        break;
                    }
                    case 32: {
                        const std::uint8_t* p = row + 4 * x;
                        if (info.compression == kBiRgb) {
                            texel = Argb(p[2], p[1], p[0]);  // the fourth byte is padding
                        } else {
                            std::uint32_t v = U32(p);
                            texel = Argb(r.Get(v, 0), g.Get(v, 0), b.Get(v, 0), a.Get(v, 0xFF));
                        }
                        break;
                    }
                }
                out[base + static_cast<size_t>(x)] = texel;
            }
        }
    }

    if (!indices.empty()) {
        for (size_t i = 0; i < indices.size(); ++i) {
            // The palette may hold fewer colours than the bit depth can address, so each index is
            // tested before use. Texels that run-length data never reached use index 0, which
            // exists because an empty palette was refused.
            if (indices[i] >= info.palette.size()) return fail("palette index out of range");
            out[i] = info.palette[indices[i]];
        }
        // Indices and palette are kept beside the colours so that transparency can match on a
        // palette index.
        return std::make_shared<Texture>(static_cast<int>(w), static_cast<int>(ht), std::move(out),
                                         std::move(indices), std::move(info.palette));
    }
    return std::make_shared<Texture>(static_cast<int>(w), static_cast<int>(ht), std::move(out));
}

// ---------------------------------------------------------------- PPM

class PpmReader {
  public:
    explicit PpmReader(std::span<const std::uint8_t> d) : m_d(d) {}

    // Skips white space and '#' comments, then reads a decimal number.
    std::optional<std::uint32_t> Number() {
        // Loops because a comment may be followed by more white space or another comment. At the
        // end of the data both scans stop and the digit test below returns nullopt.
        for (;;) {
            while (m_pos < m_d.size() && IsSpace(m_d[m_pos])) ++m_pos;
            if (m_pos < m_d.size() && m_d[m_pos] == '#') {
                while (m_pos < m_d.size() && m_d[m_pos] != '\n' && m_d[m_pos] != '\r') ++m_pos;
                continue;
            }
            break;
        }
        if (m_pos >= m_d.size() || m_d[m_pos] < '0' || m_d[m_pos] > '9') return std::nullopt;
        std::uint64_t v = 0;
        while (m_pos < m_d.size() && m_d[m_pos] >= '0' && m_d[m_pos] <= '9') {
            v = v * 10 + (m_d[m_pos++] - '0');
            // Tested after each digit, so v is below 2^32 before the next multiplication and the
            // 64-bit sum cannot wrap.
            if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        }
        return static_cast<std::uint32_t>(v);
    }
    // After a successful Number() this is the byte just past the last digit, which is what the
    // binary branch needs to find the end of the header.
    size_t Pos() const { return m_pos; }
    // Does not check the range. Number() compares the position with the size before each read, so
    // a position past the end yields nullopt.
    void Skip(size_t n) { m_pos += n; }

    static bool IsSpace(std::uint8_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

  private:
    std::span<const std::uint8_t> m_d;
    size_t m_pos = 0;
};

// Needs at least two bytes, with '3' or '6' as the second; LoadFromMemory checks this before
// calling.
std::shared_ptr<Texture> DecodePpm(std::span<const std::uint8_t> d, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<Texture> {
        SetError(error, "PPM: " + why);
        return nullptr;
    };
    const bool binary = d[1] == '6';
    PpmReader reader(d);
    reader.Skip(2);
    // The declarators are initialised left to right, so the three calls read width, height and
    // maximum in file order.
    auto width = reader.Number(), height = reader.Number(), maxval = reader.Number();
    if (!width || !height || !maxval) return fail("header damaged");
    // Zero would make scale() divide by zero. The upper limit keeps v * 255 within 32 bits: 65535
    // * 255 is 16,711,425.
    if (*maxval == 0 || *maxval > 65535) return fail("maximum value out of range");
    if (!CheckSize(*width, *height, error)) return nullptr;
    const std::int64_t w = *width, h = *height;
    const std::uint32_t maxv = *maxval;
    // Rounds to nearest: with a maximum of 15, a sample of 7 gives (1785 + 7) / 15 = 119.
    auto scale = [maxv](std::uint32_t v) { return (v * 255 + maxv / 2) / maxv; };

    // Every ASCII sample takes a digit and a separator: refuse short files before allocating.
    if (!binary && static_cast<std::uint64_t>(w * h) * 6 > d.size() - reader.Pos() + 1)
        return fail("pixel data truncated");
    std::vector<std::uint32_t> out(static_cast<size_t>(w * h));
    if (binary) {
        // Exactly one white-space byte ends the header.
        if (reader.Pos() >= d.size() || !PpmReader::IsSpace(d[reader.Pos()])) return fail("header damaged");
        // Only one byte is stepped over, because a sample byte may itself have the value of a
        // space or '#'.
        const size_t start = reader.Pos() + 1;
        const size_t sample = maxv > 255 ? 2 : 1;
        const std::uint64_t need = static_cast<std::uint64_t>(w * h) * 3 * sample;
        // start is compared first so that the subtraction cannot wrap below zero.
        if (start > d.size() || need > d.size() - start) return fail("pixel data truncated");
        const std::uint8_t* p = d.data() + start;
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                std::uint32_t c[3];
                for (auto& v : c) {
                    // Two-byte samples have the high byte first, unlike the BMP fields: 0x01 0x00
                    // is 256.
                    v = sample == 2 ? (std::uint32_t{p[0]} << 8) | p[1] : p[0];
                    p += sample;
                    // A sample above the maximum would scale past 255 and spill into the
                    // neighbouring channel in Argb().
                    if (v > maxv) return fail("sample above the maximum value");
                    v = scale(v);
                }
                // The file begins with the top row, so with h = 3 file row 0 goes to texel row 2.
                out[static_cast<size_t>((h - 1 - y) * w + x)] = Argb(c[0], c[1], c[2]);
            }
        }
    } else {
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                std::uint32_t c[3];
                for (auto& v : c) {
                    auto n = reader.Number();
                    // The length test above is only a lower bound; padding, comments or longer
                    // numbers can still leave too few samples.
                    if (!n) return fail("pixel data truncated");
                    if (*n > maxv) return fail("sample above the maximum value");
                    v = scale(*n);
                }
                out[static_cast<size_t>((h - 1 - y) * w + x)] = Argb(c[0], c[1], c[2]);
            }
        }
    }
    return std::make_shared<Texture>(static_cast<int>(w), static_cast<int>(h), std::move(out));
}

// ---------------------------------------------------------------- stb_image

// Walks a JPEG's marker segments and refuses what the stb_image we build
// against mishandles: Huffman tables that declare more than 256 codes (it
// writes past its code-length table) and scans that use a table no DHT segment
// defined (it decodes with uninitialised tables).
// stb takes any run of 0xFF fill bytes before the start-of-image marker.
size_t JpegStart(std::span<const std::uint8_t> d) {
    size_t pos = 0;
    while (pos < d.size() && d[pos] == 0xFF) ++pos;
    // Gives the index just after the start marker, or 0 when there is none. A real result is at
    // least 2, so 0 is unambiguous: FF FF D8 returns 3.
    return pos > 0 && pos < d.size() && d[pos] == 0xD8 ? pos + 1 : 0;
}

bool JpegTablesSound(std::span<const std::uint8_t> d) {
    // Carried through the whole walk, because a table stays defined for later scans, not just the
    // next one.
    bool defined[2][4] = {};  // [DC, AC][table]
    bool progressive = false;
    size_t pos = JpegStart(d);
    // DecodeStb calls this for every format it handles, so other formats must pass.
    if (pos == 0) return true;  // not a JPEG
    while (pos < d.size()) {
        if (d[pos] != 0xFF) {
            ++pos;  // entropy-coded data or padding between segments
            continue;
        }
        while (pos < d.size() && d[pos] == 0xFF) ++pos;
        if (pos >= d.size()) break;
        const std::uint8_t marker = d[pos++];
        // These markers have no length field, so reading one would jump to an arbitrary place.
        // 0x00 is the filler after a 0xFF data byte inside a scan.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9) break;                                                             // end of image
        if (pos + 2 > d.size()) break;
        const size_t length = static_cast<size_t>(d[pos] << 8 | d[pos + 1]);
        // The length counts its own two bytes, so a smaller value cannot be right.
        if (length < 2) return false;
        const size_t end = std::min(d.size(), pos + length);
        if (marker == 0xC4) {
            // Tables are read while the segment's length says more follow, even
            // when a table runs past it or past the end (read there as zeros).
            long left = static_cast<long>(length) - 2;
            // t stands on a table's class and number byte, followed by 16 counts and one byte for
            // each code. A table of 12 codes takes 17 + 12 = 29 bytes, which exactly uses up a
            // segment length of 31.
            for (size_t t = pos + 2; left > 0 && t < d.size();) {
                // The high nibble is the class, 0 for DC and 1 for AC, and the low one the table
                // number. Values outside the array are not recorded, which keeps the indexing in
                // range.
                if ((d[t] >> 4) <= 1 && (d[t] & 15) <= 3) defined[d[t] >> 4][d[t] & 15] = true;
                unsigned codes = 0;
                for (size_t i = 1; i <= 16 && t + i < d.size(); ++i) codes += d[t + i];
                if (codes > 256) return false;
                t += 17 + codes;
                left -= 17 + static_cast<long>(codes);
            }
        }
        if (marker == 0xC2) progressive = true;
        if (marker == 0xDA && pos + 3 <= end) {
            const size_t count = d[pos + 2];
            const size_t spectral = pos + 3 + 2 * count;  // Ss, then Se and Ah/Al
            // With 3 components the spectral fields start at pos + 9 and the segment must reach
            // pos + 12.
            if (spectral + 3 > end) return false;
            const bool dcFirst = d[spectral] == 0 && (d[spectral + 2] >> 4) == 0;
            const bool ac = d[spectral] != 0;
            for (size_t c = 0; c < count; ++c) {
                const std::uint8_t tables = d[pos + 4 + 2 * c];
                const int dcTable = tables >> 4, acTable = tables & 15;
                if (dcTable > 3 || acTable > 3) return false;
                // A progressive scan uses DC tables only in the first DC pass, since refinement
                // reads raw bits, and AC tables only when its band starts above 0. A sequential
                // scan needs both.
                const bool needDc = progressive ? dcFirst : true, needAc = progressive ? ac : true;
                if ((needDc && !defined[0][dcTable]) || (needAc && !defined[1][acTable])) return false;
            }
        }
        // Continues after the segment; scan data that follows is stepped through byte by byte at
        // the top of the loop.
        pos = end;
    }
    return true;
}

// stb reads a TGA's missing pixels as zeros: refuse a file too short for the
// picture its header declares (run-length packets hold at most 128 texels).
bool TgaLengthSound(std::span<const std::uint8_t> d) {
    if (d.size() < 18) return false;
    const std::uint64_t w = U16(&d[12]), h = U16(&d[14]), bits = d[16];
    // A colour map takes its entry count times the entry size in whole bytes: 256 entries of 24
    // bits take 768, and 15-bit entries take 2 bytes each.
    const std::uint64_t type = d[2], map = d[1] ? std::uint64_t{U16(&d[5])} * ((d[7] + 7u) / 8u) : 0;
    // The min turns a header, identifier and map larger than the file into zero data bytes instead
    // of a wrapped, huge number.
    const std::uint64_t data = d.size() - std::min<std::uint64_t>(d.size(), 18 + d[0] + map);
    const std::uint64_t texels = w * h;
    // For run-length types this is only an upper bound on what the data could hold; it refuses
    // pictures that cannot possibly be complete.
    if (type >= 9) return texels <= data * 128;
    return texels * ((bits + 7) / 8) <= data;
}

std::shared_ptr<Texture> DecodeStb(std::span<const std::uint8_t> d, std::string* error) {
    // The stb calls take the length as an int, so a larger size could not be passed on correctly.
    if (d.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        SetError(error, "picture file too large");
        return nullptr;
    }
    const int len = static_cast<int>(d.size());
    // Must run before any stb call, since it screens tables that stb would go on to use.
    if (!JpegTablesSound(d)) {
        SetError(error, "JPEG: damaged Huffman table");
        return nullptr;
    }
    int w = 0, h = 0;
    // Check the size before stb allocates for it.
    if (!detail::StbInfo(d.data(), len, &w, &h)) {
        SetError(error, std::string("unrecognised picture format (") + detail::StbFailureReason() + ")");
        return nullptr;
    }
    if (!CheckSize(w, h, error)) return nullptr;
    const bool png = d.size() >= 8 && std::memcmp(d.data(), "\x89PNG", 4) == 0;
    // TgaLengthSound reads fixed header offsets, which would mean something else in a PNG or JPEG,
    // so those are excluded first.
    if (!png && JpegStart(d) == 0 && !TgaLengthSound(d)) {  // neither PNG nor JPEG: TGA
        SetError(error, "TGA: pixel data truncated");
        return nullptr;
    }
    // The deleter releases stb's buffer on every way out, including an exception from the
    // allocation below.
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> rgba(detail::StbLoadRgba(d.data(), len, &w, &h),
                                                                detail::StbFree);
    if (!rgba) {
        SetError(error, std::string("picture damaged (") + detail::StbFailureReason() + ")");
        return nullptr;
    }
    // The load call writes w and h again, so they are checked once more before they size the
    // output.
    if (!CheckSize(w, h, error)) return nullptr;
    std::vector<std::uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    const std::uint8_t* p = rgba.get();
    for (int y = 0; y < h; ++y) {
        // p runs through stb's rows from the top down, four bytes per texel in R, G, B, A order,
        // while the output row index counts down.
        for (int x = 0; x < w; ++x, p += 4)
            out[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                Argb(p[0], p[1], p[2], p[3]);
    }
    return std::make_shared<Texture>(w, h, std::move(out));
}

}  // namespace

// ---------------------------------------------------------------- Texture

namespace {

std::shared_ptr<const TexelData> MakeTexels(int width, int height, std::vector<std::uint32_t> pixels,
                                            std::vector<std::uint8_t> indices,
                                            std::vector<std::uint32_t> palette) {
    auto data = std::make_shared<TexelData>();
    // Negative sizes become 0, which also keeps the size_t product below from becoming huge.
    data->width = std::max(width, 0);
    data->height = std::max(height, 0);
    data->pixels = std::move(pixels);
    data->indices = std::move(indices);
    data->palette = std::move(palette);
    // Keep Texel() in range whatever the caller handed in.
    const size_t count = static_cast<size_t>(data->width) * static_cast<size_t>(data->height);
    // Surplus texels are cut off and missing ones become opaque black.
    data->pixels.resize(count, 0xFF000000);
    // An empty index array must stay empty, because emptiness is how the class recognises a
    // picture without a palette.
    if (!data->indices.empty()) data->indices.resize(count, 0);
    return data;
}

}  // namespace

Texture::Texture(int width, int height, std::vector<std::uint32_t> pixels, std::vector<std::uint8_t> indices,
                 std::vector<std::uint32_t> palette)
    : Texture(MakeTexels(width, height, std::move(pixels), std::move(indices), std::move(palette))) {}

Texture::Texture(std::shared_ptr<const TexelData> data)
    : m_data(data ? std::move(data) : MakeTexels(0, 0, {}, {}, {})) {
    // Looks up the default black in this picture's palette; without this the index would stay -1
    // until a caller set a colour.
    SetDecalTransparentColor(m_transparentColor);
}

// The constructor takes the same TexelData pointer, so no texels are copied and they live until
// the last holder lets go.
std::shared_ptr<Texture> Texture::Share() const {
    auto texture = std::make_shared<Texture>(m_data);
    texture->SetName(m_name);
    return texture;
}

void Texture::SetDecalTransparentColor(D3DCOLOR color) {
    m_transparentColor = color;
    // Cleared first, so that a colour absent from the new search does not leave the previous index
    // in force.
    m_transparentIndex = -1;
    if (m_data->indices.empty()) return;
    const auto& palette = m_data->palette;
    for (size_t i = 0; i < palette.size(); ++i) {
        // Alpha is masked off on both sides, so 0x00FF0000 and 0xFFFF0000 name the same
        // transparent colour.
        if ((palette[i] & 0xFFFFFF) == (color & 0xFFFFFF)) {
            m_transparentIndex = static_cast<int>(i);
            break;
        }
    }
}

bool Texture::IsTransparent(int x, int y) const {
    // Coordinates outside the picture count as not transparent, and are refused before an index is
    // formed from them.
    if (!m_decalTransparency || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(GetWidth()) + static_cast<size_t>(x);
    // Stored indices are 0..255, so when the colour is not in the palette the -1 matches no texel.
    if (!m_data->indices.empty()) return m_data->indices[i] == m_transparentIndex;
    return (m_data->pixels[i] & 0xFFFFFF) == (m_transparentColor & 0xFFFFFF);
}

std::shared_ptr<Texture> Texture::LoadFromMemory(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "picture file is empty");
        return nullptr;
    }
    if (bytes.size() > kMaxFileBytes) {
        SetError(error, "picture file too large");
        return nullptr;
    }
    // The leading bytes settle the decoder: a damaged "BM" file fails as a BMP and is not tried
    // with stb_image.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes, error);
    if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '3' || bytes[1] == '6'))
        return DecodePpm(bytes, error);
    return DecodeStb(bytes, error);
}

std::shared_ptr<Texture> Texture::LoadFromFile(const std::string& path, std::string* error) {
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing;
    // directories are refused here too.
    if (!std::filesystem::is_regular_file(path, ec)) {
        SetError(error, "cannot open " + path);
        return nullptr;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        SetError(error, "cannot read " + path);
        return nullptr;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxFileBytes) {
        SetError(error, path + ": picture file too large");
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    // read() fails if fewer bytes arrive than the size promised, for instance when the file shrank
    // in between. An empty file passes here and is refused by LoadFromMemory.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        SetError(error, "cannot read " + path);
        return nullptr;
    }
    // A local string collects the decoder's reason so that the path can be put in front of it. On
    // success the caller's *error is left untouched.
    std::string why;
    auto texture = LoadFromMemory(bytes, &why);
    if (!texture) SetError(error, path + ": " + why);
    return texture;  // unnamed: the caller knows the name it was asked for
}

}  // namespace rm
