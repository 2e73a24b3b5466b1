#include "export/colour_reduction.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zv {

namespace {

constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;  // no 0xRRGGBB value has the top byte set

// Fibonacci hashing: the top bits of the product spread neighbouring colours.
inline std::uint32_t HashSlot(std::uint32_t colour, int bits) {
    return (colour * 2654435761u) >> (32 - bits);
}

struct HistogramEntry {
    std::uint32_t colour;  // 0xRRGGBB
    std::uint32_t count;
    std::uint32_t first;  // order of first appearance
};

}  // namespace

GifPalette BuildPalette(const std::uint8_t* pixels, int width, int height) {
    // The table of colours in order of first appearance, and a hash from colour
    // to entry at most half full, so a lookup is a probe or two instead of a
    // walk through up to 4096 entries.
    constexpr int kSlotBits = 13;
    constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
    std::array<HistogramEntry, kHistogramSize> entries;
    std::array<std::uint16_t, 1u << kSlotBits> slots{};  // entry + 1, 0 free
    int n = 0;

    const std::size_t rowSize = BmpRowSize(width);
    std::uint32_t lastColour = kNoColour;
    int lastEntry = 0;
    bool full = false;
    for (int y = 0; y < height && !full; ++y) {
        const std::uint8_t* p = pixels + rowSize * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x, p += 3) {
            // Once the table is full nothing more is counted, not even colours
            // already in it.
            if (n == kHistogramSize) {
                full = true;
                break;
            }
            const std::uint32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
            if (colour == lastColour) {
                ++entries[lastEntry].count;
                continue;
            }
            std::uint32_t slot = HashSlot(colour, kSlotBits);
            for (;;) {
                const int entry = slots[slot] - 1;
                if (entry < 0) {
                    slots[slot] = static_cast<std::uint16_t>(n + 1);
                    entries[n] = {colour, 1, static_cast<std::uint32_t>(n)};
                    lastEntry = n++;
                    break;
                }
                if (entries[entry].colour == colour) {
                    ++entries[entry].count;
                    lastEntry = entry;
                    break;
                }
                slot = (slot + 1) & kSlotMask;
            }
            lastColour = colour;
        }
    }

    // Equal counts keep the order in which their colours appeared. (An explicit
    // tie-break rather than std::stable_sort, whose temporary buffer trips
    // AddressSanitizer's allocation checks with this compiler.)
    std::sort(entries.begin(), entries.begin() + n, [](const HistogramEntry& a, const HistogramEntry& b) {
        return a.count != b.count ? a.count > b.count : a.first < b.first;
    });

    GifPalette palette;
    for (int i = 0; i < std::min(n, 256); ++i) {
        palette.red[i] = static_cast<std::uint8_t>(entries[i].colour >> 16);
        palette.green[i] = static_cast<std::uint8_t>(entries[i].colour >> 8);
        palette.blue[i] = static_cast<std::uint8_t>(entries[i].colour);
    }
    return palette;
}

