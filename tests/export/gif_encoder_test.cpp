/*
 * Checks the GIF encoder from the outside: frames go in as pixels or BMP files, and the bytes that
 * come out are compared with fixed layouts, walked block by block and decoded again by giflib.
 * Decoded colours are compared with the input mapped onto the encoder's palette as it stands after
 * the last frame, because one table serves the whole file. Further tests compare whole outputs
 * across thread counts, input routes and storage conditions, where the bytes must be identical.
 * The rest provoke refusals and check the error text and that frames added earlier survive.
 */
#include "export/gif_encoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "export/build_info.h"
#include "tests/export/export_test_support.h"

namespace zv {
namespace {

using test::DecodedGif;
using test::GifBlocks;

// A failed write is recorded but doesn't stop the test, and the bytes that reached the sink are
// still returned. The encoder keeps its frames, so it can be written again.
std::vector<std::uint8_t> WriteToMemory(CGifEncoder& encoder) {
    MemorySink sink;
    EXPECT_TRUE(encoder.Write(sink)) << encoder.GetErrorText();
    return sink.TakeBytes();
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't return from a function with a
// result. A missing path throws from file_size before the open.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file) {
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    return bytes;
}

// Opening with "wb" empties an existing file and keeps it the same file, which the test of
// rewritten frame files depends on.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    // Buffered bytes may reach the disk only on closing, so a failure can show up here for the
    // first time.
    ASSERT_EQ(std::fclose(file), 0);
}

// A shaded picture of a few hundred colours that moves with `phase`.
std::vector<std::uint32_t> Gradient(int width, int height, int phase) {
    // Red follows x in 32 steps, green follows y in 16, and blue takes one of four levels. A phase
    // can push red past 255, where the mask wraps it round: at width 128, x = 127 and phase 9 give
    // 270, which becomes 8. The cleared low bits leave room for noise to be added without a carry.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | (((x + phase) * 255 / width) & 0xF8) << 16 |
                             ((y * 255 / height) & 0xF0) << 8 | ((x * y + phase * 7) & 0x60));
    return pixels;
}

// What each decoded pixel must be: the frame's colour mapped onto the palette.
std::vector<std::uint32_t> ExpectedColours(const GifPalette& palette,
                                           const std::vector<std::uint32_t>& pixels) {
    // Uses the encoder's own mapper, so a comparison shows that the palette, the indices and the
    // LZW data agree, not that the chosen colours are good ones.
    PaletteMapper mapper(palette);
    std::vector<std::uint32_t> out;
    for (std::uint32_t argb : pixels) {
        const int i = mapper.Nearest(std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb));
        // Alpha is left out, to match the 0xRRGGBB form that the giflib decoder returns.
        out.push_back((palette.red[i] << 16) | (palette.green[i] << 8) | palette.blue[i]);
    }
    return out;
}

