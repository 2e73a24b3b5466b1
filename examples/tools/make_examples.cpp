// make_examples: writes the sample meshes (DirectX ".x" text files) and
// textures (24-bit BMP) that ship in examples/, all made here from formulas.
//
//   make_examples <examples folder>
//
// writes <folder>/meshes/*.x, <folder>/textures/*.bmp and the demo set in
// <folder>/demo/. The output is deterministic, so the committed files can be
// regenerated and compared.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "examples/tools/shapes.h"

namespace {

using zv::shapes::Shape;
namespace fs = std::filesystem;

// Filled by position in main, so the field order matters: name, colour, power, specular, emissive,
// texture. Inserting a field in the middle would silently shift the numbers after it.
struct XMaterial {
    std::string name;
    float r, g, b;
    float power;
    float sr, sg, sb;
    float er = 0, eg = 0, eb = 0;
    std::string texture;  // empty for none
};

// Six fixed decimals keep the text the same size and form for any small value, e.g. 0.5 gives
// "0.500000". The buffer cuts off text longer than 31 characters, so this suits mesh-sized
// numbers, not huge ones.
std::string Num(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(f));
    return buf;
}

// Alpha is fixed at 1. In the doubled semicolons the first ends the last number and the second
// ends the colour as a whole, while power, a lone number, takes just one.
void WriteMaterial(std::ostream& out, const XMaterial& m, const std::string& indent) {
    out << indent << "Material " << m.name << " {\n";
    out << indent << "  " << Num(m.r) << ";" << Num(m.g) << ";" << Num(m.b) << ";1.000000;;\n";
    out << indent << "  " << Num(m.power) << ";\n";
    out << indent << "  " << Num(m.sr) << ";" << Num(m.sg) << ";" << Num(m.sb) << ";;\n";
    out << indent << "  " << Num(m.er) << ";" << Num(m.eg) << ";" << Num(m.eb) << ";;\n";
    // With no texture name the whole block is left out, and the material keeps its plain colour.
    if (!m.texture.empty())
        out << indent << "  TextureFilename {\n"
            << indent << "    \"" << m.texture << "\";\n"
            << indent << "  }\n";
    out << indent << "}\n";
}

// faceMaterial: one material index per face (all 0 when empty).
bool WriteX(const fs::path& path, const std::string& name, const Shape& s,
            const std::vector<XMaterial>& materials, const std::vector<int>& faceMaterial = {}) {
    // The text is gathered in memory and goes to disk in one write at the end.
    std::ostringstream out;
    out << "xof 0303txt 0032\n\n";
    out << "Mesh " << name << " {\n";
    out << "  " << s.positions.size() << ";\n";
    for (size_t i = 0; i < s.positions.size(); ++i) {
        const auto& p = s.positions[i];
        // Each vector closes with its own semicolon, then a comma follows if more come or a second
        // semicolon after the last. Two vertices therefore end in ";," and ";;".
        out << "  " << Num(p.x) << ";" << Num(p.y) << ";" << Num(p.z) << ";"
            << (i + 1 < s.positions.size() ? "," : ";") << "\n";
    }
    // The face list is needed twice, once for the positions and once for the normals, so both
    // copies come from one lambda and cannot drift apart.
    auto writeFaces = [&]() {
        out << "  " << s.faces.size() << ";\n";
        for (size_t f = 0; f < s.faces.size(); ++f) {
            out << "  " << s.faces[f].size() << ";";
            // The comma goes before every index but the first, so a triangle comes out as
            // "3;0,1,2;".
            for (size_t k = 0; k < s.faces[f].size(); ++k) out << (k ? "," : "") << s.faces[f][k];
            out << ";" << (f + 1 < s.faces.size() ? "," : ";") << "\n";
        }
    };
    writeFaces();
    out << "\n  MeshMaterialList {\n";
    out << "    " << materials.size() << ";\n    " << s.faces.size() << ";\n";
    // A non-empty faceMaterial must have at least one entry per face, since it is indexed without
    // a check, and its values must be below materials.size().
    for (size_t f = 0; f < s.faces.size(); ++f)
        out << "    " << (faceMaterial.empty() ? 0 : faceMaterial[f]) << (f + 1 < s.faces.size() ? "," : ";")
            << "\n";
    for (const auto& m : materials) WriteMaterial(out, m, "    ");
    out << "  }\n\n  MeshNormals {\n";
    // Shape::Add appends a position, a normal and a texture coordinate together, so the three
    // lists have equal length and one index serves them all.
    out << "  " << s.normals.size() << ";\n";
    for (size_t i = 0; i < s.normals.size(); ++i) {
        const auto& n = s.normals[i];
        out << "  " << Num(n.x) << ";" << Num(n.y) << ";" << Num(n.z) << ";"
            << (i + 1 < s.normals.size() ? "," : ";") << "\n";
    }
    writeFaces();  // normals are indexed like the positions
    out << "  }\n\n  MeshTextureCoords {\n";
    out << "  " << s.uvs.size() << ";\n";
    for (size_t i = 0; i < s.uvs.size(); ++i)
        out << "  " << Num(s.uvs[i][0]) << ";" << Num(s.uvs[i][1]) << ";"
            << (i + 1 < s.uvs.size() ? "," : ";") << "\n";
    out << "  }\n}\n";
    // Binary mode stops the platform from translating line ends, which keeps the bytes the same
    // everywhere.
    std::ofstream file(path, std::ios::binary);
    file << out.str();
    return static_cast<bool>(file);
}