std::optional<std::vector<std::uint8_t>> PrepareFrame(const BmpFrame& frame) {
    std::vector<std::uint8_t> rgb;
    try {
        rgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 3);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Drops the padding, turns the rows top-down and the bytes red-green-blue in
    // one pass; the result is that of doing the three steps one after another.
    const std::size_t rowSize = frame.RowSize();
    std::uint8_t* out = rgb.data();
    for (int y = frame.height - 1; y >= 0; --y) {
        const std::uint8_t* p = frame.pixels.data() + rowSize * static_cast<std::size_t>(y);
        for (int x = 0; x < frame.width; ++x, p += 3, out += 3) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
    return rgb;
}

namespace {

constexpr std::uint32_t Pack(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                             std::uint32_t index) {
    return red | blue << 8 | green << 16 | index << 24;
}
constexpr int RedOf(std::uint32_t e) {
    return static_cast<int>(e & 0xFF);
}
constexpr int BlueOf(std::uint32_t e) {
    return static_cast<int>((e >> 8) & 0xFF);
}
constexpr int GreenOf(std::uint32_t e) {
    return static_cast<int>((e >> 16) & 0xFF);
}

// The longest list: every distinct palette colour, padded to a multiple of 4,
// made from a coarse list that may itself carry three copies. Each list is
// followed by its blocks' bounds.
constexpr std::size_t kLongestList = 256 + 8;

// The nearest entry of a list to the colour: the least key of squared distance
// and index, so that of equally near entries the lowest index wins. The list
// runs nearest to its cell first, in blocks of 4, each block's least distance
// to the cell in `bounds`: a block that cannot come as near as an entry
// already seen cannot hold the answer, nor can any after it.
std::uint8_t ScanList(const std::uint32_t* list, const std::uint32_t* bounds, std::size_t count,
                      std::uint32_t colour, std::uint32_t known) {
    const int red = static_cast<int>(colour >> 16), green = static_cast<int>((colour >> 8) & 0xFF),
              blue = static_cast<int>(colour & 0xFF);
#if defined(__SSE2__)
    // Four entries at a time: (red, green) as two 16-bit halves of a lane give
    // dr * dr + dg * dg in one multiply-add, blue alone the rest.
    const __m128i queryRedGreen = _mm_set1_epi32(red | green << 16);
    const __m128i queryBlue = _mm_set1_epi32(blue);
    const __m128i redGreenMask = _mm_set1_epi32(0x00FF00FF);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    auto minimum = [](__m128i a, __m128i b) {
        const __m128i less = _mm_cmplt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
    };
    auto block = [&](std::size_t i) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + i));
        const __m128i dRedGreen = _mm_sub_epi16(_mm_and_si128(e, redGreenMask), queryRedGreen);
        const __m128i dBlue = _mm_sub_epi16(_mm_and_si128(_mm_srli_epi32(e, 8), byteMask), queryBlue);
        const __m128i distance =
            _mm_add_epi32(_mm_madd_epi16(dRedGreen, dRedGreen), _mm_madd_epi16(dBlue, dBlue));
        // At most 3 * 255^2 < 2^18: the key stays a positive 32-bit number.
        return _mm_or_si128(_mm_slli_epi32(distance, 8), _mm_srli_epi32(e, 24));
    };
    auto least = [&](__m128i v) {
        v = minimum(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = minimum(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    };
    // The first block, the entries nearest to the cell, bounds the search, as
    // does the distance `known` of some entry: only blocks that can come as
    // near need a look.
    __m128i best = block(0);
    const std::uint32_t reach = std::min(least(best) >> 8, known);
    std::size_t end = 4;
    while (end < count && bounds[end / 4] <= reach) end += 4;
    for (std::size_t i = 4; i < end; i += 4) best = minimum(best, block(i));
    return static_cast<std::uint8_t>(least(best));
#else
    std::uint32_t bestKey = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 4 == 0 && bounds[i / 4] << 8 > bestKey) break;
        const std::uint32_t e = list[i];
        const int dr = RedOf(e) - red, dg = GreenOf(e) - green, db = BlueOf(e) - blue;
        const auto key = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8 | e >> 24;
        bestKey = std::min(bestKey, key);
    }
    return static_cast<std::uint8_t>(bestKey);
#endif
}

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_SCAN_AVX2 1
// ScanList eight entries at a time, for processors that have AVX2.
__attribute__((target("avx2"), always_inline)) inline __m256i Keys8(const std::uint32_t* list,
                                                                    __m256i queryRedGreen,
                                                                    __m256i queryBlue) {
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list));
    const __m256i dRedGreen =
        _mm256_sub_epi16(_mm256_and_si256(e, _mm256_set1_epi32(0x00FF00FF)), queryRedGreen);
    const __m256i dBlue =
        _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(e, 8), _mm256_set1_epi32(0xFF)), queryBlue);
    const __m256i distance =
        _mm256_add_epi32(_mm256_madd_epi16(dRedGreen, dRedGreen), _mm256_madd_epi16(dBlue, dBlue));
    return _mm256_or_si256(_mm256_slli_epi32(distance, 8), _mm256_srli_epi32(e, 24));
}