TEST(GifEncoder, TwoFramesOf128HaveTheExactFileLayout) {
    CGifEncoder encoder;
    // The text of an encoder on which nothing has failed yet.
    EXPECT_EQ(encoder.GetErrorText(), "No Error");
    const std::vector<std::uint32_t> first = Gradient(128, 128, 0), second = Gradient(128, 128, 9);
    ASSERT_TRUE(encoder.AddFrame(first.data(), 128, 128));
    ASSERT_TRUE(encoder.AddFrame(second.data(), 128, 128));
    const std::vector<std::uint8_t> file = WriteToMemory(encoder);

    // The signature, then 128 by 128 low byte first, then the packed byte. 0xE7 has its top bit
    // set for a global table, and its low three bits are 7, which stands for 256 entries.
    // Background index and aspect ratio are 0.
    const std::vector<std::uint8_t> head = {'G',  'I',  'F',  '8',  '9',  'a', 0x80,
                                            0x00, 0x80, 0x00, 0xE7, 0x00, 0x00};
    // Fatal, because the checks below index straight into the header and the 768 table bytes.
    ASSERT_GT(file.size(), head.size() + 768);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    const GifPalette& palette = encoder.GetPalette();
    // Entry i starts at 13 + 3i, so entry 255 ends at byte 780 and the first block is at 781.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(file[13 + 3 * i], palette.red[i]);
        EXPECT_EQ(file[14 + 3 * i], palette.green[i]);
        EXPECT_EQ(file[15 + 3 * i], palette.blue[i]);
    }
    EXPECT_EQ(file[13 + 768], 0x2C);  // the first image follows the table at once
    EXPECT_EQ(file.back(), 0x3B);

    const GifBlocks blocks = test::WalkGif(file);
    ASSERT_TRUE(blocks.ok) << blocks.error;
    ASSERT_EQ(blocks.images.size(), 2u);
    for (const test::GifImageBlocks& image : blocks.images) {
        EXPECT_EQ(image.left, 0);
        EXPECT_EQ(image.top, 0);
        EXPECT_EQ(image.width, 128);
        EXPECT_EQ(image.height, 128);
        EXPECT_EQ(image.flags, 0);
        EXPECT_EQ(image.minCodeSize, 8);
        for (int size : image.subBlockSizes) EXPECT_LE(size, 254);
    }
    // No graphic control extension; the loop extension and the comment come
    // after the last image.
    EXPECT_EQ(blocks.extensionsBeforeFirstImage, 0);
    ASSERT_EQ(blocks.extensions.size(), 2u);
    EXPECT_EQ(blocks.extensions[0].first, 0xFF);
    // The walker joins the two sub-blocks, so the 11-byte identifier and the 3 data bytes appear
    // in one piece. In the data, 1 marks a loop count and the 0 after it means repeat without end.
    const std::vector<std::uint8_t> loop = {'N', 'E', 'T', 'S', 'C',  'A',  'P',
                                            'E', '2', '.', '0', 0x01, 0x00, 0x00};
    EXPECT_EQ(blocks.extensions[0].second, loop);
    EXPECT_EQ(blocks.extensionSubBlockSizes[0], (std::vector<int>{11, 3}));
    EXPECT_EQ(blocks.extensions[1].first, 0xFE);
    const std::string comment(blocks.extensions[1].second.begin(), blocks.extensions[1].second.end());
    EXPECT_EQ(comment, kGifComment);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(comment.rfind("Created with Zenvu 2.1 - Written by ", 0), 0u);
    // The 19 loop bytes, the comment extension and the trailer end the file.
    const std::size_t loopAt = file.size() - 1 - (4 + kGifComment.size()) - 19;
    // Begins one byte before `loopAt`, with the 0 that closes the last image's data. The loop
    // extension's 19 bytes are 3 of introducer, label and length, 11 of identifier, 1 length, 3 of
    // data and a 0. The comment adds 4 bytes to its text, which holds while it fits one sub-block.
    const std::vector<std::uint8_t> tail = {0x00,
                                            0x21,
                                            0xFF,
                                            0x0B,
                                            'N',
                                            'E',
                                            'T',
                                            'S',
                                            'C',
                                            'A',
                                            'P',
                                            'E',
                                            '2',
                                            '.',
                                            '0',
                                            0x03,
                                            0x01,
                                            0x00,
                                            0x00,
                                            0x00,
                                            0x21,
                                            0xFE,
                                            std::uint8_t(kGifComment.size())};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), file.begin() + static_cast<long>(loopAt) - 1));
    EXPECT_EQ(file[file.size() - 2], 0x00);

    const DecodedGif gif = test::DecodeWithGiflib(file);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.images.size(), 2u);
    // The first frame too is compared through the final palette, although it was added before that
    // palette existed.
    EXPECT_EQ(gif.images[0].colours, ExpectedColours(palette, first));
    EXPECT_EQ(gif.images[1].colours, ExpectedColours(palette, second));
}

