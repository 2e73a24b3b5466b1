// Texture decoding: one small asymmetric picture written in every BMP variant,
// as PPM and as PNG, must decode to the same texels with row 0 at the bottom;
// damaged files fail with a reason; decal transparency by colour and by index.
#include "engine/texture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The odd width makes padding matter: a 24-bit row is 15 bytes and needs 1 more, a 16-bit row 10
// and needs 2, while a 4-bit row ends in half a byte.
constexpr int kW = 5, kH = 3;
// An "F" leaning on the left edge, top row first, with a lone texel in two
// corners so that mirrored or flipped decodes differ.
constexpr std::array<std::array<std::uint8_t, kW>, kH> kGrid{{
    {1, 1, 1, 1, 2},
    {1, 1, 0, 0, 0},
    {1, 0, 0, 0, 3},
}};
// Colours exact in 5-bit channels, with red and blue apart to catch swaps.
constexpr std::array<std::uint32_t, 4> kPalette{0xFF0000FF, 0xFFFF0000, 0xFFFFFF00, 0xFF00FF00};

// Index of the texel at (x, y) with y = 0 the bottom row; one-bit pictures
// keep only the F against the background.
std::uint8_t IndexAt(int x, int y, int bpp) {
    // The grid is stored top row first, so y is flipped here: IndexAt(4, 0, 8) reads kGrid[2][4],
    // which is 3.
    std::uint8_t i = kGrid[static_cast<size_t>(kH - 1 - y)][static_cast<size_t>(x)];
    // The lone corner texels 2 and 3 become 1 as well, which keeps one-bit indices inside a
    // two-entry palette.
    return bpp == 1 ? (i != 0 ? 1 : 0) : i;
}

// BMP fields are little-endian, low byte first; bits above the sixteenth are dropped by the casts.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

enum class Header { Core, Info, V5 };
enum class Comp { Rgb, Rle8, Rle4, Bitfields };

// The fields must agree, since MakeBmp does not check them: Rle8 goes with 8 bits, Rle4 with 4,
// Bitfields with 16 or 32. A Core header has no compression field and no signed height, so it fits
// just bottom-up Rgb.
struct BmpCase {
    const char* name;
    int bpp;
    Comp comp;
    Header header;
    bool topDown;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BmpCase& c, std::ostream* os) {
    *os << c.name;
}

// Encodes one row of indices; the top file row uses absolute mode, the others runs.
void EncodeRleRow(Bytes& out, const std::vector<std::uint8_t>& row, bool four, bool absolute) {
    if (absolute) {
        // A zero followed by a count of 3 or more starts an absolute run. Counts 0, 1 and 2 would
        // be read as end of line, end of picture and a position jump, so a row must have 3 to 255
        // texels.
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(row.size()));
        // Marks where the run's data begins, so that the two bytes just written do not count
        // towards the padding.
        size_t start = out.size();
        for (size_t i = 0; i < row.size(); ++i) {
            if (!four)
                out.push_back(row[i]);
            else if (i % 2 == 0)
                out.push_back(static_cast<std::uint8_t>(row[i] << 4));
            else
                out.back() |= row[i];
        }
        // Absolute runs are padded to an even number of bytes: five texels take 5 bytes in RLE8
        // and 3 in RLE4, so both get one extra.
        if ((out.size() - start) % 2) out.push_back(0);
    } else {
        // Each pass emits one run of equal indices as a count and a value: 1 1 0 0 0 becomes 2 1 3
        // 0 in RLE8, and 02 11 03 00 in RLE4.
        for (size_t i = 0; i < row.size();) {
            size_t j = i;
            while (j < row.size() && row[j] == row[i]) ++j;
            out.push_back(static_cast<std::uint8_t>(j - i));
            // An RLE4 run alternates between the two halves of its byte, so the index is repeated
            // in both to give a single colour.
            out.push_back(four ? static_cast<std::uint8_t>(row[i] << 4 | row[i]) : row[i]);
            i = j;
        }
    }
    // The end-of-line mark follows the last row too; MakeBmp adds the end-of-picture mark after
    // it.
    out.push_back(0);
    out.push_back(0);
}