__attribute__((target("avx2"), always_inline)) inline std::uint32_t Least8(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(m));
}

__attribute__((target("avx2"))) std::uint8_t ScanListAvx2(const std::uint32_t* list,
                                                          const std::uint32_t* bounds, std::size_t count,
                                                          std::uint32_t colour, std::uint32_t known) {
    const int red = static_cast<int>(colour >> 16), green = static_cast<int>((colour >> 8) & 0xFF),
              blue = static_cast<int>(colour & 0xFF);
    const __m256i queryRedGreen = _mm256_set1_epi32(red | green << 16);
    const __m256i queryBlue = _mm256_set1_epi32(blue);
    __m256i best = Keys8(list, queryRedGreen, queryBlue);
    const std::uint32_t reach = std::min(Least8(best) >> 8, known);
    std::size_t end = 8;
    while (end < count && bounds[end / 4] <= reach) end += 8;
    for (std::size_t i = 8; i < end; i += 8)
        best = _mm256_min_epi32(best, Keys8(list + i, queryRedGreen, queryBlue));
    return static_cast<std::uint8_t>(Least8(best));
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

PaletteIndex::PaletteIndex(const GifPalette& palette) {
    for (int i = 0; i < 256; ++i)
        m_byIndex[static_cast<std::size_t>(i)] =
            Pack(palette.red[i], palette.green[i], palette.blue[i], static_cast<std::uint32_t>(i));
    // A colour held by several entries can only ever map to the first of them.
    std::array<std::uint32_t, 256> keyed;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t colour = (palette.red[i] << 16) | (palette.green[i] << 8) | palette.blue[i];
        keyed[i] = (colour << 8) | static_cast<std::uint32_t>(i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::uint32_t previous = kNoColour;
    for (std::uint32_t key : keyed) {
        const std::uint32_t colour = key >> 8;
        if (colour != previous)
            m_entries.push_back(Pack(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, key & 0xFF));
        previous = colour;
    }
    // Index order, so that a list keeps the lowest index first among equals.
    std::sort(m_entries.begin(), m_entries.end(),
              [](std::uint32_t a, std::uint32_t b) { return a >> 24 < b >> 24; });

    // Chunks enough for the longest list in every cell, allocated as lists
    // fill them.
    std::size_t cells = 0;
    for (int level = 0; level < kLevels; ++level) {
        cells += Cells(level);
        m_cells[level] = static_cast<std::uint64_t*>(std::calloc(Cells(level), sizeof(std::uint64_t)));
    }
    constexpr std::size_t kLongest = kLongestList + kLongestList / 4;
    m_chunkLimit = cells / (kChunk / kLongest) + 1;
    m_chunks.reset(new (std::nothrow) std::uint32_t*[m_chunkLimit]());
    if (!m_chunks || !m_cells[kLevels - 1] || !m_cells[0] || !m_cells[1]) {
        this->~PaletteIndex();
        throw std::bad_alloc();
    }
}

PaletteIndex::~PaletteIndex() {
    for (std::uint64_t* level : m_cells) std::free(level);
    for (std::size_t i = 0; i < m_chunkCount; ++i) delete[] m_chunks[i];
}

PaletteIndex::ListRef PaletteIndex::MakeList(const std::uint32_t* from, std::size_t count, const int low[3],
                                             int side) const {
    // The nearest colour to any point of the cube is no farther from that
    // point than the entry whose farthest corner is nearest; an entry can only
    // win (or tie) if its nearest point of the cube is within that reach.
    auto farthest = [&](std::uint32_t e) {
        const int v[3] = {RedOf(e), GreenOf(e), BlueOf(e)};
        std::uint32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::max(std::abs(v[c] - low[c]), std::abs(v[c] - (low[c] + side - 1)));
            sum += static_cast<std::uint32_t>(d * d);
        }
        return sum;
    };
    auto nearest = [&](std::uint32_t e) {
        const int v[3] = {RedOf(e), GreenOf(e), BlueOf(e)};
        std::uint32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = v[c] < low[c]              ? low[c] - v[c]
                          : v[c] > low[c] + side - 1 ? v[c] - (low[c] + side - 1)
                                                     : 0;
            sum += static_cast<std::uint32_t>(d * d);
        }
        return sum;
    };
    std::uint32_t reach = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < count; ++i) reach = std::min(reach, farthest(from[i]));
    // Nearest to the cell first; among equals, in the order of `from`.
    std::array<std::uint64_t, kLongestList> keyed;
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t d = nearest(from[i]);
        if (d <= reach)
            keyed[n++] = static_cast<std::uint64_t>(d) << 40 | static_cast<std::uint64_t>(i) << 32 | from[i];
    }
    std::sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(n));
    // Padded to a multiple of 8 (the widest scan) with copies of the farthest
    // entry, which change no minimum.
    const std::size_t padded = (n + 7) / 8 * 8;
    for (std::size_t i = n; i < padded; ++i) keyed[i] = keyed[n - 1];
    // A list never straddles two chunks.
    const std::size_t needed = padded + padded / 4;
    if (m_chunkCount == 0 || m_listsUsed % kChunk + needed > kChunk) {
        if (m_chunkCount == m_chunkLimit) throw std::bad_alloc();  // cannot happen: room for every cell
        m_chunks[m_chunkCount] = new std::uint32_t[kChunk];
        m_listsUsed = m_chunkCount++ * kChunk;
    }
    const std::size_t first = m_listsUsed;
    std::uint32_t* out = m_chunks[first / kChunk] + first % kChunk;
    for (std::size_t i = 0; i < padded; ++i) out[i] = static_cast<std::uint32_t>(keyed[i]);
    for (std::size_t b = 0; b < padded / 4; ++b)
        out[padded + b] = static_cast<std::uint32_t>(keyed[4 * b] >> 40);
    m_listsUsed += needed;
    return static_cast<ListRef>(first) << 16 | padded;
}