TEST(GifEncoder, TheFPictureSurvivesFileFramesAndDecoding) {
    test::TempDir dir;
    int width = 0, height = 0;
    const std::vector<std::uint32_t> picture = test::MakeFImage(width, height);
    const std::string bmp = dir.File("tmp.bmp");
    ASSERT_TRUE(SaveBmpFile(bmp, picture.data(), width, height));

    // The same picture takes both routes, through a BMP file and straight from memory, and must
    // end up as the same GIF. A row order or channel error in the file route would show as a
    // difference.
    CGifEncoder fromFile, fromMemory;
    ASSERT_TRUE(fromFile.AddFrame(bmp)) << fromFile.GetErrorText();
    ASSERT_TRUE(fromMemory.AddFrame(picture.data(), width, height));
    EXPECT_EQ(fromFile.GetLastHeader().biWidth, width);
    EXPECT_EQ(fromFile.GetScreenWidth(), width);
    EXPECT_EQ(fromFile.GetScreenHeight(), height);
    // Blue is the more frequent colour.
    EXPECT_EQ(fromFile.GetPalette().blue[0], 0xFF);
    // Palette entries come in order of frequency: blue with 27 pixels is entry 0, red with 8 is
    // entry 1.
    EXPECT_EQ(fromFile.GetPalette().red[1], 0xFF);

    const std::string gifPath = dir.File("f.gif");
    ASSERT_TRUE(fromFile.Write(gifPath)) << fromFile.GetErrorText();
    const std::vector<std::uint8_t> file = ReadFile(gifPath);
    // Also compares the two outputs, a file on disk on one side and a memory sink on the other.
    EXPECT_EQ(file, WriteToMemory(fromMemory));

    const DecodedGif gif = test::DecodeWithGiflib(file);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.images.size(), 1u);
    std::vector<std::uint32_t> rgb;
    // Two colours fit the palette exactly, so the decoded picture must equal the original without
    // any mapping. Only alpha is removed.
    for (std::uint32_t argb : picture) rgb.push_back(argb & 0xFFFFFF);
    EXPECT_EQ(gif.images[0].colours, rgb);
}

// Frames added from files are read from them again when written: a file
// removed or replaced meanwhile still gives its frame as added (it is held
// open), one rewritten in place is refused rather than written with other
// pixels.
TEST(GifEncoder, FrameFilesAreReadAgainWhenWritten) {
    test::TempDir dir;
    std::vector<std::vector<std::uint32_t>> pictures;
    CGifEncoder fromMemory;
    for (int f = 0; f < 3; ++f) {
        pictures.push_back(Gradient(64, 48, 9 * f));
        ASSERT_TRUE(SaveBmpFile(dir.File(std::to_string(f) + ".bmp"), pictures[f].data(), 64, 48));
        ASSERT_TRUE(fromMemory.AddFrame(pictures[f].data(), 64, 48));
    }
    // The reference comes from memory frames, which nothing done to the files can touch.
    const std::vector<std::uint8_t> expected = WriteToMemory(fromMemory);
    // A fatal assertion in here leaves only the lambda, not the test around it.
    auto addFiles = [&](CGifEncoder& encoder) {
        for (int f = 0; f < 3; ++f) ASSERT_TRUE(encoder.AddFrame(dir.File(std::to_string(f) + ".bmp")));
    };
    CGifEncoder removedAndReplaced;
    addFiles(removedAndReplaced);
    // Removes the name only; the data lasts as long as the encoder has the file open.
    std::filesystem::remove(dir.File("0.bmp"));
    // The third picture goes under the second one's name, so an encoder that opened the path again
    // would write a visibly wrong frame.
    ASSERT_TRUE(SaveBmpFile(dir.File("1.bmp"), pictures[2].data(), 64, 48));  // a new file under the name
    EXPECT_EQ(WriteToMemory(removedAndReplaced), expected);

    // Puts both files back, so that the second encoder starts from the same three pictures.
    ASSERT_TRUE(SaveBmpFile(dir.File("0.bmp"), pictures[0].data(), 64, 48));
    ASSERT_TRUE(SaveBmpFile(dir.File("1.bmp"), pictures[1].data(), 64, 48));
    CGifEncoder rewritten;
    addFiles(rewritten);
    MemorySink other;
    // 40 by 64 takes 2560 of the picture's 3072 pixels, so the source is large enough, while the
    // result is a valid BMP of another size. The refusal therefore comes from the change and not
    // from a damaged file.
    ASSERT_TRUE(WriteBmp(other, pictures[1].data(), 40, 64));
    WriteFile(dir.File("1.bmp"), other.Bytes());  // the same file, truncated and written again
    MemorySink sink;
    EXPECT_FALSE(rewritten.Write(sink));
    EXPECT_EQ(rewritten.GetErrorText(), "Unable to save bitmap");
    // Frames are counted from 1 in the message: 1.bmp was added second.
    EXPECT_EQ(rewritten.GetErrorDetail(), "the file of frame 2 changed after it was added");
}