// Builds the pixel data first, because the headers written after it need its size, then the info
// header with masks and palette, and finally the 14-byte file header that needs the length of
// both.
Bytes MakeBmp(const BmpCase& c) {
    const bool paletted = c.bpp <= 8;
    // The 4-bit and 8-bit palettes are shorter than the 16 or 256 entries their depth allows. An
    // Info header states the count; a Core header has no field for it, so there the pixel offset
    // alone shows where the palette ends.
    const int colours = paletted ? (c.bpp == 1 ? 2 : 4) : 0;
    Bytes pixels;
    for (int fileRow = 0; fileRow < kH; ++fileRow) {
        // File order and picture order differ: in a bottom-up file row 0 is y = 0, in a top-down
        // file it is y = 2.
        const int y = c.topDown ? kH - 1 - fileRow : fileRow;
        std::vector<std::uint8_t> idx;
        for (int x = 0; x < kW; ++x) idx.push_back(IndexAt(x, y, c.bpp));
        if (c.comp == Comp::Rle8 || c.comp == Comp::Rle4) {
            // The last row in file order is the absolute one, so one picture exercises both
            // encodings. That is the top row of a bottom-up picture and the bottom row of a
            // top-down one.
            EncodeRleRow(pixels, idx, c.comp == Comp::Rle4, fileRow == kH - 1);
            // Run-length rows end with their own mark, so they must skip the four-byte padding
            // below.
            continue;
        }
        Bytes row;
        if (paletted) {
            // Indices are packed from the high bits down. At 4 bits the row 1 0 0 0 3 gives 0x10,
            // 0x00 and a leftover 3.
            std::uint32_t acc = 0;
            int bits = 0;
            for (auto i : idx) {
                acc = (acc << c.bpp) | i;
                bits += c.bpp;
                // Testing for exactly 8 works because the depths 1, 4 and 8 all divide it.
                if (bits == 8) row.push_back(static_cast<std::uint8_t>(acc)), acc = 0, bits = 0;
            }
            // A partial byte is moved up to the high bits: the leftover 3 becomes 0x30, and five
            // one-bits become 0xF8.
            if (bits) row.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
        } else {
            for (auto i : idx) {
                const std::uint32_t p = kPalette[i];
                const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Plain 16-bit pixels are 5-5-5 with the top bit unset, whereas the bitfields case
                // gives green six bits: yellow is 0x7FE0 in the first and 0xFFE0 in the second.
                if (c.bpp == 16 && c.comp == Comp::Rgb)
                    Put16(row, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                else if (c.bpp == 16)
                    Put16(row, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);  // 565
                else if (c.bpp == 24)
                    row.insert(row.end(), {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)});
                else if (c.comp == Comp::Rgb)
                    row.insert(row.end(), {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), 0});
                else
                    Put32(row, 0xFF000000u | r << 16 | g << 8 | b);
            }
        }
        while (row.size() % 4) row.push_back(0);
        // Each row was built and padded on its own before being appended, so every row starts on a
        // four-byte boundary within the pixel data.
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    if (c.comp == Comp::Rle8 || c.comp == Comp::Rle4) {
        pixels.push_back(0);
        pixels.push_back(1);
    }

    Bytes info;
    const std::uint32_t comp = c.comp == Comp::Rgb    ? 0
                               : c.comp == Comp::Rle8 ? 1
                               : c.comp == Comp::Rle4 ? 2
                                                      : 3;
    // The 16-bit masks describe the 5-6-5 layout packed above, the others the 32-bit layout; these
    // must change together. The fourth mask is alpha and reaches the file just in a V5 header.
    const std::array<std::uint32_t, 4> masks =
        c.bpp == 16 ? std::array<std::uint32_t, 4>{0xF800, 0x07E0, 0x001F, 0}
                    : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    if (c.header == Header::Core) {
        // The 12-byte header holds its width and height in 16 bits each and stops after the bit
        // depth.
        Put32(info, 12);
        Put16(info, kW);
        Put16(info, kH);
        Put16(info, 1);
        Put16(info, static_cast<unsigned>(c.bpp));
    } else {
        Put32(info, c.header == Header::V5 ? 124 : 40);
        Put32(info, kW);
        // A negative height marks the rows as stored top first: -3 is written as 0xFFFFFFFD.
        Put32(info, static_cast<std::uint32_t>(c.topDown ? -kH : kH));
        Put16(info, 1);
        Put16(info, static_cast<unsigned>(c.bpp));
        Put32(info, comp);
        Put32(info, static_cast<std::uint32_t>(pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, static_cast<std::uint32_t>(colours));
        Put32(info, 0);
        if (c.header == Header::V5) {
            // In a V5 header the masks are part of the 124 bytes, directly after the first 40; the
            // remaining fields are left zero.
            for (auto m : masks) Put32(info, m);
            while (info.size() < 124) info.push_back(0);
        } else if (c.comp == Comp::Bitfields) {
            // With a 40-byte header the three colour masks follow it and are not counted in its
            // size, but they do push the pixel offset back by 12 bytes.
            for (int i = 0; i < 3; ++i) Put32(info, masks[static_cast<size_t>(i)]);
        }
    }
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t p = kPalette[static_cast<size_t>(i)];
        // Entries are stored blue, green, red, which is the colour value from its low byte
        // upwards. A Core palette has three bytes per entry, the others add a fourth, zero byte.
        info.insert(info.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
        if (c.header != Header::Core) info.push_back(0);
    }

    Bytes file{'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    Put32(file, 0);
    // The pixels start after the file header, info header, masks and palette: at 54 for a plain
    // 24-bit picture, at 70 for an 8-bit one with its four entries.
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// A failed size check returns from this helper before the loops, so texels outside the picture are
// not read. Indices are compared where the texture has them and must be bottom row first as well.
void ExpectPicture(const rm::Texture& t, int bpp) {
    ASSERT_EQ(t.GetWidth(), kW);
    ASSERT_EQ(t.GetHeight(), kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t i = IndexAt(x, y, bpp);
            EXPECT_EQ(t.Texel(x, y), kPalette[i]) << "texel " << x << "," << y;
            if (t.HasIndices()) {
                EXPECT_EQ(t.Indices()[static_cast<size_t>(y * kW + x)], i) << x << "," << y;
            }
        }
}

class BmpDepths : public testing::TestWithParam<BmpCase> {};

// Every variant encodes the same grid, so one expected picture serves them all; indices must
// survive for depths up to 8 bits and be absent above.
TEST_P(BmpDepths, DecodesTheSameTexelsBottomRowFirst) {
    const BmpCase& c = GetParam();
    std::string error;
    auto t = rm::Texture::LoadFromMemory(MakeBmp(c), &error);
    ASSERT_TRUE(t) << error;
    ExpectPicture(*t, c.bpp);
    EXPECT_EQ(t->HasIndices(), c.bpp <= 8);
    if (c.bpp <= 8) {
        EXPECT_EQ(t->Palette()[1], kPalette[1]);
    }
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Variants, BmpDepths,
    testing::Values(BmpCase{"bpp1", 1, Comp::Rgb, Header::Info, false},
                    BmpCase{"bpp4", 4, Comp::Rgb, Header::Info, false},
                    BmpCase{"bpp8", 8, Comp::Rgb, Header::Info, false},
                    BmpCase{"bpp8core", 8, Comp::Rgb, Header::Core, false},
                    BmpCase{"bpp4core", 4, Comp::Rgb, Header::Core, false},
                    BmpCase{"bpp8topdown", 8, Comp::Rgb, Header::Info, true},
                    BmpCase{"bpp16rgb555", 16, Comp::Rgb, Header::Info, false},
                    BmpCase{"bpp16bitfields565", 16, Comp::Bitfields, Header::Info, false},
                    BmpCase{"bpp24", 24, Comp::Rgb, Header::Info, false},
                    BmpCase{"bpp24topdown", 24, Comp::Rgb, Header::Info, true},
                    BmpCase{"bpp32", 32, Comp::Rgb, Header::Info, false},
                    BmpCase{"bpp32v5alpha", 32, Comp::Bitfields, Header::V5, false},
                    BmpCase{"rle8", 8, Comp::Rle8, Header::Info, false},
                    BmpCase{"rle4", 4, Comp::Rle4, Header::Info, false},
                    BmpCase{"rle8topdown", 8, Comp::Rle8, Header::Info, true}),
    [](const testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

// ---- PPM and PNG (written top row first) ----

Bytes MakePpm(bool ascii, unsigned maxval) {
    // The comment line in the header checks that the reader skips it, and the single newline after
    // maxval is what separates the header from binary samples.
    std::string head = std::string(ascii ? "P3" : "P6") + "\n# made by the test\n" + std::to_string(kW) +
                       " " + std::to_string(kH) + "\n" + std::to_string(maxval) + "\n";
    Bytes b(head.begin(), head.end());
    for (int row = 0; row < kH; ++row)
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t p = kPalette[kGrid[static_cast<size_t>(row)][static_cast<size_t>(x)]];
            for (int shift : {16, 8, 0}) {
                // The channels used are 0 or 255, so scaling loses nothing: 255 becomes exactly
                // 31, 255 or 65535.
                const unsigned v = ((p >> shift) & 0xFF) * maxval / 255;
                if (ascii) {
                    std::string s = std::to_string(v) + " ";
                    b.insert(b.end(), s.begin(), s.end());
                } else if (maxval > 255) {
                    // Binary samples above 255 take two bytes, high byte first, unlike the BMP
                    // fields.
                    b.push_back(static_cast<std::uint8_t>(v >> 8));
                    b.push_back(static_cast<std::uint8_t>(v));
                } else {
                    b.push_back(static_cast<std::uint8_t>(v));
                }
            }
        }
    return b;
}

std::uint32_t Crc32(const std::uint8_t* p, size_t n) {
    std::uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction yields all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void PutBe32(Bytes& b, std::uint32_t v) {
    for (int s : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(v >> s));
}

void PngChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBe32(png, static_cast<std::uint32_t>(data.size()));
    // Takes the four letters without the terminating zero. The checksum covers type and data
    // together but not the length before them.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()));
}

// An RGBA PNG with one stored (uncompressed) deflate block; the top-right texel is half transparent.
Bytes MakePng() {
    Bytes raw;
    for (int row = 0; row < kH; ++row) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t p = kPalette[kGrid[static_cast<size_t>(row)][static_cast<size_t>(x)]];
            raw.insert(raw.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p),
                                   std::uint8_t(row == 0 && x == kW - 1 ? 0x80 : 0xFF)});
        }
    }
    // A two-byte zlib header, then a byte marking the final, stored block. Its length follows low
    // byte first, then the length's complement: 3 rows of 1 + 20 bytes make 63, so 3F 00 C0 FF.
    Bytes z{0x78, 0x01, 0x01};
    z.push_back(static_cast<std::uint8_t>(raw.size()));
    z.push_back(static_cast<std::uint8_t>(raw.size() >> 8));
    z.push_back(static_cast<std::uint8_t>(~raw.size()));
    z.push_back(static_cast<std::uint8_t>(~raw.size() >> 8));
    z.insert(z.end(), raw.begin(), raw.end());
    // The Adler-32 checksum of the uncompressed bytes closes the zlib stream, high byte first.
    std::uint32_t a = 1, b = 0;
    for (auto v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    PutBe32(z, b << 16 | a);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, kW);
    PutBe32(ihdr, kH);
    // 8 bits per channel, colour type 6 for RGBA, standard compression and filtering, no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", {});
    return png;
}

