#include "editor/export/colour_reduction.h"

#include <algorithm>
#include <limits>
#include <new>

namespace zv {

namespace {

constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;  // no 0xRRGGBB value has the top byte set

// Fibonacci hashing: the top bits of the product spread neighbouring colours.
inline std::uint32_t HashSlot(std::uint32_t colour, int bits)
{
    return (colour * 2654435761u) >> (32 - bits);
}

struct HistogramEntry {
    std::uint32_t colour;  // 0xRRGGBB
    std::uint32_t count;
};

}  // namespace

GifPalette BuildPalette(const std::uint8_t* pixels, int width, int height)
{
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
                    entries[n] = {colour, 1};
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

    // Stable, so equal counts keep the order in which their colours appeared.
    std::stable_sort(entries.begin(), entries.begin() + n,
                     [](const HistogramEntry& a, const HistogramEntry& b) { return a.count > b.count; });

    GifPalette palette;
    for (int i = 0; i < std::min(n, 256); ++i) {
        palette.red[i] = static_cast<std::uint8_t>(entries[i].colour >> 16);
        palette.green[i] = static_cast<std::uint8_t>(entries[i].colour >> 8);
        palette.blue[i] = static_cast<std::uint8_t>(entries[i].colour);
    }
    return palette;
}

std::optional<std::vector<std::uint8_t>> PrepareFrame(const BmpFrame& frame)
{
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

PaletteMapper::PaletteMapper(const GifPalette& palette)
{
    // A colour held by several entries can only ever map to the first of them.
    std::array<std::uint32_t, 256> keyed;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t colour = (palette.red[i] << 16) | (palette.green[i] << 8) | palette.blue[i];
        keyed[i] = (colour << 8) | static_cast<std::uint32_t>(i);
    }
    std::sort(keyed.begin(), keyed.end());

    // Sort along the channel with the widest spread: the search stops sooner.
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (std::uint32_t key : keyed) {
        for (int c = 0; c < 3; ++c) {
            const int value = (key >> (8 + 8 * c)) & 0xFF;  // c: 0 blue, 1 green, 2 red
            low[c] = std::min(low[c], value);
            high[c] = std::max(high[c], value);
        }
    }
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (high[c] - low[c] > high[axis] - low[axis])
            axis = c;
    m_axisShift = 8 * axis;
    m_other1Shift = 8 * ((axis + 1) % 3);
    m_other2Shift = 8 * ((axis + 2) % 3);

    std::uint32_t previous = kNoColour;
    for (std::uint32_t key : keyed) {
        const std::uint32_t colour = key >> 8;
        if (colour == previous)
            continue;
        previous = colour;
        m_candidates.push_back({static_cast<std::uint8_t>(colour >> m_axisShift),
                                static_cast<std::uint8_t>(colour >> m_other1Shift),
                                static_cast<std::uint8_t>(colour >> m_other2Shift),
                                static_cast<std::uint8_t>(key)});
    }
    std::sort(m_candidates.begin(), m_candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.axis < b.axis; });
    std::size_t next = 0;
    for (int v = 0; v <= 256; ++v) {
        while (next < m_candidates.size() && m_candidates[next].axis < v)
            ++next;
        m_axisStart[v] = static_cast<std::uint16_t>(next);
    }

    m_cacheBits = 12;
    m_cacheKeys.assign(std::size_t{1} << m_cacheBits, kEmpty);
    m_cacheValues.assign(std::size_t{1} << m_cacheBits, 0);
}

std::uint8_t PaletteMapper::Search(std::uint32_t colour) const
{
    const int a = (colour >> m_axisShift) & 0xFF;
    const int o1 = (colour >> m_other1Shift) & 0xFF;
    const int o2 = (colour >> m_other2Shift) & 0xFF;
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    int bestIndex = 256;
    // Walk outwards from the query's place on the axis. A direction ends when
    // the axis distance alone exceeds the best distance; an equal one could
    // still tie with a lower index, so it is looked at.
    const int size = static_cast<int>(m_candidates.size());
    int up = m_axisStart[a];
    int down = up - 1;
    auto consider = [&](const Candidate& c, std::uint32_t axisSquared) {
        const int d1 = c.other1 - o1, d2 = c.other2 - o2;
        const std::uint32_t distance = axisSquared + static_cast<std::uint32_t>(d1 * d1 + d2 * d2);
        if (distance < best || (distance == best && c.index < bestIndex)) {
            best = distance;
            bestIndex = c.index;
        }
    };
    while (up < size || down >= 0) {
        if (up < size) {
            const int d = m_candidates[up].axis - a;
            const auto axisSquared = static_cast<std::uint32_t>(d * d);
            if (axisSquared > best)
                up = size;
            else
                consider(m_candidates[up++], axisSquared);
        }
        if (down >= 0) {
            const int d = m_candidates[down].axis - a;
            const auto axisSquared = static_cast<std::uint32_t>(d * d);
            if (axisSquared > best)
                down = -1;
            else
                consider(m_candidates[down--], axisSquared);
        }
    }
    return static_cast<std::uint8_t>(bestIndex);
}

void PaletteMapper::GrowCache()
{
    std::vector<std::uint32_t> keys = std::move(m_cacheKeys);
    std::vector<std::uint8_t> values = std::move(m_cacheValues);
    ++m_cacheBits;
    const std::uint32_t mask = (1u << m_cacheBits) - 1;
    m_cacheKeys.assign(std::size_t{1} << m_cacheBits, kEmpty);
    m_cacheValues.assign(std::size_t{1} << m_cacheBits, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == kEmpty)
            continue;
        std::uint32_t slot = HashSlot(keys[i], m_cacheBits);
        while (m_cacheKeys[slot] != kEmpty)
            slot = (slot + 1) & mask;
        m_cacheKeys[slot] = keys[i];
        m_cacheValues[slot] = values[i];
    }
}

std::uint8_t PaletteMapper::Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::uint32_t colour = (red << 16) | (green << 8) | blue;
    const std::uint32_t mask = (1u << m_cacheBits) - 1;
    std::uint32_t slot = HashSlot(colour, m_cacheBits);
    for (;;) {
        const std::uint32_t key = m_cacheKeys[slot];
        if (key == colour)
            return m_cacheValues[slot];
        if (key == kEmpty)
            break;
        slot = (slot + 1) & mask;
    }
    const std::uint8_t index = Search(colour);
    m_cacheKeys[slot] = colour;
    m_cacheValues[slot] = index;
    // Kept at most half full, so probe runs stay short.
    if (++m_cacheUsed * 2 > m_cacheKeys.size())
        GrowCache();
    return index;
}

void PaletteMapper::Map(const std::uint8_t* rgb, std::size_t count, std::uint8_t* out)
{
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

std::optional<std::vector<std::uint8_t>> MapToPalette(const GifPalette& palette,
                                                      const std::uint8_t* rgb, int width,
                                                      int height)
{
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
