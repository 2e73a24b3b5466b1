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
// faster (a hashed histogram; a search over cells of the colour cube).
// MapToPalette's search may run on several threads at once.
#pragma once

#include <array>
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
// onto it. The colour cube is cut into cells at four levels, 8, 16, 32 and 64
// a side. A cell's list holds the palette colours that can be nearest to some
// colour in it, made from the list of the cell around it one level up (the
// first from the palette): the entries no farther from the cell than the best
// worst case, less those that some other entry beats at every colour of the
// cell. Most cells of the finest level keep one or two entries, which the
// cell's own word holds; the others point to a list. Cells are made on first
// use and never change after; only storing a list takes a lock.
class PaletteIndex {
  public:
    explicit PaletteIndex(const GifPalette& palette);
    ~PaletteIndex();
    PaletteIndex(const PaletteIndex&) = delete;
    PaletteIndex& operator=(const PaletteIndex&) = delete;

    // The index of the nearest palette entry to the colour, the lowest of
    // equally near ones. Throws std::bad_alloc when memory for the cell's list
    // cannot be had.
    std::uint8_t Nearest(int red, int green, int blue) const;
    // Maps blue-green-red pixels eight at a time where the processor can
    // (AVX2), while at least 10 are left; returns how many it mapped.
    std::size_t MapSpan(const std::uint8_t* bgr, std::size_t count, std::uint8_t* out) const;

  private:
    static constexpr int kLevels = 4;
    static constexpr int kFirstLevelBits = 3;
    static constexpr int Bits(int level) { return kFirstLevelBits + level; }
    static constexpr std::size_t Cells(int level) { return std::size_t{1} << (3 * Bits(level)); }

    // The nearest entry when the word read for the colour's finest cell is a
    // list's, or 0 (not made yet).
    std::uint8_t Search(int red, int green, int blue, std::uint32_t word) const;
    // The answer from a finest cell's word holding one or two candidates.
    std::uint8_t Pick(std::uint32_t word, int red, int green, int blue) const;
    // A cell's word, made first if need be.
    std::uint32_t Cell(int level, int red, int green, int blue) const;
    // Keeps in `out` the entries of `from` that can be nearest somewhere in
    // the cube of `side` values from `low`; returns how many.
    std::size_t Candidates(const std::uint32_t* from, std::size_t count, const int low[3], int side,
                           std::uint32_t* out) const;
    // Stores a list, padded to a multiple of 8 entries; returns its word.
    // Called with m_lock held.
    std::uint32_t Store(const std::uint32_t* entries, std::size_t count) const;
    const std::uint32_t* ListAt(std::uint32_t word) const;

    // Entries packed as red | blue << 8 | green << 16 | index << 24: red and
    // green fall into the two halves of a 32-bit lane, as the scan takes them.
    std::vector<std::uint32_t> m_entries;  // distinct colours, first index of each, in index order
    std::array<std::int32_t, 256> m_red, m_green, m_blue;
    std::array<std::uint32_t, 256> m_packed;  // every entry, packed alike, by index
    // Per level and cell its word, read and written atomically; a table of
    // zeroes that costs memory only where cells are made.
    std::uint32_t* m_cells[kLevels] = {};
    // The lists, in chunks that are never moved or freed while the index
    // lives; a list's place counts entries across all chunks. Written under
    // m_lock, before the list is published.
    static constexpr std::size_t kChunk = 16384;
    std::unique_ptr<std::uint32_t*[]> m_chunks;
    mutable std::size_t m_chunkCount = 0;
    std::size_t m_chunkLimit = 0;
    mutable std::size_t m_listsUsed = 0;
    mutable std::mutex m_lock;
};

// Nearest-colour lookups for one palette, one mapper per thread; mappers of
// one palette can share its index. Lookups throw std::bad_alloc when memory
// for a cell's list cannot be had.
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
    std::shared_ptr<const PaletteIndex> m_index;
};

// One index image for top-down red-green-blue pixels; empty when memory for it
// cannot be had.
std::optional<std::vector<std::uint8_t>> MapToPalette(const GifPalette& palette, const std::uint8_t* rgb,
                                                      int width, int height);

}  // namespace zv