TEST(GifEncoder, AllFramesUseThePaletteOfTheLastFrame) {
    // Frames of different colours and sizes: the screen takes the last size,
    // the table the last palette, and the first frame goes to its nearest colours.
    const std::vector<std::uint32_t> reds(6 * 3, 0xFFF00000u);
    std::vector<std::uint32_t> blues = Gradient(9, 5, 1);
    // Clears red and green and lifts blue by 0x10, so no pixel is black. In this 9 by 5 picture
    // the shades 0x10 and 0x30 remain, far from the red of the first frame.
    for (std::uint32_t& p : blues) p = 0xFF000000u | (p & 0x0000FF) | 0x000010;
    CGifEncoder encoder;
    ASSERT_TRUE(encoder.AddFrame(reds.data(), 6, 3));
    // A copy, since the next AddFrame changes the palette inside the encoder.
    const GifPalette firstPalette = encoder.GetPalette();
    ASSERT_TRUE(encoder.AddFrame(blues.data(), 9, 5));
    EXPECT_NE(encoder.GetPalette(), firstPalette);
    const std::vector<std::uint8_t> file = WriteToMemory(encoder);
    // Bytes 6 and 8 are the low bytes of the screen width and height, enough for sizes under 256.
    EXPECT_EQ(file[6], 9);
    EXPECT_EQ(file[8], 5);

    const DecodedGif gif = test::DecodeWithGiflib(file);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.images.size(), 2u);
    EXPECT_EQ(gif.images[0].width, 6);
    // The red frame keeps its own 6 by 3 size but has only blues to map to.
    EXPECT_EQ(gif.images[0].colours, ExpectedColours(encoder.GetPalette(), reds));
    EXPECT_EQ(gif.images[1].colours, ExpectedColours(encoder.GetPalette(), blues));
}

TEST(GifEncoder, ManyColourFramesDecodeToTheirMappedColours) {
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(11);
    CGifEncoder encoder;
    std::vector<std::vector<std::uint32_t>> frames;
    for (int f = 0; f < 3; ++f) {
        std::vector<std::uint32_t> pixels(97 * 61);
        // About a quarter of the pixels share one colour and the others are noise. This gives far
        // more colours than the table's 256 entries, so most pixels have to be mapped to a near
        // one.
        for (std::uint32_t& p : pixels) p = random() % 4 ? 0xFF000000u | (random() & 0xFFFFFF) : 0xFF204080u;
        ASSERT_TRUE(encoder.AddFrame(pixels.data(), 97, 61));
        // Moved only after AddFrame has returned; the pixels are needed again for the expected
        // colours.
        frames.push_back(std::move(pixels));
    }
    const std::vector<std::uint8_t> file = WriteToMemory(encoder);
    const GifBlocks blocks = test::WalkGif(file);
    ASSERT_TRUE(blocks.ok) << blocks.error;
    for (const test::GifImageBlocks& image : blocks.images)
        for (int size : image.subBlockSizes) ASSERT_LE(size, 254);
    const DecodedGif gif = test::DecodeWithGiflib(file);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.images.size(), 3u);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(gif.images[f].colours, ExpectedColours(encoder.GetPalette(), frames[f])) << f;
}

