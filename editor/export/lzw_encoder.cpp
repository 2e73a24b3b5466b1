#include "editor/export/lzw_encoder.h"

#include <cassert>
#include <cstring>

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

std::size_t LzwMaxEncodedSize(std::size_t pixelCount)
{
    // One code per unmatched pixel (at most all but the first), one clear per
    // 3839 of them once the table is full, plus the first clear, the last
    // string and the end code.
    const std::size_t rest = pixelCount == 0 ? 0 : pixelCount - 1;
    const std::size_t codes = rest + rest / (kTableLimit - kFirstFreeCode + 1) + 3;
    const std::size_t dataBytes = (codes * kMaxWidth + 7) / 8;
    const std::size_t blockCounts = (dataBytes + kPacketLimit - 1) / kPacketLimit;
    return 1 + dataBytes + blockCounts + 1;
}

void LzwEncoder::ClearHash()
{
    m_hashKeys.fill(kEmptySlot);
}

void LzwEncoder::FlushPacket()
{
    if (m_packetSize == 0)
        return;
    // LzwMaxEncodedSize bounds the whole stream, so this never trips.
    assert(m_outEnd - m_out >= m_packetSize + 1);
    *m_out++ = static_cast<std::uint8_t>(m_packetSize);
    std::memcpy(m_out, m_packet.data(), static_cast<std::size_t>(m_packetSize));
    m_out += m_packetSize;
    m_packetSize = 0;
}

void LzwEncoder::PutByte(std::uint8_t byte)
{
    m_packet[m_packetSize++] = byte;
    if (m_packetSize == static_cast<int>(kPacketLimit))
        FlushPacket();
}

void LzwEncoder::Emit(int code)
{
    m_accumulator |= static_cast<std::uint32_t>(code) << m_bitCount;
    m_bitCount += m_codeWidth;
    while (m_bitCount >= 8) {
        PutByte(static_cast<std::uint8_t>(m_accumulator));
        m_accumulator >>= 8;
        m_bitCount -= 8;
    }
    // The width changes after the code that made the table outgrow it, as a
    // GIF decoder, one code behind, expects.
    if (m_nextCode > m_maxCode || m_clearFlag) {
        if (m_clearFlag) {
            m_codeWidth = kMinCodeSize + 1;
            m_maxCode = (1 << m_codeWidth) - 1;
            m_clearFlag = false;
        } else {
            ++m_codeWidth;
            m_maxCode = m_codeWidth == kMaxWidth ? kTableLimit : (1 << m_codeWidth) - 1;
        }
    }
    if (code == kEndCode) {
        while (m_bitCount > 0) {
            PutByte(static_cast<std::uint8_t>(m_accumulator));
            m_accumulator >>= 8;
            m_bitCount -= 8;
        }
        m_bitCount = 0;
        FlushPacket();
    }
}

void LzwEncoder::Encode(const std::uint8_t* indices, std::size_t count, std::vector<std::uint8_t>& out)
{
    out.resize(LzwMaxEncodedSize(count));
    m_out = out.data();
    m_outEnd = out.data() + out.size();
    *m_out++ = kMinCodeSize;

    m_codeWidth = kMinCodeSize + 1;
    m_maxCode = (1 << m_codeWidth) - 1;
    m_nextCode = kFirstFreeCode;
    m_clearFlag = false;
    m_accumulator = 0;
    m_bitCount = 0;
    m_packetSize = 0;

    int current = indices[0];
    ClearHash();
    Emit(kClearCode);

    for (std::size_t i = 1; i < count; ++i) {
        const int v = indices[i];
        const std::int32_t key = (v << kMaxWidth) + current;
        int slot = (v << kHashShift) ^ current;
        if (m_hashKeys[slot] == key) {
            current = m_hashCodes[slot];
            continue;
        }
        bool found = false;
        if (m_hashKeys[slot] != kEmptySlot) {
            // Secondary probe. A slot holding the key 0 ends it like an empty
            // one; the code stream of every GIF written so far depends on that.
            const int step = slot == 0 ? 1 : kHashSize - slot;
            do {
                slot -= step;
                if (slot < 0)
                    slot += kHashSize;
                if (m_hashKeys[slot] == key) {
                    current = m_hashCodes[slot];
                    found = true;
                    break;
                }
            } while (m_hashKeys[slot] > 0);
        }
        if (found)
            continue;
        Emit(current);
        current = v;
        if (m_nextCode < kTableLimit) {
            m_hashCodes[slot] = static_cast<std::uint16_t>(m_nextCode++);
            m_hashKeys[slot] = key;
        } else {
            ClearHash();
            m_nextCode = kFirstFreeCode;
            m_clearFlag = true;
            Emit(kClearCode);
        }
    }
    Emit(current);
    Emit(kEndCode);

    assert(m_out < m_outEnd);
    *m_out++ = 0;  // block terminator
    out.resize(static_cast<std::size_t>(m_out - out.data()));
}

}  // namespace zv
