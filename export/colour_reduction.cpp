#include "export/colour_reduction.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The lookup of a colour whose cell holds one or two candidates is the mapping
// loop's body; the rest stays out of it.
#if defined(__GNUC__) || defined(__clang__)
#define ZV_ALWAYS_INLINE __attribute__((always_inline))
#define ZV_NOINLINE __attribute__((noinline))
#else
#define ZV_ALWAYS_INLINE
#define ZV_NOINLINE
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
constexpr int IndexOf(std::uint32_t e) {
    return static_cast<int>(e >> 24);
}

// A cell's word. 0: not made yet. kPair set: the finest cell's candidates are
// the entries in its two low bytes (the same one twice when there is one).
// Otherwise the list's place in units of 8 entries, above its length.
constexpr std::uint32_t kPair = 0x80000000u;
constexpr int kLengthBits = 9;
constexpr std::uint32_t kLengthMask = (1u << kLengthBits) - 1;
constexpr std::size_t kMaxPlace = std::size_t{1} << (31 - kLengthBits);

// The finest cells, 64 a side, lie in blocks of 8 x 8 x 8, so that the colours
// of one picture touch few pages of their table. A cell's number is the sum
// of one entry of each of these tables, looked up by the colour's channels.
constexpr int kFinestBits = 6;
using SpreadTable = std::array<std::uint32_t, 256>;
constexpr SpreadTable Spread(int blockShift, int cellShift) {
    SpreadTable table{};
    for (int v = 0; v < 256; ++v) {
        const std::uint32_t cell = static_cast<std::uint32_t>(v) >> (8 - kFinestBits);
        table[static_cast<std::size_t>(v)] = (cell >> 3) << (9 + blockShift) | (cell & 7) << cellShift;
    }
    return table;
}
constexpr SpreadTable kSpreadRed = Spread(6, 6), kSpreadGreen = Spread(3, 3), kSpreadBlue = Spread(0, 0);

// The longest list: every distinct palette colour, padded to a multiple of 8.
constexpr std::size_t kLongestList = 256;

// The nearest entry of a list to the colour: the least key of squared
// distance and index, so that of equally near entries the lowest index wins.
// The list is padded to a multiple of 8 with copies of an entry.
std::uint8_t ScanList(const std::uint32_t* list, std::size_t count, int red, int green, int blue) {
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
    __m128i best = block(0);
    for (std::size_t i = 4; i < count; i += 4) best = minimum(best, block(i));
    best = minimum(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
    best = minimum(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(best));
#else
    std::uint32_t bestKey = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < count; ++i) {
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
__attribute__((target("avx2"), always_inline)) inline std::uint8_t ScanAvx2(const std::uint32_t* list,
                                                                            std::size_t count, int red,
                                                                            int green, int blue) {
    const __m256i queryRedGreen = _mm256_set1_epi32(red | green << 16);
    const __m256i queryBlue = _mm256_set1_epi32(blue);
    const __m256i redGreenMask = _mm256_set1_epi32(0x00FF00FF), byteMask = _mm256_set1_epi32(0xFF);
    __m256i best = _mm256_set1_epi32(0x7FFFFFFF);
    for (std::size_t i = 0; i < count; i += 8) {
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + i));
        const __m256i dRedGreen = _mm256_sub_epi16(_mm256_and_si256(e, redGreenMask), queryRedGreen);
        const __m256i dBlue =
            _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(e, 8), byteMask), queryBlue);
        const __m256i distance =
            _mm256_add_epi32(_mm256_madd_epi16(dRedGreen, dRedGreen), _mm256_madd_epi16(dBlue, dBlue));
        best =
            _mm256_min_epi32(best, _mm256_or_si256(_mm256_slli_epi32(distance, 8), _mm256_srli_epi32(e, 24)));
    }
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(m));
}

