// Texture: a picture in 0xAARRGGBB texels. Row 0 is the picture's BOTTOM row
// (texture v grows upward in the picture), as the engine has always taken a
// BMP's rows in file order; texel (x, y) is Pixels()[y * width + x].
// Palette pictures keep their indices so that decal transparency can match an
// index as well as a colour.
//
// Decal transparency is off by default; the transparent colour is black. When it
// is on, texels of that colour (exact RGB, or the transparent colour's palette
// index) are not drawn.
//
// The texels themselves (TexelData) never change once made and may be shared:
// Share() gives another texture over the same texels with its own
// transparency, colours and shades, so that objects showing the same picture
// hold it once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/rm_math.h"

namespace rm {

struct TexelData {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> palette;
    // What keeps the memory accounted for (a MemoryCharge), dropped with the texels.
    mutable std::shared_ptr<const void> charge;

    std::uint64_t Bytes() const {
        return pixels.size() * sizeof(std::uint32_t) + indices.size() +
               palette.size() * sizeof(std::uint32_t);
    }
};

class Texture {
  public:
    // pixels: width * height texels, bottom row first. indices: empty, or one
    // palette index per texel in the same order; palette: the palette colours.
    Texture(int width, int height, std::vector<std::uint32_t> pixels, std::vector<std::uint8_t> indices = {},
            std::vector<std::uint32_t> palette = {});
    explicit Texture(std::shared_ptr<const TexelData> data);

    // Another texture over the same texels: transparency off, colour black,
    // colours and shades at 16, the same name.
    std::shared_ptr<Texture> Share() const;
    const std::shared_ptr<const TexelData>& Data() const { return m_data; }

    // Decoders: Windows BMP (1, 4, 8, 16, 24, 32 bits, RLE4/RLE8, bottom-up or
    // top-down), binary and ASCII PPM, PNG, JPEG and TGA. Null with a reason in
    // *error on failure. Pictures over 16384 texels a side, or 64 Mi texels in
    // all, are refused.
    static std::shared_ptr<Texture> LoadFromFile(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<Texture> LoadFromMemory(std::span<const std::uint8_t> bytes,
                                                   std::string* error = nullptr);

    int GetWidth() const { return m_data->width; }
    int GetHeight() const { return m_data->height; }
    const std::vector<std::uint32_t>& Pixels() const { return m_data->pixels; }
    std::uint32_t Texel(int x, int y) const {
        return m_data->pixels[static_cast<size_t>(y) * GetWidth() + x];
    }
    bool HasIndices() const { return !m_data->indices.empty(); }
    const std::vector<std::uint8_t>& Indices() const { return m_data->indices; }
    const std::vector<std::uint32_t>& Palette() const { return m_data->palette; }

    void SetDecalTransparency(bool on) { m_decalTransparency = on; }
    bool GetDecalTransparency() const { return m_decalTransparency; }
    void SetDecalTransparentColor(D3DCOLOR color);
    D3DCOLOR GetDecalTransparentColor() const { return m_transparentColor; }
    // True when decal transparency is on and texel (x, y) is the transparent colour.
    // A palette texture matches on the index of the first palette entry of that
    // colour, so a duplicate entry of the same colour stays opaque.
    bool IsTransparent(int x, int y) const;

    // How many colours and shades a palette device would reduce this texture to.
    // Stored and returned; the true-colour device does not use them.
    void SetColors(std::uint32_t n) { m_colors = n; }
    std::uint32_t GetColors() const { return m_colors; }
    void SetShades(std::uint32_t n) { m_shades = n; }
    std::uint32_t GetShades() const { return m_shades; }

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

  private:
    std::shared_ptr<const TexelData> m_data;
    bool m_decalTransparency = false;
    D3DCOLOR m_transparentColor = 0xFF000000;
    int m_transparentIndex = -1;  // palette index of m_transparentColor, -1 when none
    std::uint32_t m_colors = 16, m_shades = 16;
    std::string m_name;
};

}  // namespace rm
