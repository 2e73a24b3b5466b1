#include "export/colour_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace zv {
namespace {

// The algorithms written the plain way: a linear histogram and a linear
// nearest-colour search. The fast versions must agree with them exactly.
GifPalette ReferencePalette(const std::uint8_t* pixels, int width, int height) {
    struct Entry {
        std::uint8_t b, g, r;
        std::uint32_t count;
    };
    std::vector<Entry> table;
    const std::size_t rowSize = BmpRowSize(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (table.size() == 4096) goto counted;
            const std::uint8_t* p = pixels + y * rowSize + 3 * x;
            auto found = std::find_if(table.begin(), table.end(), [&](const Entry& e) {
                return e.b == p[0] && e.g == p[1] && e.r == p[2];
            });
            if (found != table.end())
                ++found->count;
            else
                table.push_back({p[0], p[1], p[2], 1});
        }
    }
counted:
    std::stable_sort(table.begin(), table.end(),
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
    GifPalette palette;
    for (std::size_t i = 0; i < std::min<std::size_t>(256, table.size()); ++i) {
        palette.red[i] = table[i].r;
        palette.green[i] = table[i].g;
        palette.blue[i] = table[i].b;
    }
    return palette;
}

std::uint8_t ReferenceNearest(const GifPalette& palette, int r, int g, int b) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = palette.red[i] - r, dg = palette.green[i] - g, db = palette.blue[i] - b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// A stored frame (bottom-up, padded) whose padding bytes are not zero, so a
// count that strays into them shows.
struct StoredFrame {
    int width, height;
    std::vector<std::uint8_t> pixels;