TEST(TextureFormats, PpmAndPngFlipToBottomRowFirst) {
    struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"P6", MakePpm(false, 255)},
                 {"P3", MakePpm(true, 255)},
                 {"P6 16-bit", MakePpm(false, 65535)},
                 {"P3 maxval 31", MakePpm(true, 31)}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto t = rm::Texture::LoadFromMemory(c.bytes, &error);
        ASSERT_TRUE(t) << error;
        // The depth of 8 just selects the full grid rather than the one-bit version; these
        // textures have no indices.
        ExpectPicture(*t, 8);
        EXPECT_FALSE(t->HasIndices());
    }

    std::string error;
    auto png = rm::Texture::LoadFromMemory(MakePng(), &error);
    ASSERT_TRUE(png) << error;
    ASSERT_EQ(png->GetWidth(), kW);
    ASSERT_EQ(png->GetHeight(), kH);
    EXPECT_EQ(png->Texel(kW - 1, kH - 1), 0x80FFFF00u);  // alpha kept
    // The half-transparent corner was checked above and is left out, since the palette colours are
    // all opaque.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (x != kW - 1 || y != kH - 1) {
                EXPECT_EQ(png->Texel(x, y), kPalette[IndexAt(x, y, 8)]) << x << "," << y;
            }
}

