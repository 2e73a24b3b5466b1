// Reduction of 24-bit frames to one 256-colour palette, without dithering.
//
// BuildPalette is a popularity palette: it counts the colours of a frame in
// stored BMP order (bottom row first, left to right), stops counting for good
// once the 4096th distinct colour has been collected, and keeps the 256 most
// frequent, ties in order of first appearance; unused entries are black.
// MapToPalette gives every pixel the index of its nearest palette colour by
// squared RGB distance, the lowest index winning ties.
//
// Both are exact: they give the same results as a linear search would, only
// faster (a hashed histogram; a colour cache in front of a pruned search).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "export/bmp_file.h"

namespace zv {

struct GifPalette {
    std::array<std::uint8_t, 256> red{};
    std::array<std::uint8_t, 256> green{};
    std::array<std::uint8_t, 256> blue{};

    bool operator==(const GifPalette&) const = default;
};

inline constexpr int kHistogramSize = 4096;

// pixels: height rows of BmpRowSize(width) bytes, blue-green-red, bottom row
// first (a BmpFrame's pixel block).
GifPalette BuildPalette(const std::uint8_t* pixels, int width, int height);

// The frame as the mapping takes it: width * height pixels of red, green, blue,
// top row first, no padding. Empty when memory cannot be had.
std::optional<std::vector<std::uint8_t>> PrepareFrame(const BmpFrame& frame);

// Nearest-colour lookups for one palette. Results are cached per colour, so a
// mapper kept for several frames of one palette gets faster with each.
class PaletteMapper {
  public:
    explicit PaletteMapper(const GifPalette& palette);

    std::uint8_t Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // rgb: count pixels of red, green, blue; out: count indices.
    void Map(const std::uint8_t* rgb, std::size_t count, std::uint8_t* out);
    // The index image of a stored frame, top row first: what PrepareFrame and
    // Map give, without the copy in between. out: width * height indices.
    void MapFrame(const BmpFrame& frame, std::uint8_t* out);

  private:
    // The colour cube is cut into 8 x 8 x 8 cells. A cell's list holds the
    // palette colours that can be nearest to some colour in it (every entry no
    // farther from the cell than the best worst case), nearest to the cell
    // first, so a search can stop at the first entry whose distance to the
    // cell alone exceeds the best found. Lists are made on first use.
    static constexpr int kCellBits = 3;
    static constexpr int kCells = 1 << (3 * kCellBits);
    struct Entry {
        std::uint8_t red, green, blue, index;
    };
    struct Cell {
        std::uint32_t first = 0;
        std::uint16_t count = 0;
        bool built = false;
    };

    std::uint8_t Search(std::uint32_t colour);
    const Cell& BuildCell(int cell);
    void GrowCache();

    std::vector<Entry> m_entries;  // distinct palette colours, first index of each
    std::vector<Cell> m_cells;
    struct CellEntry {
        std::uint32_t cellDistance;  // squared distance from the cell's nearest point
        Entry entry;
    };
    std::vector<CellEntry> m_cellEntries;

    // Open addressing, key 0xRRGGBB, kEmpty marks a free slot.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> m_cacheKeys;
    std::vector<std::uint8_t> m_cacheValues;
    std::size_t m_cacheUsed = 0;
    int m_cacheBits = 0;
};

// One index image for top-down red-green-blue pixels; empty when memory for it
// cannot be had.
std::optional<std::vector<std::uint8_t>> MapToPalette(const GifPalette& palette, const std::uint8_t* rgb,
                                                      int width, int height);

}  // namespace zv