__attribute__((target("avx2"))) std::uint8_t ScanListAvx2(const std::uint32_t* list, std::size_t count,
                                                          int red, int green, int blue) {
    return ScanAvx2(list, count, red, green, blue);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

PaletteIndex::PaletteIndex(const GifPalette& palette) {
    for (int i = 0; i < 256; ++i) {
        m_red[static_cast<std::size_t>(i)] = palette.red[i];
        m_green[static_cast<std::size_t>(i)] = palette.green[i];
        m_blue[static_cast<std::size_t>(i)] = palette.blue[i];
        m_packed[static_cast<std::size_t>(i)] =
            Pack(palette.red[i], palette.green[i], palette.blue[i], static_cast<std::uint32_t>(i));
    }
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
    std::sort(m_entries.begin(), m_entries.end(),
              [](std::uint32_t a, std::uint32_t b) { return IndexOf(a) < IndexOf(b); });

    // Chunks enough for the longest list in every cell, allocated as lists
    // fill them.
    std::size_t cells = 0;
    bool made = true;
    for (int level = 0; level < kLevels; ++level) {
        cells += Cells(level);
        m_cells[level] = static_cast<std::uint32_t*>(std::calloc(Cells(level), sizeof(std::uint32_t)));
        made = made && m_cells[level];
    }
    m_chunkLimit = cells / (kChunk / kLongestList) + 1;
    m_chunks.reset(new (std::nothrow) std::uint32_t*[m_chunkLimit]());
    if (!m_chunks || !made) {
        this->~PaletteIndex();
        throw std::bad_alloc();
    }
}

PaletteIndex::~PaletteIndex() {
    for (std::uint32_t* level : m_cells) std::free(level);
    for (std::size_t i = 0; i < m_chunkCount; ++i) delete[] m_chunks[i];
}

const std::uint32_t* PaletteIndex::ListAt(std::uint32_t word) const {
    const std::size_t place = static_cast<std::size_t>(word >> kLengthBits) * 8;
    return m_chunks[place / kChunk] + place % kChunk;
}

std::size_t PaletteIndex::Candidates(const std::uint32_t* from, std::size_t count, const int low[3], int side,
                                     std::uint32_t* out) const {
    const int high[3] = {low[0] + side - 1, low[1] + side - 1, low[2] + side - 1};
    // The nearest colour to any point of the cube is no farther from that
    // point than the entry whose farthest corner is nearest; an entry can only
    // win (or tie) if its nearest point of the cube is within that reach.
    auto farthest = [&](std::uint32_t e) {
        const int v[3] = {RedOf(e), GreenOf(e), BlueOf(e)};
        int sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::max(v[c] - low[c], high[c] - v[c]);
            sum += d * d;
        }
        return sum;
    };
    auto nearest = [&](std::uint32_t e) {
        const int v[3] = {RedOf(e), GreenOf(e), BlueOf(e)};
        int sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = v[c] < low[c] ? low[c] - v[c] : v[c] > high[c] ? v[c] - high[c] : 0;
            sum += d * d;
        }
        return sum;
    };
    int reach = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < count; ++i) reach = std::min(reach, farthest(from[i]));
    // Those within reach, best worst case first: an entry that beats others
    // most often comes before them.
    std::array<std::uint64_t, kLongestList> near;
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (nearest(from[i]) <= reach)
            near[n++] = static_cast<std::uint64_t>(farthest(from[i])) << 32 | from[i];
    std::sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(n));

    // q beats p everywhere in the cube when |x - q|^2 - |x - p|^2, which is
    // 2 x.(p - q) + |q|^2 - |p|^2 and so greatest at a corner, is below 0 at
    // the corner where it is greatest, or 0 there with q the lower index.
    // Such a p is never the answer in this cube (nor in any cube inside it).
    // Each entry is tried against those kept before it: a safe test (it only
    // ever drops entries that cannot win) that finds nearly every one.
    std::size_t kept = 0;