// Frames of many colours, large enough that coded frames wait for their turn
// in every slot more than once, with small frames between them.
std::vector<std::vector<std::uint32_t>> MixedFrames(std::vector<std::pair<int, int>>& sizes) {
    std::mt19937 random(42);
    std::vector<std::vector<std::uint32_t>> frames;
    for (int f = 0; f < 11; ++f) {
        // Nine frames of 640 by 512, with a 37 by 23 one at index 3 and a single pixel at index 7.
        // The small ones can finish long before their larger neighbours, which puts the output
        // order to the test.
        const auto [w, h] = f == 3 ? std::pair{37, 23} : f == 7 ? std::pair{1, 1} : std::pair{640, 512};
        std::vector<std::uint32_t> pixels = Gradient(w, h, f * 13);
        // A third of the pixels get up to 7 added per channel. Gradient leaves those low bits
        // clear, so no channel carries into the next.
        for (std::uint32_t& p : pixels) p += random() % 3 ? 0 : random() & 0x070707;
        // Sizes are appended, so the caller must pass an empty vector for index f to fit both
        // lists.
        sizes.emplace_back(w, h);
        frames.push_back(std::move(pixels));
    }
    return frames;
}

TEST(GifEncoder, AnyNumberOfThreadsWritesTheSameBytes) {
    std::vector<std::pair<int, int>> sizes;
    const std::vector<std::vector<std::uint32_t>> frames = MixedFrames(sizes);
    // Builds a new encoder for each thread count, so that nothing is carried over from the run
    // before.
    auto encode = [&](int threads) {
        CGifEncoder encoder;
        encoder.SetThreadCount(threads);
        for (std::size_t f = 0; f < frames.size(); ++f)
            EXPECT_TRUE(encoder.AddFrame(frames[f].data(), sizes[f].first, sizes[f].second));
        return WriteToMemory(encoder);
    };
    // One thread gives the reference. The counts tried against it include 16, more than the 11
    // frames there are to share out.
    const std::vector<std::uint8_t> serial = encode(1);
    for (int threads : {2, 5, 16}) EXPECT_EQ(encode(threads), serial) << threads << " threads";

    // Never written: the encoder inside `encode` is gone by now, and this one takes the same
    // frames only to supply the same palette.
    CGifEncoder encoder;
    for (std::size_t f = 0; f < frames.size(); ++f)
        ASSERT_TRUE(encoder.AddFrame(frames[f].data(), sizes[f].first, sizes[f].second));
    const DecodedGif gif = test::DecodeWithGiflib(serial);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.images.size(), frames.size());
    // The first frame, the two small ones and the last.
    for (std::size_t f : {std::size_t{0}, std::size_t{3}, std::size_t{7}, std::size_t{10}})
        EXPECT_EQ(gif.images[f].colours, ExpectedColours(encoder.GetPalette(), frames[f])) << f;
}

TEST(GifEncoder, FramesStayInMemoryWithoutATemporaryDirectory) {
    // TMPDIR naming a file: no spill file can be made, and nothing is lost.
    test::TempDir dir;
    const std::string notAFolder = dir.File("plain-file");
    // A path below a plain file can't be created, whatever rights the user has, so this works for
    // root as well.
    WriteFile(notAFolder, {1, 2, 3});
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because setenv may invalidate the text that getenv returned. Afterwards
    // `saved` serves only to tell whether the variable was set.
    const std::string savedValue = saved ? saved : "";
    std::vector<std::pair<int, int>> sizes;
    const std::vector<std::vector<std::uint32_t>> frames = MixedFrames(sizes);
    // Checks with EXPECT, which never returns early, so the environment is put back below even if
    // a frame is refused.
    auto encode = [&] {
        CGifEncoder encoder;
        encoder.SetThreadCount(3);
        for (std::size_t f = 0; f < 5; ++f)
            EXPECT_TRUE(encoder.AddFrame(frames[f].data(), sizes[f].first, sizes[f].second));
        return WriteToMemory(encoder);
    };
    // Has to run before TMPDIR is changed, as it is the reference made under normal conditions.
    const std::vector<std::uint8_t> spilled = encode();
    ::setenv("TMPDIR", notAFolder.c_str(), 1);
    const std::vector<std::uint8_t> inMemory = encode();
    // The environment belongs to the whole process, and later tests make their own temporary
    // folders from it. A variable that was unset is unset again, not left empty.
    if (saved)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(inMemory, spilled);
}

