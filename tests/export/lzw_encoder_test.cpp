#include "export/lzw_encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/export/export_test_support.h"

namespace zv {
namespace {

struct Code {
    int code, width;
};

// Joins the sub-blocks and splits them into codes the way a GIF decoder does:
// the width grows once the next free code passes the largest of the current
// width, and a clear code starts again at 9 bits.
std::vector<Code> ReadCodes(const std::vector<std::uint8_t>& coded) {
    std::vector<std::uint8_t> data;
    std::size_t at = 1;
    while (at < coded.size() && coded[at] != 0) {
        data.insert(data.end(), coded.begin() + static_cast<long>(at) + 1,
                    coded.begin() + static_cast<long>(at) + 1 + coded[at]);
        at += 1 + coded[at];
    }
    std::vector<Code> codes;
    int width = 9, running = 258, limit = 512;
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t next = 0;
    for (;;) {
        while (held < width && next < data.size()) {
            bits |= static_cast<std::uint32_t>(data[next++]) << held;
            held += 8;
        }
        if (held < width) return codes;
        const int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        held -= width;
        codes.push_back({code, width});
        if (code == 257) return codes;
        if (code == 256) {
            width = 9;
            running = 258;
            limit = 512;
            continue;
        }
        if (running < 4097 && ++running > limit && width < 12) {
            limit <<= 1;
            ++width;
        }
    }
}

// Packs codes least significant bit first into 254-byte sub-blocks, for
// hand-made expectations.
std::vector<std::uint8_t> Pack(const std::vector<Code>& codes) {
    std::vector<std::uint8_t> data;
    std::uint64_t bits = 0;
    int held = 0;
    for (const Code& c : codes) {
        bits |= static_cast<std::uint64_t>(c.code) << held;
        held += c.width;
        while (held >= 8) {
            data.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            held -= 8;
        }
    }
    if (held > 0) data.push_back(static_cast<std::uint8_t>(bits));
    std::vector<std::uint8_t> out{8};
    for (std::size_t at = 0; at < data.size(); at += 254) {
        const std::size_t n = std::min<std::size_t>(254, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
    return out;
}

// Wraps coded data into a one-image GIF with a grey palette, for giflib.
std::vector<std::uint8_t> WrapInGif(const std::vector<std::uint8_t>& coded, int width, int height) {
    std::vector<std::uint8_t> file{'G',
                                   'I',
                                   'F',
                                   '8',
                                   '9',
                                   'a',
                                   std::uint8_t(width),
                                   std::uint8_t(width >> 8),
                                   std::uint8_t(height),
                                   std::uint8_t(height >> 8),
                                   0xE7,
                                   0,
                                   0};
    for (int i = 0; i < 256; ++i) file.insert(file.end(), 3, static_cast<std::uint8_t>(i));
    file.insert(file.end(), {0x2C, 0, 0, 0, 0, std::uint8_t(width), std::uint8_t(width >> 8),
                             std::uint8_t(height), std::uint8_t(height >> 8), 0});
    file.insert(file.end(), coded.begin(), coded.end());
    file.push_back(0x3B);
    return file;
}

void ExpectGiflibDecodes(const std::vector<std::uint8_t>& coded, const std::vector<std::uint8_t>& indices,
                         int width) {
    const int height = static_cast<int>(indices.size()) / width;
    const test::DecodedGif gif = test::DecodeWithGiflib(WrapInGif(coded, width, height));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.images.size(), 1u);
    EXPECT_EQ(gif.images[0].indices, indices);
}

TEST(LzwEncoder, OneColourCodesEverLongerRuns) {
    const std::vector<std::uint8_t> indices(16, 5);
    std::vector<std::uint8_t> coded;
    LzwEncoder().Encode(indices.data(), indices.size(), coded);
    // Runs of 1, 2, 3, 4 and 5 pixels, then the last one alone.
    const std::vector<Code> expected = {{256, 9}, {5, 9},   {258, 9}, {259, 9},
                                        {260, 9}, {261, 9}, {5, 9},   {257, 9}};
    EXPECT_EQ(coded, Pack(expected));
    // The clear code's low 8 bits open the first data byte.
    ASSERT_GE(coded.size(), 3u);
    EXPECT_EQ(coded[2], 0x00);
    EXPECT_EQ(coded[3] & 1, 1);
    ExpectGiflibDecodes(coded, indices, 4);

    const std::uint8_t single = 7;
    LzwEncoder().Encode(&single, 1, coded);
    EXPECT_EQ(coded, Pack({{256, 9}, {7, 9}, {257, 9}}));
}

// Pixels in which no two neighbours repeat a pair (a de Bruijn sequence over
// 256 symbols), so every pixel after the first adds a string to the table.
std::vector<std::uint8_t> NoRepeatedPairs(std::size_t count) {
    std::vector<std::vector<bool>> used(256, std::vector<bool>(256, false));
    std::vector<std::uint8_t> out{0};
    while (out.size() < count) {
        const int last = out.back();
        int next = 255;
        while (next >= 0 && used[last][next]) --next;
        if (next < 0) break;
        used[last][next] = true;
        out.push_back(static_cast<std::uint8_t>(next));
    }
    return out;
}

TEST(LzwEncoder, FullTableEmitsAClearAtTwelveBitsAndStartsOverAtNine) {
    const std::vector<std::uint8_t> indices = NoRepeatedPairs(4096);
    ASSERT_EQ(indices.size(), 4096u);
    std::vector<std::uint8_t> coded;
    LzwEncoder().Encode(indices.data(), indices.size(), coded);
    const std::vector<Code> codes = ReadCodes(coded);

    ASSERT_GT(codes.size(), 3841u);
    EXPECT_EQ(codes[0].code, 256);
    // 3838 new strings (258 to 4095) fill the table; the pixel after them
    // emits its code and then the clear.
    for (std::size_t i = 1; i <= 3839; ++i) ASSERT_EQ(codes[i].code, indices[i - 1]) << i;
    EXPECT_EQ(codes[3839].width, 12);
    EXPECT_EQ(codes[3840].code, 256);
    EXPECT_EQ(codes[3840].width, 12);
    EXPECT_EQ(codes[3841].width, 9);
    EXPECT_EQ(codes.back().code, 257);
    // 256 pixels follow the clear: the width grows to 10 again.
    EXPECT_EQ(codes.back().width, 10);
    EXPECT_EQ(codes[1 + 253].width, 9);
    EXPECT_EQ(codes[1 + 255].width, 10);
    ExpectGiflibDecodes(coded, indices, 64);
}

TEST(LzwEncoder, SubBlocksStayWithin254BytesAndTheBound) {
    std::mt19937 random(3);
    LzwEncoder encoder;  // one encoder for every case: its state must reset
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{2}, std::size_t{3839}, std::size_t{40000}, std::size_t{201 * 199}}) {
        for (const bool noise : {true, false}) {
            SCOPED_TRACE(testing::Message() << count << (noise ? " noise" : " gradient"));
            std::vector<std::uint8_t> indices(count);
            for (std::size_t i = 0; i < count; ++i)
                indices[i] = noise ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i / 97);
            std::vector<std::uint8_t> coded;
            encoder.Encode(indices.data(), count, coded);
            EXPECT_LE(coded.size(), LzwMaxEncodedSize(count));
            ASSERT_EQ(coded[0], 8);
            std::size_t at = 1;
            std::vector<int> sizes;
            while (at < coded.size() && coded[at] != 0) {
                sizes.push_back(coded[at]);
                at += 1 + coded[at];
            }
            ASSERT_EQ(at + 1, coded.size()) << "terminator must end the data";
            for (std::size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_EQ(sizes[i], 254) << "block " << i;
            ASSERT_FALSE(sizes.empty());
            EXPECT_LE(sizes.back(), 254);
            if (count % 201 == 0 || count == 40000)
                ExpectGiflibDecodes(coded, indices, count == 40000 ? 200 : 201);
        }
    }
    // The worst case: every pixel a code of its own.
    const std::vector<std::uint8_t> worst = NoRepeatedPairs(65536);
    std::vector<std::uint8_t> coded;
    encoder.Encode(worst.data(), worst.size(), coded);
    EXPECT_LE(coded.size(), LzwMaxEncodedSize(worst.size()));
    EXPECT_GT(coded.size(), worst.size() * 11 / 8);
    ExpectGiflibDecodes(coded, worst, 256);
}

TEST(LzwEncoder, AnImageGivenInPiecesCodesAsAWhole) {
    // Pieces that end inside a string, on a clear, and after the first pixel.
    std::mt19937 random(8);
    std::vector<std::uint8_t> indices(30000);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] =
            i < 12000 ? static_cast<std::uint8_t>(random() % 5) : static_cast<std::uint8_t>(random());
    LzwEncoder whole;
    std::vector<std::uint8_t> expected;
    whole.Encode(indices.data(), indices.size(), expected);
    LzwEncoder pieces;  // kept for every case: Start must reset it
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{254}, std::size_t{4093}}) {
        SCOPED_TRACE(piece);
        std::vector<std::uint8_t> coded(LzwMaxEncodedSize(indices.size()));
        pieces.Start(coded.data());
        for (std::size_t at = 0; at < indices.size(); at += piece)
            pieces.Add(indices.data() + at, std::min(piece, indices.size() - at));
        coded.resize(pieces.Finish());
        EXPECT_EQ(coded, expected);
    }
}

}  // namespace
}  // namespace zv
