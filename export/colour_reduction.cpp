#include "export/colour_reduction.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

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

PaletteMapper::PaletteMapper(const GifPalette& palette) : m_cells(kCells) {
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
            m_entries.push_back({static_cast<std::uint8_t>(colour >> 16),
                                 static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour),
                                 static_cast<std::uint8_t>(key)});
        previous = colour;
    }
    // Index order, so that the first of equally near entries is the lowest.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.index < b.index; });

    m_cacheBits = 14;  // room for a rendered frame's colours without growing
    m_cacheKeys.assign(std::size_t{1} << m_cacheBits, kEmpty);
    m_cacheValues.assign(std::size_t{1} << m_cacheBits, 0);
}

const PaletteMapper::Cell& PaletteMapper::BuildCell(int cell) {
    constexpr int kSide = 256 >> kCellBits;  // colour values per cell along a channel
    constexpr int kMask = (1 << kCellBits) - 1;
    const int low[3] = {(cell >> (2 * kCellBits)) * kSide, ((cell >> kCellBits) & kMask) * kSide,
                        (cell & kMask) * kSide};
    auto channel = [&](const Entry& e, int c) { return c == 0 ? e.red : c == 1 ? e.green : e.blue; };
    // The nearest colour to any point of the cell is no farther from that point
    // than the entry whose farthest corner is nearest; an entry can only win
    // (or tie) if its nearest point of the cell is within that reach.
    std::uint32_t reach = std::numeric_limits<std::uint32_t>::max();
    for (const Entry& e : m_entries) {
        std::uint32_t farthest = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = channel(e, c);
            const int d = std::max(std::abs(v - low[c]), std::abs(v - (low[c] + kSide - 1)));
            farthest += static_cast<std::uint32_t>(d * d);
        }
        reach = std::min(reach, farthest);
    }
    Cell& out = m_cells[cell];
    out.first = static_cast<std::uint32_t>(m_cellEntries.size());
    for (const Entry& e : m_entries) {
        std::uint32_t nearest = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = channel(e, c);
            const int d = v < low[c] ? low[c] - v : v > low[c] + kSide - 1 ? v - (low[c] + kSide - 1) : 0;
            nearest += static_cast<std::uint32_t>(d * d);
        }
        if (nearest <= reach) m_cellEntries.push_back({nearest, e});
    }
    // m_entries is in index order: equal distances keep it (lowest index first).
    std::sort(m_cellEntries.begin() + out.first, m_cellEntries.end(),
              [](const CellEntry& a, const CellEntry& b) {
                  return a.cellDistance != b.cellDistance ? a.cellDistance < b.cellDistance
                                                          : a.entry.index < b.entry.index;
              });
    out.count = static_cast<std::uint16_t>(m_cellEntries.size() - out.first);
    out.built = true;
    return out;
}

std::uint8_t PaletteMapper::Search(std::uint32_t colour) {
    const int red = static_cast<int>(colour >> 16), green = static_cast<int>((colour >> 8) & 0xFF),
              blue = static_cast<int>(colour & 0xFF);
    constexpr int kShift = 8 - kCellBits;
    const int cell =
        ((red >> kShift) << (2 * kCellBits)) | ((green >> kShift) << kCellBits) | (blue >> kShift);
    const Cell& list = m_cells[cell].built ? m_cells[cell] : BuildCell(cell);
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    int bestIndex = 256;
    const CellEntry* item = m_cellEntries.data() + list.first;
    for (int i = 0; i < list.count; ++i, ++item) {
        // No entry from here on can be nearer, nor as near: the distance to the
        // cell bounds the distance to any colour in it.
        if (item->cellDistance > best) break;
        const Entry& e = item->entry;
        const int dr = e.red - red, dg = e.green - green, db = e.blue - blue;
        const auto distance = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
        if (distance < best || (distance == best && e.index < bestIndex)) {
            best = distance;
            bestIndex = e.index;
        }
    }
    return static_cast<std::uint8_t>(bestIndex);
}

void PaletteMapper::GrowCache() {
    std::vector<std::uint32_t> keys = std::move(m_cacheKeys);
    std::vector<std::uint8_t> values = std::move(m_cacheValues);
    ++m_cacheBits;
    const std::uint32_t mask = (1u << m_cacheBits) - 1;
    m_cacheKeys.assign(std::size_t{1} << m_cacheBits, kEmpty);
    m_cacheValues.assign(std::size_t{1} << m_cacheBits, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == kEmpty) continue;
        std::uint32_t slot = HashSlot(keys[i], m_cacheBits);
        while (m_cacheKeys[slot] != kEmpty) slot = (slot + 1) & mask;
        m_cacheKeys[slot] = keys[i];
        m_cacheValues[slot] = values[i];
    }
}

std::uint8_t PaletteMapper::Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint32_t colour = (red << 16) | (green << 8) | blue;
    const std::uint32_t mask = (1u << m_cacheBits) - 1;
    std::uint32_t slot = HashSlot(colour, m_cacheBits);
    for (;;) {
        const std::uint32_t key = m_cacheKeys[slot];
        if (key == colour) return m_cacheValues[slot];
        if (key == kEmpty) break;
        slot = (slot + 1) & mask;
    }
    const std::uint8_t index = Search(colour);
    m_cacheKeys[slot] = colour;
    m_cacheValues[slot] = index;
    // Kept at most half full, so probe runs stay short.
    if (++m_cacheUsed * 2 > m_cacheKeys.size()) GrowCache();
    return index;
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
            lastIndex = Nearest(rgb[0], rgb[1], rgb[2]);
        }
        out[i] = lastIndex;
    }
}

void PaletteMapper::MapFrame(const BmpFrame& frame, std::uint8_t* out) {
    const std::size_t rowSize = frame.RowSize();
    std::uint32_t lastColour = kNoColour;
    std::uint8_t lastIndex = 0;
    for (int y = frame.height - 1; y >= 0; --y) {
        const std::uint8_t* p = frame.pixels.data() + rowSize * static_cast<std::size_t>(y);
        for (int x = 0; x < frame.width; ++x, p += 3) {
            const std::uint32_t colour = (p[2] << 16) | (p[1] << 8) | p[0];
            if (colour != lastColour) {
                lastColour = colour;
                lastIndex = Nearest(p[2], p[1], p[0]);
            }
            *out++ = lastIndex;
        }
    }
}

std::optional<std::vector<std::uint8_t>> MapToPalette(const GifPalette& palette, const std::uint8_t* rgb,
                                                      int width, int height) {
    std::vector<std::uint8_t> indices;
    try {
        indices.resize(static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    PaletteMapper mapper(palette);
    mapper.Map(rgb, indices.size(), indices.data());
    return indices;
}

}  // namespace zv