// ---- pictures ----

struct Rgb {
    float r, g, b;  // 0..1
};

// Calls pixel once for each texel, with y = 0 at the top of the picture, and clamps what it
// returns.
bool WriteBmp(const fs::path& path, int w, int h, const std::function<Rgb(int x, int yFromTop)>& pixel) {
    // Rows are padded to a multiple of 4 bytes: w = 5 needs 15 bytes and takes 16, while w = 64
    // needs 192 and takes 192.
    const int rowBytes = (w * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(rowBytes * h), fileSize = 54 + dataSize;
    // Starting from zeros supplies the row padding and every header field not set below,
    // compression among them.
    std::vector<std::uint8_t> b(fileSize, 0);
    // Bytes are stored low first by hand, so the result does not depend on the host's byte order.
    auto u16 = [&](size_t at, std::uint32_t v) {
        b[at] = v & 0xFF;
        b[at + 1] = (v >> 8) & 0xFF;
    };
    auto u32 = [&](size_t at, std::uint32_t v) {
        u16(at, v & 0xFFFF);
        u16(at + 2, v >> 16);
    };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, fileSize);
    // The pixels start after a 14-byte file header and a 40-byte information header.
    u32(10, 54);
    u32(14, 40);
    u32(18, static_cast<std::uint32_t>(w));
    // A positive height declares rows stored bottom-up, which the row address in the loop below
    // has to match.
    u32(22, static_cast<std::uint32_t>(h));
    u16(26, 1);
    u16(28, 24);
    u32(34, dataSize);
    u32(38, 2835);
    u32(42, 2835);
    // Clamps before scaling, so out-of-range colours saturate instead of wrapping: 1.2 gives 255,
    // -0.1 gives 0 and 0.5 rounds to 128.
    auto byte = [](float f) {
        return static_cast<std::uint8_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, f)) * 255.0f));
    };
    for (int y = 0; y < h; ++y) {
        // BMP rows run bottom to top.
        std::uint8_t* row = b.data() + 54 + static_cast<size_t>(rowBytes) * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const Rgb c = pixel(x, y);
            row[x * 3 + 0] = byte(c.b);
            row[x * 3 + 1] = byte(c.g);
            row[x * 3 + 2] = byte(c.r);
        }
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(file);
}