PaletteIndex::ListRef PaletteIndex::List(int level, std::size_t cell) const {
    std::atomic_ref<std::uint64_t> slot(m_cells[level][cell]);
    ListRef ref = slot.load(std::memory_order_relaxed);
    if (ref) return ref;  // made before, perhaps by another thread
    const int bits = Bits(level), side = 256 >> bits, mask = (1 << bits) - 1;
    const int r = static_cast<int>(cell >> (2 * bits)), g = static_cast<int>(cell >> bits) & mask,
              b = static_cast<int>(cell) & mask;
    const int low[3] = {r * side, g * side, b * side};
    if (level == 0) {
        ref = MakeList(m_entries.data(), m_entries.size(), low, side);
    } else {
        const int up = Bits(level - 1);
        const ListRef parent =
            List(level - 1, (static_cast<std::size_t>(r >> 1) << (2 * up)) |
                                (static_cast<std::size_t>(g >> 1) << up) | static_cast<std::size_t>(b >> 1));
        ref = MakeList(ListAt(parent >> 16), parent & 0xFFFF, low, side);
    }
    slot.store(ref, std::memory_order_release);
    return ref;
}

std::uint8_t PaletteIndex::Search(std::uint32_t colour, int near) const {
    constexpr int kLast = kLevels - 1;
    constexpr int kBits = Bits(kLast), kShift = 8 - kBits;
    const std::size_t cell = ((colour >> (16 + kShift)) << (2 * kBits)) |
                             (((colour >> (8 + kShift)) & ((1u << kBits) - 1)) << kBits) |
                             ((colour & 0xFF) >> kShift);
    ListRef ref = std::atomic_ref<std::uint64_t>(m_cells[kLast][cell]).load(std::memory_order_acquire);
    if (!ref) {
        std::lock_guard<std::mutex> lock(m_lock);
        ref = List(kLast, cell);
    }
    const std::uint32_t* list = ListAt(ref >> 16);
    const std::size_t count = ref & 0xFFFF;
    std::uint32_t known = std::numeric_limits<std::uint32_t>::max();
    if (near >= 0) {
        const std::uint32_t e = m_byIndex[static_cast<std::size_t>(near)];
        const int dr = RedOf(e) - static_cast<int>(colour >> 16),
                  dg = GreenOf(e) - static_cast<int>((colour >> 8) & 0xFF),
                  db = BlueOf(e) - static_cast<int>(colour & 0xFF);
        known = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
    }
#if defined(ZV_SCAN_AVX2)
    if (kHasAvx2) return ScanListAvx2(list, list + count, count, colour, known);
#endif
    return ScanList(list, list + count, count, colour, known);
}

