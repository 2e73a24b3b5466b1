// Builds scene files byte by byte for the tests, so that each case shows the
// exact bytes a form has on disk.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zv::test {

class Bytes {
  public:
    Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Bytes& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& U16(std::uint16_t v) {
        m_data.push_back(static_cast<std::uint8_t>(v));
        m_data.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Bytes& U8(std::uint8_t v) {
        m_data.push_back(v);
        return *this;
    }
    Bytes& F(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    Bytes& F(std::initializer_list<float> vs) {
        for (float v : vs) F(v);
        return *this;
    }
    // The characters only, after a prefix the caller wrote.
    Bytes& Raw(const std::string& s) {
        m_data.insert(m_data.end(), s.begin(), s.end());
        return *this;
    }
    // A string with the shortest length prefix and the characters.
    Bytes& Str(const std::string& s) {
        if (s.size() < 0xFF) return U8(static_cast<std::uint8_t>(s.size())).Raw(s);
        if (s.size() < 0xFFFE) return U8(0xFF).U16(static_cast<std::uint16_t>(s.size())).Raw(s);
        return U8(0xFF).U16(0xFFFF).U32(static_cast<std::uint32_t>(s.size())).Raw(s);
    }

    // Version 4/3 header (background white, default plane, rotation on 0.02, front camera).
    Bytes& Header(std::int32_t version, const std::string& image, std::int32_t count,
                  std::uint32_t background = 0xFFFFFFFF) {
        I32(version).U32(background).F({0.0f, -15.0f, 0.0f, 0.0f, 1.0f, 0.0f});
        if (version >= 3) I32(1).F(0.02f).F({0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
        return Str(image).I32(count);
    }
    // A record of the given form: version -1 legacy, 2, or 3/4.
    Bytes& Record(std::int32_t version, const std::string& mesh, const std::string& texture = "",
                  float scale = 1.0f) {
        F({1.0f, 2.0f, 3.0f}).Str(mesh).Str(texture);
        F({0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
        U32(0).F(scale).F(5.0f).F({1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f});
        F({0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}).F({0.5f, 0.5f, 1.0f, 1.0f}).I32(0);
        if (version != -1) I32(1);
        if (version >= 3) I32(0).F(0.01f);
        return *this;
    }

    const std::vector<std::uint8_t>& Data() const { return m_data; }
    std::size_t Size() const { return m_data.size(); }

  private:
    std::vector<std::uint8_t> m_data;
};

}  // namespace zv::test