#if defined(__SSE2__)
    // Against four kept entries at a time: red and green as the two 16-bit
    // halves of a lane, so that one multiply-add gives their two products, blue
    // alone in the low half. Past the last kept entry, copies of it.
    alignas(16) std::int32_t keptRedGreen[kLongestList + 3], keptBlue[kLongestList + 3],
        keptSquares[kLongestList + 3], keptIndex[kLongestList + 3];
    const __m128i highRedGreen = _mm_set1_epi32(high[0] | high[1] << 16), highBlue = _mm_set1_epi32(high[2]);
    const __m128i lowRedGreen = _mm_set1_epi32(low[0] | low[1] << 16), lowBlue = _mm_set1_epi32(low[2]);
    const __m128i zero = _mm_setzero_si128();
    auto corner = [&](__m128i a, __m128i high, __m128i low) {
        const __m128i up = _mm_cmpgt_epi16(a, zero);
        return _mm_or_si128(_mm_and_si128(up, high), _mm_andnot_si128(up, low));
    };
    auto load = [](const std::int32_t* at) { return _mm_load_si128(reinterpret_cast<const __m128i*>(at)); };
    for (std::size_t i = 0; i < n; ++i) {
        const auto p = static_cast<std::uint32_t>(near[i]);
        const int red = RedOf(p), green = GreenOf(p), blue = BlueOf(p);
        const int squares = red * red + green * green + blue * blue;
        const __m128i pRedGreen = _mm_set1_epi32(red | green << 16), pBlue = _mm_set1_epi32(blue);
        const __m128i pSquares = _mm_set1_epi32(squares), pIndex = _mm_set1_epi32(IndexOf(p));
        bool beaten = false;
        for (std::size_t j = 0; j < kept && !beaten; j += 4) {
            const __m128i aRedGreen = _mm_slli_epi16(_mm_sub_epi16(pRedGreen, load(keptRedGreen + j)), 1);
            const __m128i aBlue = _mm_slli_epi16(_mm_sub_epi16(pBlue, load(keptBlue + j)), 1);
            const __m128i most = _mm_add_epi32(
                _mm_add_epi32(_mm_madd_epi16(aRedGreen, corner(aRedGreen, highRedGreen, lowRedGreen)),
                              _mm_madd_epi16(aBlue, corner(aBlue, highBlue, lowBlue))),
                _mm_sub_epi32(load(keptSquares + j), pSquares));
            const __m128i beats = _mm_or_si128(
                _mm_cmplt_epi32(most, zero),
                _mm_and_si128(_mm_cmpeq_epi32(most, zero), _mm_cmplt_epi32(load(keptIndex + j), pIndex)));
            beaten = _mm_movemask_epi8(beats) != 0;
        }
        if (beaten) continue;
        out[kept] = p;
        for (std::size_t k = kept; k < kept + 4; ++k) {
            keptRedGreen[k] = red | green << 16;
            keptBlue[k] = blue;
            keptSquares[k] = squares;
            keptIndex[k] = IndexOf(p);
        }
        ++kept;
    }
#else
    auto beats = [&](std::uint32_t q, std::uint32_t p) {
        const int pv[3] = {RedOf(p), GreenOf(p), BlueOf(p)}, qv[3] = {RedOf(q), GreenOf(q), BlueOf(q)};
        int most = 0;
        for (int c = 0; c < 3; ++c) {
            const int a = 2 * (pv[c] - qv[c]);
            most += a * (a > 0 ? high[c] : low[c]) + qv[c] * qv[c] - pv[c] * pv[c];
        }
        return most < 0 || (most == 0 && IndexOf(q) < IndexOf(p));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const auto p = static_cast<std::uint32_t>(near[i]);
        bool beaten = false;
        for (std::size_t j = 0; j < kept && !beaten; ++j) beaten = beats(out[j], p);
        if (!beaten) out[kept++] = p;
    }
#endif
    return kept;
}

