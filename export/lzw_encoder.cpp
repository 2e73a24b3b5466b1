#include "export/lzw_encoder.h"

#include <algorithm>
#include <cassert>

namespace zv {

namespace {

constexpr int kMinCodeSize = 8;
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kMaxWidth = 12;
constexpr int kTableLimit = 4096;
// 5003 needs four doublings to reach 65536: 8 - 4.
constexpr int kHashShift = 4;
constexpr std::int32_t kEmptySlot = -1;
constexpr std::size_t kPacketLimit = 254;

}  // namespace

std::size_t LzwMaxEncodedSize(std::size_t pixelCount) {
    // One code per unmatched pixel (at most all but the first), one clear per
    // 3839 of them once the table is full, plus the first clear, the last
    // string and the end code.
    const std::size_t rest = pixelCount == 0 ? 0 : pixelCount - 1;
    const std::size_t codes = rest + rest / (kTableLimit - kFirstFreeCode + 1) + 3;
    const std::size_t dataBytes = (codes * kMaxWidth + 7) / 8;
    const std::size_t blockCounts = (dataBytes + kPacketLimit - 1) / kPacketLimit;
    return 1 + dataBytes + blockCounts + 1;
}

namespace {

// Bytes go straight behind a reserved length byte, which is filled in when the
// sub-block holds 254 bytes.
inline void PutByte(LzwEncoder::Packer& p, std::uint8_t byte) {
    *p.out++ = byte;
    if (p.out - p.count - 1 == static_cast<std::ptrdiff_t>(kPacketLimit)) {
        *p.count = static_cast<std::uint8_t>(kPacketLimit);
        p.count = p.out++;
    }
}

inline void Emit(LzwEncoder::Packer& p, int code) {
    p.accumulator |= static_cast<std::uint32_t>(code) << p.bitCount;
    p.bitCount += p.codeWidth;
    while (p.bitCount >= 8) {
        PutByte(p, static_cast<std::uint8_t>(p.accumulator));
        p.accumulator >>= 8;
        p.bitCount -= 8;
    }
    // The width changes after the code that made the table outgrow it, as a
    // GIF decoder, one code behind, expects.
    if (p.nextCode > p.maxCode || p.clearFlag) {
        if (p.clearFlag) {
            p.codeWidth = kMinCodeSize + 1;
            p.maxCode = (1 << p.codeWidth) - 1;
            p.clearFlag = false;
        } else {
            ++p.codeWidth;
            p.maxCode = p.codeWidth == kMaxWidth ? kTableLimit : (1 << p.codeWidth) - 1;
        }
    }
}

}  // namespace

void LzwEncoder::Start(std::uint8_t* out) {
    m_start = out;
    out[0] = kMinCodeSize;
    m_packer = {out + 2, out + 1, kMinCodeSize + 1, (1 << (kMinCodeSize + 1)) - 1,
                0,       0,       kFirstFreeCode,   false};
    m_current = -1;
}

void LzwEncoder::Add(const std::uint8_t* indices, std::size_t count) {
    if (count == 0) return;
    Packer p = m_packer;
    std::int32_t* const keys = m_hashKeys.data();
    std::uint16_t* const codes = m_hashCodes.data();
    int current = m_current;
    std::size_t i = 0;
    if (current < 0) {
        // The first pixel starts the first string.
        current = indices[0];
        std::fill_n(keys, kHashSize, kEmptySlot);
        Emit(p, kClearCode);
        i = 1;
    }
    for (; i < count; ++i) {
        const int v = indices[i];
        const std::int32_t key = (v << kMaxWidth) + current;
        int slot = (v << kHashShift) ^ current;
        if (keys[slot] == key) {
            current = codes[slot];
            continue;
        }
        if (keys[slot] != kEmptySlot) {
            // Secondary probe. A slot holding the key 0 ends it like an empty
            // one; the code stream of every GIF written so far depends on that.
            const int step = slot == 0 ? 1 : kHashSize - slot;
            bool found = false;
            do {
                slot -= step;
                if (slot < 0) slot += kHashSize;
                if (keys[slot] == key) {
                    found = true;
                    break;
                }
            } while (keys[slot] > 0);
            if (found) {
                current = codes[slot];
                continue;
            }
        }
        Emit(p, current);
        current = v;
        if (p.nextCode < kTableLimit) {
            codes[slot] = static_cast<std::uint16_t>(p.nextCode++);
            keys[slot] = key;
        } else {
            std::fill_n(keys, kHashSize, kEmptySlot);
            p.nextCode = kFirstFreeCode;
            p.clearFlag = true;
            Emit(p, kClearCode);
        }
    }
    m_current = current;
    m_packer = p;
}

std::size_t LzwEncoder::Finish() {
    assert(m_current >= 0);  // an image has at least one pixel
    Packer p = m_packer;
    Emit(p, m_current);
    Emit(p, kEndCode);
    // The last bits as a byte, the last sub-block, the terminator.
    if (p.bitCount > 0) PutByte(p, static_cast<std::uint8_t>(p.accumulator));
    const auto held = static_cast<std::size_t>(p.out - p.count - 1);
    if (held > 0) {
        *p.count = static_cast<std::uint8_t>(held);
        p.count = p.out;
    }
    *p.count = 0;  // block terminator
    m_packer = p;
    m_current = -1;
    return static_cast<std::size_t>(p.count + 1 - m_start);
}

void LzwEncoder::Encode(const std::uint8_t* indices, std::size_t count, std::vector<std::uint8_t>& out) {
    // Sized for the worst case (LzwMaxEncodedSize), so no write can overrun it.
    out.resize(LzwMaxEncodedSize(count));
    Start(out.data());
    Add(indices, count);
    const std::size_t size = Finish();
    assert(size <= out.size());
    out.resize(size);
}

}  // namespace zv
