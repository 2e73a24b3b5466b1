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
// MapToPalette's search may run on several threads at once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

// The nearest-colour search for one palette, shared by every thread that maps
// onto it. The colour cube is cut into 8 x 8 x 8 cells, and each of those into
// 2 x 2 x 2 finer ones. A cell's list holds the palette colours that can be
// nearest to some colour in it: every entry no farther from the cell than the
// best worst case. A fine cell's list is made from its coarse cell's list, not
// from the whole palette. Lists are made on first use, under a lock, and never
// change after; looking up is free of locks.
class PaletteIndex {
  public:
    explicit PaletteIndex(const GifPalette& palette);
    ~PaletteIndex();
    PaletteIndex(const PaletteIndex&) = delete;
    PaletteIndex& operator=(const PaletteIndex&) = delete;

    // The index of the colour 0xRRGGBB's nearest palette entry, the lowest of
    // equally near ones. `near`, when not negative, is an index that is likely
    // near: it only makes the search faster.
    std::uint8_t Search(std::uint32_t colour, int near = -1) const;

  private:
    // Levels of cells: 8, 16 and 32 a side; a cell's list is made from the
    // list of the cell around it one level up (the first from the palette).
    static constexpr int kLevels = 3;
    static constexpr int kFirstLevelBits = 3;
    static constexpr int Bits(int level) { return kFirstLevelBits + level; }
    static constexpr std::size_t Cells(int level) { return std::size_t{1} << (3 * Bits(level)); }

    // A list: where it starts (see ListAt) and its length, 0 until it is made.
    using ListRef = std::uint64_t;
    // Called with m_lock held.
    ListRef List(int level, std::size_t cell) const;
    // Appends the entries of `from` that can be nearest in the cube of `side`
    // values from `low`, nearest to the cube first, padded to a multiple of 4
    // and followed by the least distance of each block of 4 to the cube.
    ListRef MakeList(const std::uint32_t* from, std::size_t count, const int low[3], int side) const;

    // Entries packed as red | blue << 8 | green << 16 | index << 24: red and
    // green fall into the two halves of a 32-bit lane, as the scan takes them.
    std::vector<std::uint32_t> m_entries;      // distinct colours, first index of each, in index order
    std::array<std::uint32_t, 256> m_byIndex;  // every entry, packed alike
    // Per level and cell its list, read and written atomically; a table of
    // zeroes that costs memory only where lists are made.
    std::uint64_t* m_cells[kLevels] = {};
    // The lists, in chunks that are never moved or freed while the index
    // lives; a list's place counts entries across all chunks. Written under
    // m_lock, before the list is published.
    static constexpr std::size_t kChunk = 16384;
    const std::uint32_t* ListAt(std::uint64_t place) const {
        return m_chunks[place / kChunk] + place % kChunk;
    }
    std::unique_ptr<std::uint32_t*[]> m_chunks;
    mutable std::size_t m_chunkCount = 0;
    std::size_t m_chunkLimit = 0;
    mutable std::size_t m_listsUsed = 0;
    mutable std::mutex m_lock;
};

// Nearest-colour lookups for one palette through a small cache of recent
// answers, one mapper per thread; mappers of one palette can share its index.
// Lookups throw std::bad_alloc when memory for a cell's list cannot be had.
class PaletteMapper {
  public:
    explicit PaletteMapper(const GifPalette& palette);
    explicit PaletteMapper(std::shared_ptr<const PaletteIndex> index);

    std::uint8_t Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // rgb: count pixels of red, green, blue; out: count indices.
    void Map(const std::uint8_t* rgb, std::size_t count, std::uint8_t* out);
    // The index image of a stored frame, top row first: what PrepareFrame and
    // Map give, without the copy in between. out: width * height indices.
    void MapFrame(const BmpFrame& frame, std::uint8_t* out);
    // The same for `rows` stored rows of `width` pixels, the first at `top`,
    // each further one rowSize bytes below it in memory (the stored order is
    // bottom-up, so that is the picture's next row down).
    void MapRows(const std::uint8_t* top, std::size_t rowSize, int width, int rows, std::uint8_t* out);

  private:
    std::uint8_t Lookup(std::uint32_t colour);

    std::shared_ptr<const PaletteIndex> m_index;
    int m_lastAnswer = -1;
    // Direct-mapped: a colour has one slot; kEmpty marks a free one.
    static constexpr int kCacheBits = 12;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> m_cacheKeys;
    std::vector<std::uint8_t> m_cacheValues;
};

// One index image for top-down red-green-blue pixels; empty when memory for it
// cannot be had.
std::optional<std::vector<std::uint8_t>> MapToPalette(const GifPalette& palette, const std::uint8_t* rgb,
                                                      int width, int height);

}  // namespace zv