std::uint32_t PaletteIndex::Store(const std::uint32_t* entries, std::size_t count) const {
    const std::size_t padded = (count + 7) / 8 * 8;
    // A list never straddles two chunks.
    if (m_listsUsed + padded > m_chunkCount * kChunk) {
        if (m_chunkCount == m_chunkLimit) throw std::bad_alloc();  // cannot happen: room for every cell
        m_chunks[m_chunkCount] = new std::uint32_t[kChunk];
        m_listsUsed = m_chunkCount++ * kChunk;
    }
    const std::size_t first = m_listsUsed;
    if (first / 8 >= kMaxPlace) throw std::bad_alloc();
    std::uint32_t* out = m_chunks[first / kChunk] + first % kChunk;
    // Padded with copies of the last entry, which change no minimum.
    for (std::size_t i = 0; i < padded; ++i) out[i] = entries[std::min(i, count - 1)];
    m_listsUsed += padded;
    return static_cast<std::uint32_t>(first / 8) << kLengthBits | static_cast<std::uint32_t>(count);
}

std::uint32_t PaletteIndex::Cell(int level, int red, int green, int blue) const {
    const int bits = Bits(level);
    const int r = red >> (8 - bits), g = green >> (8 - bits), b = blue >> (8 - bits);
    const std::size_t cell = level == kLevels - 1
                                 ? kSpreadRed[static_cast<std::size_t>(red)] +
                                       kSpreadGreen[static_cast<std::size_t>(green)] +
                                       kSpreadBlue[static_cast<std::size_t>(blue)]
                                 : static_cast<std::size_t>(r) << (2 * bits) |
                                       static_cast<std::size_t>(g) << bits | static_cast<std::size_t>(b);
    std::atomic_ref<std::uint32_t> slot(m_cells[level][cell]);
    std::uint32_t word = slot.load(std::memory_order_acquire);
    if (word) return word;  // made before, perhaps by another thread

    // Worked out without the lock, so that threads meeting new cells at the
    // same time make them side by side; two making the same cell get the same
    // answer, and the one that stores it first wins.
    const int side = 256 >> bits;
    const int low[3] = {r * side, g * side, b * side};
    std::array<std::uint32_t, kLongestList> found;
    std::size_t n;
    if (level == 0) {
        n = Candidates(m_entries.data(), m_entries.size(), low, side, found.data());
    } else {
        const std::uint32_t parent = Cell(level - 1, red, green, blue);
        const std::uint32_t* list = ListAt(parent);
        n = parent & kLengthMask;
        if (level < kLevels - 1 || n > 2)
            n = Candidates(list, n, low, side, found.data());
        else
            std::copy_n(list, n, found.begin());  // two or fewer: nothing to win by sorting them out
    }
    if (level == kLevels - 1 && n <= 2) {
        word = kPair | static_cast<std::uint32_t>(IndexOf(found[0])) |
               static_cast<std::uint32_t>(IndexOf(found[n - 1])) << 8;
        slot.store(word, std::memory_order_relaxed);  // the same from every thread
        return word;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    word = slot.load(std::memory_order_relaxed);
    if (!word) {
        word = Store(found.data(), n);
        slot.store(word, std::memory_order_release);
    }
    return word;
}

ZV_NOINLINE std::uint8_t PaletteIndex::Search(int red, int green, int blue, std::uint32_t word) const {
    if (!word) {
        word = Cell(kLevels - 1, red, green, blue);
        if (word & kPair) return Nearest(red, green, blue);
    }
    const std::uint32_t* list = ListAt(word);
    const std::size_t count = ((word & kLengthMask) + 7) / 8 * 8;
#if defined(ZV_SCAN_AVX2)
    if (kHasAvx2) return ScanListAvx2(list, count, red, green, blue);
#endif
    return ScanList(list, count, red, green, blue);
}

ZV_ALWAYS_INLINE inline std::uint8_t PaletteIndex::Nearest(int red, int green, int blue) const {
    const std::uint32_t cell = kSpreadRed[static_cast<std::size_t>(red)] +
                               kSpreadGreen[static_cast<std::size_t>(green)] +
                               kSpreadBlue[static_cast<std::size_t>(blue)];
    const std::uint32_t word =
        std::atomic_ref<std::uint32_t>(m_cells[kLevels - 1][cell]).load(std::memory_order_acquire);
    if (!(word & kPair)) return Search(red, green, blue, word);
    return Pick(word, red, green, blue);
}

ZV_ALWAYS_INLINE inline std::uint8_t PaletteIndex::Pick(std::uint32_t word, int red, int green,
                                                        int blue) const {
    // One or two candidates: the nearer, the lower index of two as near.
    auto key = [&](std::uint32_t i) {
        const int dr = m_red[i] - red, dg = m_green[i] - green, db = m_blue[i] - blue;
        return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8 | i;
    };
    return static_cast<std::uint8_t>(std::min(key(word & 0xFF), key((word >> 8) & 0xFF)));
}

#if defined(ZV_SCAN_AVX2)
namespace {

// The keys of eight packed entries for eight colours, as ScanListAvx2 makes them.
__attribute__((target("avx2"), always_inline)) inline __m256i Keys(__m256i e, __m256i queryRedGreen,
                                                                   __m256i queryBlue) {
    const __m256i dRedGreen =
        _mm256_sub_epi16(_mm256_and_si256(e, _mm256_set1_epi32(0x00FF00FF)), queryRedGreen);
    const __m256i dBlue =
        _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(e, 8), _mm256_set1_epi32(0xFF)), queryBlue);
    const __m256i distance =
        _mm256_add_epi32(_mm256_madd_epi16(dRedGreen, dRedGreen), _mm256_madd_epi16(dBlue, dBlue));
    return _mm256_or_si256(_mm256_slli_epi32(distance, 8), _mm256_srli_epi32(e, 24));
}