TEST(GifEncoder, CommentExtensionFollowsTheComment) {
    const std::uint32_t pixel = 0xFF00FF00u;
    struct Case {
        std::string comment;
        std::vector<int> subBlocks;  // empty: no comment extension
    };
    // 255 is the most that a length byte can state, so that comment still fits one sub-block,
    // while 300 splits into 255 and 45.
    const Case cases[] = {
        {"", {}}, {"x", {1}}, {std::string(255, 'c'), {255}}, {std::string(300, 'd'), {255, 45}}};
    for (const Case& c : cases) {
        // Traces the length, which tells the cases apart without printing hundreds of characters.
        SCOPED_TRACE(c.comment.size());
        CGifEncoder encoder;
        encoder.SetComment(c.comment);
        ASSERT_TRUE(encoder.AddFrame(&pixel, 1, 1));
        const std::vector<std::uint8_t> file = WriteToMemory(encoder);
        const GifBlocks blocks = test::WalkGif(file);
        ASSERT_TRUE(blocks.ok) << blocks.error;
        if (c.subBlocks.empty()) {
            // With no comment only the loop extension is left; an empty comment extension would
            // make this 2.
            ASSERT_EQ(blocks.extensions.size(), 1u);
            EXPECT_EQ(blocks.extensions[0].first, 0xFF);
            EXPECT_EQ(file[file.size() - 2], 0x00);  // the loop extension's terminator, then 0x3B
            continue;
        }
        ASSERT_EQ(blocks.extensions.size(), 2u);
        EXPECT_EQ(blocks.extensions[1].first, 0xFE);
        EXPECT_EQ(std::string(blocks.extensions[1].second.begin(), blocks.extensions[1].second.end()),
                  c.comment);
        // Checked apart from the text, because the joined data looks the same however it was
        // split.
        EXPECT_EQ(blocks.extensionSubBlockSizes[1], c.subBlocks);
        EXPECT_TRUE(test::DecodeWithGiflib(file).ok);
    }
}

TEST(GifEncoder, DamagedFrameFilesAreRefused) {
    test::TempDir dir;
    int width = 0, height = 0;
    const std::vector<std::uint32_t> picture = test::MakeFImage(width, height);
    MemorySink valid;
    ASSERT_TRUE(WriteBmp(valid, picture.data(), width, height));

    CGifEncoder encoder;
    // One good frame goes in first, so that each refusal below has a state it could spoil.
    ASSERT_TRUE(encoder.AddFrame(picture.data(), width, height));
    // Copied, so that it stays as it was even if a refused file did alter the encoder's palette.
    const GifPalette palette = encoder.GetPalette();
    for (const test::BmpCase& c : test::DamagedBmpFiles(valid.Bytes())) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("tmp.bmp");
        // Each round overwrites the same file, which is possible because the refused one before it
        // added no frame.
        WriteFile(path, c.bytes);
        EXPECT_FALSE(encoder.AddFrame(path));
        EXPECT_EQ(encoder.GetErrorText(), "Unable to save bitmap");
        EXPECT_FALSE(encoder.GetErrorDetail().empty());
        // A refused file must leave the count, the palette and the screen size as they were; a
        // change to any of them would damage the output of the frames already added.
        EXPECT_EQ(encoder.GetFrameCount(), 1);
        EXPECT_EQ(encoder.GetPalette(), palette);
        EXPECT_EQ(encoder.GetScreenWidth(), width);
    }
    EXPECT_FALSE(encoder.AddFrame(dir.File("missing.bmp")));
    EXPECT_EQ(encoder.GetErrorText(), "Unable to save bitmap");
    // The picture holds 35 pixels, so a size of 16385 by 1 has to be refused before any pixel is
    // read. 16385 is also the width refused among the damaged files.
    EXPECT_FALSE(encoder.AddFrame(picture.data(), 0, 7));
    EXPECT_FALSE(encoder.AddFrame(picture.data(), 16385, 1));
    EXPECT_EQ(encoder.GetFrameCount(), 1);
    // What was added is still written whole.
    EXPECT_TRUE(test::DecodeWithGiflib(WriteToMemory(encoder)).ok);
}

