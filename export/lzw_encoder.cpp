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

// The bit packer and the sub-block framing. The state lives in locals of
// Encode, so the coding loop keeps it in registers.
class CodeWriter {
  public:
    explicit CodeWriter(std::uint8_t* out) : m_out(out), m_count(out) { m_out = m_count + 1; }

    void Emit(int code) {
        m_accumulator |= static_cast<std::uint32_t>(code) << m_bitCount;
        m_bitCount += m_codeWidth;
        while (m_bitCount >= 8) {
            PutByte(static_cast<std::uint8_t>(m_accumulator));
            m_accumulator >>= 8;
            m_bitCount -= 8;
        }
        // The width changes after the code that made the table outgrow it, as
        // a GIF decoder, one code behind, expects.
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
    }

    // After the end code: the last bits as a byte, the last sub-block, the
    // terminator. Returns the end of the data.
    std::uint8_t* Finish() {
        if (m_bitCount > 0) PutByte(static_cast<std::uint8_t>(m_accumulator));
        const auto held = static_cast<std::size_t>(m_out - m_count - 1);
        if (held > 0) {
            *m_count = static_cast<std::uint8_t>(held);
            m_count = m_out;
        }
        *m_count = 0;  // block terminator
        return m_count + 1;
    }

    int m_nextCode = kFirstFreeCode;
    bool m_clearFlag = false;

  private:
    // Bytes go straight behind a reserved length byte, which is filled in when
    // the sub-block holds 254 bytes.
    void PutByte(std::uint8_t byte) {
        *m_out++ = byte;
        if (m_out - m_count - 1 == static_cast<std::ptrdiff_t>(kPacketLimit)) {
            *m_count = static_cast<std::uint8_t>(kPacketLimit);
            m_count = m_out++;
        }
    }

    std::uint8_t* m_out;
    std::uint8_t* m_count;  // the length byte of the open sub-block
    int m_codeWidth = kMinCodeSize + 1;
    int m_maxCode = (1 << (kMinCodeSize + 1)) - 1;
    std::uint32_t m_accumulator = 0;
    int m_bitCount = 0;
};

}  // namespace

void LzwEncoder::Encode(const std::uint8_t* indices, std::size_t count, std::vector<std::uint8_t>& out) {
    // Sized for the worst case (LzwMaxEncodedSize), so no write can overrun it.
    out.resize(LzwMaxEncodedSize(count));
    out[0] = kMinCodeSize;
    CodeWriter writer(out.data() + 1);
    std::int32_t* const keys = m_hashKeys.data();
    std::uint16_t* const codes = m_hashCodes.data();

    int current = indices[0];
    std::fill_n(keys, kHashSize, kEmptySlot);
    writer.Emit(kClearCode);

    for (std::size_t i = 1; i < count; ++i) {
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
        writer.Emit(current);
        current = v;
        if (writer.m_nextCode < kTableLimit) {
            codes[slot] = static_cast<std::uint16_t>(writer.m_nextCode++);
            keys[slot] = key;
        } else {
            std::fill_n(keys, kHashSize, kEmptySlot);
            writer.m_nextCode = kFirstFreeCode;
            writer.m_clearFlag = true;
            writer.Emit(kClearCode);
        }
    }
    writer.Emit(current);
    writer.Emit(kEndCode);
    std::uint8_t* const end = writer.Finish();
    assert(end <= out.data() + out.size());
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace zv