    StoredFrame(int w, int h) : width(w), height(h), pixels(BmpRowSize(w) * h, 0xA5) {}
    void Set(int storedX, int storedY, std::uint32_t rgb) {
        std::uint8_t* p = pixels.data() + storedY * BmpRowSize(width) + 3 * storedX;
        p[0] = static_cast<std::uint8_t>(rgb);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
    // Fills in stored order from a list of colours.
    template <class F>
    void Fill(F colourOf) {
        int i = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, colourOf(i++));
    }
    GifPalette Palette() const { return BuildPalette(pixels.data(), width, height); }
};

std::uint32_t Entry(const GifPalette& p, int i) {
    return (p.red[i] << 16) | (p.green[i] << 8) | p.blue[i];
}

TEST(BuildPalette, OneColourFillsEntryZeroAndLeavesTheRestBlack) {
    StoredFrame frame(7, 3);
    frame.Fill([](int) { return 0x336699u; });
    const GifPalette palette = frame.Palette();
    EXPECT_EQ(Entry(palette, 0), 0x336699u);
    for (int i = 1; i < 256; ++i) EXPECT_EQ(Entry(palette, i), 0u) << i;
    const std::vector<std::uint8_t> rgb(7 * 3 * 3, 0);
    std::vector<std::uint8_t> image =
        *MapToPalette(palette, std::vector<std::uint8_t>{0x33, 0x66, 0x99}.data(), 1, 1);
    EXPECT_EQ(image, std::vector<std::uint8_t>{0});
    // Black itself: every black entry is as near, the first wins.
    image = *MapToPalette(palette, rgb.data(), 7, 3);
    EXPECT_EQ(image, std::vector<std::uint8_t>(21, 1));
}

TEST(BuildPalette, CountsInStoredOrderAndKeepsTiesInOrderOfAppearance) {
    // 3 wide (padded rows) and 2 high; stored row 0 is the bottom of the picture.
    StoredFrame frame(3, 2);
    const std::uint32_t stored[] = {0x000001, 0x000002, 0x000003, 0x000004, 0x000002, 0x000005};
    frame.Fill([&](int i) { return stored[i]; });
    const GifPalette palette = frame.Palette();
    const std::uint32_t expected[] = {0x000002, 0x000001, 0x000003, 0x000004, 0x000005, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Entry(palette, i), expected[i]) << i;
}

TEST(BuildPalette, KeepsTheMostFrequentOf300AndMapsTheOthersToTheNearest) {
    // Colour k appears 400 - k times: the first 256 are kept, in that order.
    std::vector<std::uint32_t> colours;
    for (int k = 0; k < 300; ++k)
        for (int n = 0; n < 400 - k; ++n)
            colours.push_back(static_cast<std::uint32_t>(k * 0x010203 % 0xFFFFFF) ^ (k << 9));
    std::shuffle(colours.begin(), colours.end(), std::mt19937(7));
    StoredFrame frame(static_cast<int>(colours.size()) / 5, 5);
    frame.Fill([&](int i) { return colours[i]; });
    const GifPalette palette = frame.Palette();
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(Entry(palette, k), static_cast<std::uint32_t>(k * 0x010203 % 0xFFFFFF) ^ (k << 9)) << k;
    PaletteMapper mapper(palette);
    for (int k = 256; k < 300; ++k) {
        const std::uint32_t c = static_cast<std::uint32_t>(k * 0x010203 % 0xFFFFFF) ^ (k << 9);
        EXPECT_EQ(mapper.Nearest(c >> 16, (c >> 8) & 0xFF, c & 0xFF),
                  ReferenceNearest(palette, c >> 16, (c >> 8) & 0xFF, c & 0xFF))
            << k;
    }
}

TEST(BuildPalette, StopsCountingAtThe4096thColour) {
    // 4096 distinct colours once each (the first one three times), then a
    // colour that would win were it counted, then more of the first one.
    std::vector<std::uint32_t> colours = {0x101010, 0x101010};
    for (std::uint32_t c = 0; c < 4096; ++c) colours.push_back(c == 0 ? 0x101010 : 0x800000 + c);
    colours.insert(colours.end(), 500, 0x00FF00);
    colours.insert(colours.end(), 500, 0x101010);
    colours.resize(colours.size() + (7 - colours.size() % 7), 0x00FF00);
    StoredFrame frame(7, static_cast<int>(colours.size() / 7));
    frame.Fill([&](int i) { return colours[i]; });
    const GifPalette palette = frame.Palette();
    EXPECT_EQ(Entry(palette, 0), 0x101010u);
    for (int i = 1; i < 256; ++i) ASSERT_EQ(Entry(palette, i), 0x800000u + i) << i;
    EXPECT_EQ(palette, ReferencePalette(frame.pixels.data(), frame.width, frame.height));
}

TEST(PrepareFrame, TurnsRowsTopDownAndBytesRedGreenBlue) {
    // 3 high: the middle row stays where it is.
    BmpFrame frame;
    frame.width = 1;
    frame.height = 3;
    frame.pixels = {1, 2, 3, 0xAA, 4, 5, 6, 0xAA, 7, 8, 9, 0xAA};  // bottom row first, padded
    EXPECT_EQ(*PrepareFrame(frame), (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    frame.width = 2;
    frame.height = 2;
    frame.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    EXPECT_EQ(*PrepareFrame(frame), (std::vector<std::uint8_t>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

// Random frames of every kind the exporter meets: few colours with many tied
// counts, a few thousand colours, more than 4096, and palettes whose entries
// repeat and lie at equal distances from many colours.
TEST(ColourReduction, AgreesWithThePlainAlgorithmsOnRandomFrames) {
    std::mt19937 random(20261222);
    struct Kind {
        const char* name;
        int colourBits;  // colours drawn from 2^bits values per channel step
        int distinct;    // 0: any colour
    };
    const Kind kinds[] = {{"few colours, ties", 0, 12},           {"300 colours", 0, 300},
                          {"thousands of colours", 0, 3000},      {"over 4096 colours", 0, 0},
                          {"coarse grid, equal distances", 2, 0}, {"black and near black", 1, 0}};
    for (const Kind& kind : kinds) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << kind.name << ", round " << round);
            // The frames of many colours are big enough to reach the 4096 cap.
            const bool big = kind.distinct == 0 && kind.colourBits == 0;
            const int width = (big ? 80 : 1) + static_cast<int>(random() % 97);
            const int height = (big ? 60 : 1) + static_cast<int>(random() % 61);
            std::vector<std::uint32_t> set;
            for (int i = 0; i < kind.distinct; ++i) set.push_back(random() & 0xFFFFFF);
            auto draw = [&]() -> std::uint32_t {
                if (!set.empty()) return set[random() % set.size()];
                if (kind.colourBits == 2)  // a 5-level grid, some of its points left out
                    return ((random() % 5) * 0x400000) | ((random() % 3) * 0x8000) | ((random() % 5) * 0x40);
                if (kind.colourBits == 1) return random() % 3 == 0 ? 0 : (random() & 0x030303);
                return random() & 0xFFFFFF;
            };
            StoredFrame frame(width, height);
            frame.Fill([&](int) { return draw(); });
            const GifPalette palette = frame.Palette();
            ASSERT_EQ(palette, ReferencePalette(frame.pixels.data(), width, height));
            // The encoder maps stored rows directly: the same as preparing them first.
            BmpFrame stored;
            stored.width = width;
            stored.height = height;
            stored.pixels = frame.pixels;
            std::vector<std::uint8_t> direct(std::size_t(width) * height);
            PaletteMapper(palette).MapFrame(stored, direct.data());
            ASSERT_EQ(direct, *MapToPalette(palette, PrepareFrame(stored)->data(), width, height));

            // On the coarse grid, colours halfway between grid points lie at equal
            // distances from several entries.
            auto query = [&]() -> std::uint32_t {
                if (kind.colourBits == 2)
                    return ((random() % 9) * 0x200000) | ((random() % 9) * 0x2000) | ((random() % 9) * 0x20);
                return random() % 2 ? draw() : (random() & 0xFFFFFF);
            };
            std::vector<std::uint8_t> rgb;
            for (int i = 0; i < width * height; ++i) {
                const std::uint32_t c = query();
                rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
            }
            const std::vector<std::uint8_t> image = *MapToPalette(palette, rgb.data(), width, height);
            for (int i = 0; i < width * height; ++i)
                ASSERT_EQ(image[i], ReferenceNearest(palette, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]))
                    << "pixel " << i;
        }
    }
}

// Every colour on a lattice finer than the finest cells, against palettes
// whose entries crowd together far from most colours (where most entries are
// nearly as near as the nearest), repeat, or lie at equal distances from many
// colours.
TEST(ColourReduction, AgreesWithTheLinearSearchAcrossTheWholeCube) {
    std::mt19937 random(31);
    struct Case {
        const char* name;
        std::function<void(int, std::uint8_t*)> entry;  // index -> red, green, blue
    };
    const Case cases[] = {
        {"a tight cluster",
         [&](int, std::uint8_t* c) {
             for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(100 + random() % 24);
         }},
        {"a grid with repeats",
         [](int i, std::uint8_t* c) {
             c[0] = static_cast<std::uint8_t>(i % 5 * 60);
             c[1] = static_cast<std::uint8_t>(i / 5 % 5 * 60);
             c[2] = static_cast<std::uint8_t>(i / 25 % 5 * 60);
         }},
        {"a plane and two outliers",
         [&](int i, std::uint8_t* c) {
             c[0] = static_cast<std::uint8_t>(i < 2 ? 255 * i : random());
             c[1] = static_cast<std::uint8_t>(i < 2 ? 255 * i : 7);
             c[2] = static_cast<std::uint8_t>(i < 2 ? 0 : random());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifPalette palette;
        for (int i = 0; i < 256; ++i) {
            std::uint8_t rgb[3];
            c.entry(i, rgb);
            palette.red[i] = rgb[0];
            palette.green[i] = rgb[1];
            palette.blue[i] = rgb[2];
        }
        PaletteMapper mapper(palette);
        for (int r = 0; r < 256; r += 5)
            for (int g = 1; g < 256; g += 5)
                for (int b = 2; b < 256; b += 5)
                    ASSERT_EQ(mapper.Nearest(r, g, b), ReferenceNearest(palette, r, g, b))
                        << r << " " << g << " " << b;
        // The same colours as a stored frame, one row per red and green, which
        // the mapper takes several pixels at a time; two pixels in a row of
        // each colour, and a fresh mapper, whose cells are made as it goes.
        BmpFrame frame;
        frame.width = 104;
        frame.height = 52 * 52;
        frame.pixels.resize(frame.RowSize() * frame.height);
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < frame.height; ++y) {
            std::uint8_t* p = frame.pixels.data() + frame.RowSize() * (frame.height - 1 - y);
            for (int x = 0; x < frame.width; ++x, p += 3) {
                p[0] = static_cast<std::uint8_t>(2 + x / 2 * 5);
                p[1] = static_cast<std::uint8_t>(1 + y % 52 * 5);
                p[2] = static_cast<std::uint8_t>(y / 52 * 5);
                expected.push_back(mapper.Nearest(p[2], p[1], p[0]));
            }
        }
        std::vector<std::uint8_t> image(expected.size());
        PaletteMapper(palette).MapFrame(frame, image.data());
        EXPECT_EQ(image, expected);
    }
}

TEST(ColourReduction, MapperStaysExactAcrossManyColours) {
    // Enough distinct colours to make cells everywhere, each looked up twice.
    GifPalette palette;
    std::mt19937 random(5);
    for (int i = 0; i < 256; ++i) {
        palette.red[i] = static_cast<std::uint8_t>(random());
        palette.green[i] = static_cast<std::uint8_t>(random() % 4);  // a flat channel
        palette.blue[i] = static_cast<std::uint8_t>(random());
    }
    PaletteMapper mapper(palette);
    for (int pass = 0; pass < 2; ++pass) {
        std::mt19937 colours(9);
        for (int i = 0; i < 60000; ++i) {
            const std::uint32_t c = colours() & 0xFFFFFF;
            ASSERT_EQ(mapper.Nearest(c >> 16, (c >> 8) & 0xFF, c & 0xFF),
                      ReferenceNearest(palette, c >> 16, (c >> 8) & 0xFF, c & 0xFF))
                << std::hex << c;
        }
    }
}

}  // namespace
}  // namespace zv