TEST(GifEncoder, RefusesA501stFrame) {
    const std::uint32_t pixel = 0xFF336699u;
    CGifEncoder encoder;
    // Single pixels keep 500 frames cheap. The index in the message shows which one was refused
    // too early.
    for (int i = 0; i < CGifEncoder::kMaxFrames; ++i) ASSERT_TRUE(encoder.AddFrame(&pixel, 1, 1)) << i;
    EXPECT_FALSE(encoder.AddFrame(&pixel, 1, 1));
    EXPECT_EQ(encoder.GetErrorText(), "Too many frames");
    test::TempDir dir;
    const std::string bmp = dir.File("tmp.bmp");
    // A valid file, so that the frame count is the only reason to refuse it. Both ways of adding a
    // frame must keep the limit.
    ASSERT_TRUE(SaveBmpFile(bmp, &pixel, 1, 1));
    EXPECT_FALSE(encoder.AddFrame(bmp));
    EXPECT_EQ(encoder.GetFrameCount(), 500);
    const DecodedGif gif = test::DecodeWithGiflib(WriteToMemory(encoder));
    ASSERT_TRUE(gif.ok);
    // The two refused frames leave no trace, and the 500 accepted ones are all written.
    EXPECT_EQ(gif.images.size(), 500u);
}

TEST(GifEncoder, WriteFailuresLeaveTheirText) {
    test::TempDir dir;
    CGifEncoder empty;
    EXPECT_FALSE(empty.Write(dir.File("empty.gif")));
    EXPECT_EQ(empty.GetErrorText(), "No frames to write");
    // The check for frames must come before the file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("empty.gif")));

    const std::vector<std::uint32_t> pixels = Gradient(40, 30, 0);
    CGifEncoder encoder;
    ASSERT_TRUE(encoder.AddFrame(pixels.data(), 40, 30));
    EXPECT_FALSE(encoder.Write(dir.File("no-folder/out.gif")));
    EXPECT_EQ(encoder.GetErrorText(), "Can't open GIF for writing");

    // Also shows that the encoder can still write after the failed open above.
    const std::size_t size = WriteToMemory(encoder).size();
    // The failure is placed at different depths: at the very first byte, 19 bytes past the 781 of
    // header and table, right after the 10-byte image descriptor, and one byte short of the whole.
    // The last one catches an encoder that ignores the result of its final write.
    for (std::size_t room : {std::size_t{0}, std::size_t{800}, std::size_t{13 + 768 + 10}, size - 1}) {
        test::ShortSink sink(room);
        // A new encoder for each room, so that the error text can't be left over from the round
        // before.
        CGifEncoder again;
        ASSERT_TRUE(again.AddFrame(pixels.data(), 40, 30));
        EXPECT_FALSE(again.Write(sink)) << room;
        EXPECT_EQ(again.GetErrorText(), "Error writing GIF") << room;
    }
    // A Linux device that opens normally and fails writes as a full disk does. The error may
    // appear only when buffered bytes are flushed, so this covers the path that a sink in memory
    // can't.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(encoder.Write("/dev/full"));
        EXPECT_EQ(encoder.GetErrorText(), "Error writing GIF");
    }
}

}  // namespace
}  // namespace zv