PaletteMapper::PaletteMapper(const GifPalette& palette)
    : PaletteMapper(std::make_shared<PaletteIndex>(palette)) {}

PaletteMapper::PaletteMapper(std::shared_ptr<const PaletteIndex> index)
    : m_index(std::move(index)),
      m_cacheKeys(std::size_t{1} << kCacheBits, kEmpty),
      m_cacheValues(std::size_t{1} << kCacheBits, 0) {}

inline std::uint8_t PaletteMapper::Lookup(std::uint32_t colour) {
    const std::uint32_t slot = HashSlot(colour, kCacheBits);
    if (m_cacheKeys[slot] == colour) return m_cacheValues[slot];
    // The last answer is most often near the next colour too.
    const std::uint8_t index = m_index->Search(colour, m_lastAnswer);
    m_lastAnswer = index;
    m_cacheKeys[slot] = colour;
    m_cacheValues[slot] = index;
    return index;
}

std::uint8_t PaletteMapper::Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Lookup((red << 16) | (green << 8) | blue);
}

void PaletteMapper::Map(const std::uint8_t* rgb, std::size_t count, std::uint8_t* out) {
    // Rendered frames run in spans of one colour: the last answer is the
    // cheapest cache.
    std::uint32_t lastColour = kNoColour;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < count; ++i, rgb += 3) {
        const std::uint32_t colour = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        if (colour != lastColour) {
            lastColour = colour;
            lastIndex = Lookup(colour);
        }
        out[i] = lastIndex;
    }
}

void PaletteMapper::MapRows(const std::uint8_t* top, std::size_t rowSize, int width, int rows,
                            std::uint8_t* out) {
    std::uint32_t lastColour = kNoColour;
    std::uint8_t lastIndex = 0;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* p = top - rowSize * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t colour = (p[2] << 16) | (p[1] << 8) | p[0];
            if (colour != lastColour) {
                lastColour = colour;
                lastIndex = Lookup(colour);
            }
            *out++ = lastIndex;
        }
    }
}

void PaletteMapper::MapFrame(const BmpFrame& frame, std::uint8_t* out) {
    if (frame.width <= 0 || frame.height <= 0) return;
    const std::size_t rowSize = frame.RowSize();
    MapRows(frame.pixels.data() + rowSize * static_cast<std::size_t>(frame.height - 1), rowSize, frame.width,
            frame.height, out);
}

std::optional<std::vector<std::uint8_t>> MapToPalette(const GifPalette& palette, const std::uint8_t* rgb,
                                                      int width, int height) {
    std::vector<std::uint8_t> indices;
    try {
        indices.resize(static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    try {
        PaletteMapper mapper(palette);
        mapper.Map(rgb, indices.size(), indices.data());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return indices;
}

}  // namespace zv