// The three bits of each lane from bit `at` up.
__attribute__((target("avx2"), always_inline)) inline __m256i Bits3(__m256i v, int at) {
    return _mm256_and_si256(v, _mm256_set1_epi32(7 << at));
}

}  // namespace

// Eight pixels at a time: their cells' words gathered, the one or two
// candidates of each gathered and keyed as ScanListAvx2 does; the pixels whose
// cells hold a list (or are not made yet) are then looked up one by one, which
// reads their words again as Nearest does. A gathered word is used only when
// it holds its candidates itself, and such a word never changes once made.
__attribute__((target("avx2"))) std::size_t PaletteIndex::MapSpan(const std::uint8_t* bgr, std::size_t count,
                                                                  std::uint8_t* out) const {
    if (!kHasAvx2) return 0;
    const auto* cells = reinterpret_cast<const int*>(m_cells[kLevels - 1]);
    const auto* packed = reinterpret_cast<const int*>(m_packed.data());
    // Each pixel's three bytes into a lane of its own: blue | green << 8 | red << 16.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                            3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,
                                              4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    // Rendered frames run in spans of one colour: eight pixels of the colour
    // before take its answer, and a pixel looked up alone of the colour looked
    // up last takes that.
    std::uint32_t lastColour = kNoColour;
    std::uint8_t lastIndex = 0;
    std::size_t i = 0;
    // 28 bytes are read for 24.
    for (; i + 10 <= count; i += 8, bgr += 24, out += 8) {
        const __m256i raw = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 12)), 1);
        const __m256i c = _mm256_shuffle_epi8(raw, spread);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(c, _mm256_set1_epi32(static_cast<int>(lastColour)))) ==
            -1) {
            std::memset(out, lastIndex, 8);
            continue;
        }
        // The cell's number, as the spread tables give it: the top three bits
        // of each channel's six pick the block, the low three the cell in it.
        const __m256i cell = _mm256_or_si256(
            _mm256_or_si256(
                _mm256_or_si256(Bits3(_mm256_slli_epi32(c, 4), 9), Bits3(_mm256_srli_epi32(c, 1), 12)),
                Bits3(_mm256_srli_epi32(c, 6), 15)),
            _mm256_or_si256(
                _mm256_or_si256(Bits3(_mm256_srli_epi32(c, 2), 0), Bits3(_mm256_srli_epi32(c, 7), 3)),
                Bits3(_mm256_srli_epi32(c, 12), 6)));
        const __m256i word = _mm256_i32gather_epi32(cells, cell, 4);
        const __m256i first = _mm256_i32gather_epi32(packed, _mm256_and_si256(word, byte), 4);
        const __m256i second =
            _mm256_i32gather_epi32(packed, _mm256_and_si256(_mm256_srli_epi32(word, 8), byte), 4);
        const __m256i queryRedGreen =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 16), byte),
                            _mm256_slli_epi32(_mm256_and_si256(c, _mm256_slli_epi32(byte, 8)), 8));
        const __m256i queryBlue = _mm256_and_si256(c, byte);
        const __m256i best =
            _mm256_min_epu32(Keys(first, queryRedGreen, queryBlue), Keys(second, queryRedGreen, queryBlue));
        const __m256i picked = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(best, lowBytes),
                                                           _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(picked));
        const int rest = ~_mm256_movemask_ps(_mm256_castsi256_ps(word)) & 0xFF;
        if (rest) {
            alignas(32) std::uint32_t cellOf[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(cellOf), cell);
            for (int left = rest; left; left &= left - 1) {
                const int j = __builtin_ctz(static_cast<unsigned>(left));
                const int red = bgr[3 * j + 2], green = bgr[3 * j + 1], blue = bgr[3 * j];
                const std::uint32_t colour = static_cast<std::uint32_t>(blue | green << 8 | red << 16);
                if (colour != lastColour) {
                    lastColour = colour;
                    const std::uint32_t w = std::atomic_ref<std::uint32_t>(m_cells[kLevels - 1][cellOf[j]])
                                                .load(std::memory_order_acquire);
                    if (w & kPair)
                        lastIndex = Pick(w, red, green, blue);
                    else if (w)
                        lastIndex = ScanAvx2(ListAt(w), ((w & kLengthMask) + 7) / 8 * 8, red, green, blue);
                    else
                        lastIndex = Search(red, green, blue, 0);
                }
                out[j] = lastIndex;
            }
        }
        lastColour = bgr[21] | bgr[22] << 8 | bgr[23] << 16;
        lastIndex = out[7];
    }
    return i;
}
#else
std::size_t PaletteIndex::MapSpan(const std::uint8_t*, std::size_t, std::uint8_t*) const {
    return 0;
}
#endif