// Value noise on a lattice that repeats every `period` cells, so the textures tile.
float Lattice(int x, int y, int period) {
    // The % operator keeps the sign of x, hence the second step: with period 4, x = -1 gives -1,
    // then 3. Here x = 4 gives 0, which makes the right edge meet the left.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // Unsigned arithmetic wraps by definition, so the hash gives the same value on every platform.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Blends the four lattice values round the point, first along x and then along y.
float Noise(float x, float y, int period) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    // The curve is flat at 0 and 1, so neighbouring cells join without a visible crease; 0.25
    // becomes 0.15625.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = Lattice(ix, iy, period), b = Lattice(ix + 1, iy, period);
    const float c = Lattice(ix, iy + 1, period), d = Lattice(ix + 1, iy + 1, period);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Octaves of noise over a picture of `size` texels that tiles.
float Turbulence(int x, int y, int size, int cells) {
    // The five amplitudes add up to 0.96875, so the sum stays between 0 and that.
    float sum = 0, amp = 0.5f;
    for (int o = 0; o < 5; ++o) {
        // The period doubles along with the scale, so each octave spans a whole number of periods
        // over the picture. For size 128 and cells 4, x = 128 lands on lattice column 4, which
        // wraps to 0.
        const int period = cells << o;
        const float scale = static_cast<float>(period) / static_cast<float>(size);
        sum += amp * Noise(static_cast<float>(x) * scale, static_cast<float>(y) * scale, period);
        amp *= 0.5f;
    }
    return sum;
}

// Squares are 8 texels wide, so (8, 0) is dark and (8, 8) light. A side of 64 holds four
// light-dark pairs, and the pattern tiles.
Rgb Checker(int x, int y) {
    const bool dark = ((x / 8) + (y / 8)) % 2 != 0;
    return dark ? Rgb{0.12f, 0.16f, 0.45f} : Rgb{0.95f, 0.95f, 0.9f};
}

Rgb Marble(int x, int y) {
    const float t = Turbulence(x, y, 128, 4);
    // Without the noise the sine turns through 4 pi, two whole waves, across 128 texels, so the
    // left and right edges still meet. The noise bends the stripes.
    const float vein =
        0.5f + 0.5f * std::sin((static_cast<float>(x) / 128.0f * 4.0f + t * 3.0f) * zv::shapes::kPi);
    // The power lifts the middle tones, 0.5 to about 0.78, leaving the dark veins thin.
    const float k = std::pow(vein, 0.35f);
    return {0.35f + 0.6f * k, 0.33f + 0.6f * k, 0.38f + 0.58f * k};
}

Rgb Wood(int x, int y) {
    const float t = Turbulence(x, y, 128, 4);
    // Shrinking dy stretches the rings into ellipses, longer vertically.
    const float dx = static_cast<float>(x) - 64.0f, dy = (static_cast<float>(y) - 64.0f) * 0.35f;
    const float ring = std::fmod(std::sqrt(dx * dx + dy * dy) / 9.0f + t * 1.5f, 1.0f);
    // The sine is 0 at both ends of a ring, so k falls to 0.6 there and the jump of fmod from 1 to
    // 0 does not show.
    const float k = 0.6f + 0.4f * std::sin(ring * zv::shapes::kPi);
    return {0.55f * k + 0.1f, 0.33f * k + 0.05f, 0.14f * k};
}

Rgb Sky(int x, int y) {
    const float h = static_cast<float>(y) / 127.0f;  // 0 at the top
    Rgb c{0.10f + 0.55f * h, 0.25f + 0.55f * h, 0.60f + 0.35f * h};
    // Doubling y flattens the clouds and makes 128 rows cover the full 256-texel period.
    const float cloud = Turbulence(x, y * 2, 256, 8);
    // Only noise above 0.5 makes cloud, fading out toward the bottom row: 0.7 gives k = 0.44 at
    // the top. At its peak k slightly exceeds 1, which the clamp in WriteBmp absorbs.
    const float k = std::fmax(0.0f, cloud - 0.5f) * 2.2f * (1.0f - h);
    c.r += (1 - c.r) * k;
    c.g += (1 - c.g) * k;
    c.b += (1 - c.b) * k;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_examples <examples folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code ec;
    // The folders must exist before the writes, because an ofstream does not create them. Folders
    // already present are no error.
    for (const char* sub : {"meshes", "textures", "demo"}) {
        fs::create_directories(root / sub, ec);
        if (ec) {
            std::cerr << "make_examples: cannot create " << (root / sub) << ": " << ec.message() << "\n";
            return 1;
        }
    }
    // The &= does not short-circuit, so one failed file does not keep the others from being
    // written.
    bool ok = true;
    const fs::path meshes = root / "meshes", textures = root / "textures";
    ok &= WriteX(meshes / "cube.x", "Cube", zv::shapes::Cube(),
                 {{"Checker", 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, "checker.bmp"}});
    ok &= WriteX(meshes / "sphere.x", "Sphere", zv::shapes::Sphere(),
                 {{"Marble", 1, 1, 1, 24, 0.6f, 0.6f, 0.6f, 0, 0, 0, "marble.bmp"}});
    ok &= WriteX(meshes / "torus.x", "Torus", zv::shapes::Torus(),
                 {{"Wood", 1, 1, 1, 8, 0.3f, 0.3f, 0.3f, 0, 0, 0, "wood.bmp"}});
    {
        const Shape cone = zv::shapes::Cone();
        std::vector<int> which(cone.faces.size(), 0);
        // Cone adds its base polygon after the side triangles, and OrientOutward reorders only
        // within a face, so the last face is the base and takes the second material.
        which.back() = 1;  // the base
        ok &= WriteX(meshes / "cone.x", "Cone", cone,
                     {{"Orange", 1.0f, 0.55f, 0.1f, 5, 0.5f, 0.5f, 0.5f, 0, 0, 0, ""},
                      {"Slate", 0.3f, 0.32f, 0.36f, 0, 0, 0, 0, 0, 0, 0, ""}},
                     which);
    }
    ok &= WriteX(meshes / "knot.x", "TrefoilKnot", zv::shapes::TrefoilKnot(),
                 {{"Gold", 1.0f, 0.85f, 0.45f, 5, 0.8f, 0.8f, 0.6f, 0, 0, 0, "marble.bmp"}});
    // The sizes are tied to the constants inside the picture functions, 128 in Marble and Wood and
    // 256 by 128 in Sky, so change them together.
    ok &= WriteBmp(textures / "checker.bmp", 64, 64, Checker);
    ok &= WriteBmp(textures / "marble.bmp", 128, 128, Marble);
    ok &= WriteBmp(textures / "wood.bmp", 128, 128, Wood);
    ok &= WriteBmp(textures / "sky.bmp", 256, 128, Sky);
    // The demo scene's files sit together, as a scene folder does.
    for (const char* f :
         {"meshes/knot.x", "meshes/torus.x", "meshes/sphere.x", "meshes/cube.x", "meshes/cone.x",
          "textures/marble.bmp", "textures/wood.bmp", "textures/checker.bmp", "textures/sky.bmp"}) {
        const fs::path from = root / f;
        // Runs after all the writes, since it copies their results; filename() drops the
        // subfolder, which lets a mesh find its texture by bare name beside it.
        fs::copy_file(from, root / "demo" / from.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::cerr << "make_examples: cannot copy " << from << ": " << ec.message() << "\n";
            ok = false;
        }
    }
    if (!ok) {
        std::cerr << "make_examples: some files could not be written\n";
        return 1;
    }
    return 0;
}