// ---- damaged input ----

void SetU32(Bytes& b, size_t at, std::uint32_t v) {
    // Overwrites a little-endian field in place; the caller must leave four bytes from the offset.
    // In these BMP files 10 is the pixel offset, 18 the width, 22 the height and 46 the palette
    // count.
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(TextureFormats, DamagedPicturesFailWithAReason) {
    const Bytes bmp8 = MakeBmp({"", 8, Comp::Rgb, Header::Info, false});
    const Bytes bmp24 = MakeBmp({"", 24, Comp::Rgb, Header::Info, false});
    const Bytes rle8 = MakeBmp({"", 8, Comp::Rle8, Header::Info, false});
    // Takes the bytes by value, so each edit works on its own copy and the base pictures stay
    // intact.
    auto edited = [](Bytes b, auto edit) {
        edit(b);
        return b;
    };
    // Each cut lands inside a particular part. Byte 56 is two bytes into the palette, and dropping
    // 6 bytes from the RLE picture leaves an absolute run that promises five texels and holds
    // four. Lowering the palette count to 2 leaves pixels that still use index 3.
    struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not a picture", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"header cut", Bytes(bmp24.begin(), bmp24.begin() + 30)},
        {"pixels cut", Bytes(bmp24.begin(), bmp24.end() - 8)},
        {"palette cut", Bytes(bmp8.begin(), bmp8.begin() + 56)},
        {"run-length data cut", Bytes(rle8.begin(), rle8.end() - 6)},
        {"too wide", edited(bmp24, [](Bytes& b) { SetU32(b, 18, 100000); })},
        {"too many texels", edited(bmp24,
                                   [](Bytes& b) {
                                       // The sides multiply to 268435456 texels, far more than the
                                       // file holds.
                                       SetU32(b, 18, 16384);
                                       SetU32(b, 22, 16384);
                                   })},
        {"negative width", edited(bmp24, [](Bytes& b) { SetU32(b, 18, 0xFFFFFFFB); })},
        {"most negative height", edited(bmp24, [](Bytes& b) { SetU32(b, 22, 0x80000000); })},
        {"zero height", edited(bmp24, [](Bytes& b) { SetU32(b, 22, 0); })},
        {"palette index out of range", edited(bmp8, [](Bytes& b) { SetU32(b, 46, 2); })},
        {"bad bit depth", edited(bmp24, [](Bytes& b) { b[28] = 7; })},
        {"pixel offset past the end", edited(bmp24, [](Bytes& b) { SetU32(b, 10, 0x7FFFFFFF); })},
        {"PPM cut", edited(MakePpm(false, 255), [](Bytes& b) { b.resize(b.size() - 1); })},
        {"PPM sample above maxval",
         [] {
             // The last sample is 8 while the header allows at most 7.
             std::string s = "P3 1 1 7 1 2 8 ";
             return Bytes(s.begin(), s.end());
         }()},
        {"PPM huge",
         [] {
             // A complete header with no samples behind it; the picture it declares would need
             // 805306368 bytes.
             std::string s = "P6 16384 16384 255\n";
             return Bytes(s.begin(), s.end());
         }()},
        {"PNG cut", edited(MakePng(), [](Bytes& b) { b.resize(b.size() - 30); })},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(rm::Texture::LoadFromMemory(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(TextureFormats, LoadFromFileReadsTheFileAndReportsMissingOnes) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("zv_texture_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "f.bmp").string();
    const Bytes bmp = MakeBmp({"", 24, Comp::Rgb, Header::Info, false});
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<long>(bmp.size()));

    std::string error;
    auto t = rm::Texture::LoadFromFile(path, &error);
    ASSERT_TRUE(t) << error;
    ExpectPicture(*t, 24);

    EXPECT_FALSE(rm::Texture::LoadFromFile((dir / "missing.bmp").string(), &error));
    EXPECT_NE(error.find("missing.bmp"), std::string::npos);
    // On Linux opening a folder for reading can succeed and fail just at the first read, so this
    // is a different path from a missing file.
    EXPECT_FALSE(rm::Texture::LoadFromFile(dir.string(), &error));  // a folder
    std::filesystem::remove_all(dir);
}

// ---- decal transparency ----

TEST(TextureDecal, TransparentByColourWhenSwitchedOn) {
    // A 24-bit picture carries no indices, so transparency here has to be decided by colour.
    auto t = rm::Texture::LoadFromMemory(MakeBmp({"", 24, Comp::Rgb, Header::Info, false}));
    ASSERT_TRUE(t);
    t->SetDecalTransparentColor(0xFFFF0000);  // the F
    EXPECT_FALSE(t->IsTransparent(0, 0));     // off by default
    t->SetDecalTransparency(true);
    EXPECT_TRUE(t->IsTransparent(0, 0));
    EXPECT_FALSE(t->IsTransparent(1, 0));     // background
    EXPECT_FALSE(t->IsTransparent(kW, 0));    // outside
    t->SetDecalTransparentColor(0x00FF0000);  // alpha does not matter
    EXPECT_TRUE(t->IsTransparent(0, 0));
}

TEST(TextureDecal, PaletteTexturesMatchTheTransparentColoursIndex) {
    // Index 4 repeats black, the default transparent colour, which sits at index 0.
    std::vector<std::uint32_t> palette{0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};
    // Bottom row first: (0, 0) has index 0, (1, 0) index 1, (0, 1) index 4 and (1, 1) index 2.
    std::vector<std::uint8_t> indices{0, 1, 4, 2};
    std::vector<std::uint32_t> pixels;
    for (auto i : indices) pixels.push_back(palette[i]);
    rm::Texture t(2, 2, pixels, indices, palette);
    EXPECT_EQ(t.GetDecalTransparentColor(), 0xFF000000u);
    t.SetDecalTransparency(true);
    EXPECT_TRUE(t.IsTransparent(0, 0));
    EXPECT_FALSE(t.IsTransparent(0, 1));  // same colour, other index
    EXPECT_FALSE(t.IsTransparent(1, 0));
    // Green is palette entry 2, so the transparent texel moves to (1, 1) and black becomes opaque
    // again.
    t.SetDecalTransparentColor(0xFF00FF00);
    EXPECT_TRUE(t.IsTransparent(1, 1));
    EXPECT_FALSE(t.IsTransparent(0, 0));
    t.SetDecalTransparentColor(0xFF123456);  // in no palette entry
    // i % 2 and i / 2 walk all four texels; a colour without a palette entry must match none of
    // them.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(t.IsTransparent(i % 2, i / 2));
}

}  // namespace

namespace {

// Inputs the fuzzer found that made stb_image read or write out of bounds:
// Huffman tables declaring more than 256 codes (in a segment, running past the
// end, after fill bytes before the start marker) and a scan using a table that
// was never defined; and a tiny TGA declaring a huge picture.
TEST(TextureFuzzFindings, PicturesStbMishandlesAreRefusedBeforeDecoding) {
    struct {
        const char* file;
        const char* reason;
    } cases[] = {{"jpeg_huffman_overflow.jpg", "Huffman"},   {"jpeg_huffman_past_end.jpg", "Huffman"},
                 {"jpeg_huffman_fill_bytes.jpg", "Huffman"}, {"jpeg_undefined_huffman_table.jpg", "Huffman"},
                 {"tga_truncated_large.tga", "truncated"},   {"tga_truncated_long_id.tga", "truncated"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(rm::Texture::LoadFromFile(std::string(ZV_FIXTURES_DIR) + "/fuzz/" + c.file, &error));
        // Other failures give a null result too, so the message must also name the expected cause.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