PaletteMapper::PaletteMapper(const GifPalette& palette)
    : PaletteMapper(std::make_shared<PaletteIndex>(palette)) {}

PaletteMapper::PaletteMapper(std::shared_ptr<const PaletteIndex> index) : m_index(std::move(index)) {}

std::uint8_t PaletteMapper::Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return m_index->Nearest(red, green, blue);
}

void PaletteMapper::Map(const std::uint8_t* rgb, std::size_t count, std::uint8_t* out) {
    // Rendered frames run in spans of one colour: the last answer is the
    // cheapest lookup.
    const PaletteIndex& index = *m_index;
    std::uint32_t lastColour = kNoColour;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < count; ++i, rgb += 3) {
        const std::uint32_t colour = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        if (colour != lastColour) {
            lastColour = colour;
            lastIndex = index.Nearest(rgb[0], rgb[1], rgb[2]);
        }
        out[i] = lastIndex;
    }
}

void PaletteMapper::MapRows(const std::uint8_t* top, std::size_t rowSize, int width, int rows,
                            std::uint8_t* out) {
    const PaletteIndex& index = *m_index;
    std::uint32_t lastColour = kNoColour;
    std::uint8_t lastIndex = 0;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* p = top - rowSize * static_cast<std::size_t>(y);
        const int done = static_cast<int>(index.MapSpan(p, static_cast<std::size_t>(width), out));
        p += 3 * done;
        out += done;
        for (int x = done; x < width; ++x, p += 3) {
            const std::uint32_t colour = (p[2] << 16) | (p[1] << 8) | p[0];
            if (colour != lastColour) {
                lastColour = colour;
                lastIndex = index.Nearest(p[2], p[1], p[0]);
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
